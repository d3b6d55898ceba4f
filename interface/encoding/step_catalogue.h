// The twelve step types, in the order the encoding view offers them: label, hint, whether
// the step is fitted on the training part, whether it can be undone, its default parameters.
#pragma once

#include <QString>
#include <vector>

#include "interface/encoding/encoding_spec.h"

namespace kelvora {

struct StepTypeInfo {
  StepType type;
  QString label;
  QString hint;
  bool fitted = false;      // parameters measured on the training part only
  bool invertible = false;  // can be undone (a regression target needs it)
  StepSpec defaults;        // the step with its default parameters
};

const std::vector<StepTypeInfo>& stepCatalogue();
// The catalogue lists every type.
const StepTypeInfo& stepTypeInfo(StepType type);
// The catalogue label.
QString stepLabel(StepType type);
// A step of that type with its default parameters.
StepSpec defaultStep(StepType type);

}  // namespace kelvora
