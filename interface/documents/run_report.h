// The comparison of two runs as a Markdown report a teacher can hand out: the fourteen lines
// that describe them (those that differ in bold), the scores of both parts, where early
// stopping ended a training, the loss per epoch as an image and as a table, and each run's
// encoding.
#pragma once

#include <QString>

#include "interface/documents/run.h"

namespace kelvora {

// `image` and `imageAlternative` are the file names of the exported loss curves (SVG and
// PNG, beside the report in the exports folder); empty when none was exported.
QString comparisonReport(const QString& projectName, const Run& a, const Run& b, const QString& image,
                         const QString& imageAlternative);

}  // namespace kelvora
