// The encoding plans of the guided examples, apart from the rest of their entries because
// they are the longest part and the one a reader checks against the files' columns.
#pragma once

#include <QString>

#include "interface/encoding/encoding_spec.h"

namespace kelvora {

// The plan of the example with that id (task, onRowError "drop", its fields in order); an
// empty plan for an unknown id.
EncodingSpec examplePreset(const QString& id);

}  // namespace kelvora
