// The twelve step types, in the order the encoding view offers them: label, hint, whether
// the step is fitted on the training part, whether it can be undone, its default parameters.
#pragma once

#include <QString>
#include <vector>

#include "interface/encoding/encoding_spec.h"

namespace kelvora {

struct StepTypeInfo {
  QString type;
  QString label;
  QString hint;
  bool fitted = false;      // parameters measured on the training part only
  bool invertible = false;  // can be undone (a regression target needs it)
  StepSpec defaults;        // the step with its default parameters
};

const std::vector<StepTypeInfo>& stepCatalogue();
// nullptr for a type outside the catalogue.
const StepTypeInfo* findStepType(const QString& type);
// The catalogue label, or the type itself for a type outside the catalogue.
QString stepLabel(const QString& type);
// A step of that type with its default parameters (a bare step for an unknown type).
StepSpec defaultStep(const QString& type);

}  // namespace kelvora
