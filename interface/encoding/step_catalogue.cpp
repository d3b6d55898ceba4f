#include "interface/encoding/step_catalogue.h"

#include "interface/encoding/step_family.h"

namespace kelvora {

const std::vector<StepTypeInfo>& stepCatalogue() {
  // Each entry is written with the rest of its family (step_family.h), in the order of the enum.
  static const std::vector<StepTypeInfo> catalogue = [] {
    std::vector<StepTypeInfo> list;
    for (const StepType type : kStepTypes) list.push_back(stepFamily(type).info);
    return list;
  }();
  return catalogue;
}

const StepTypeInfo& stepTypeInfo(StepType type) { return stepFamily(type).info; }

QString stepLabel(StepType type) { return stepTypeInfo(type).label; }

// Returns a copy, so a caller can edit the parameters without touching the shared catalogue.
StepSpec defaultStep(StepType type) { return stepTypeInfo(type).defaults; }

}  // namespace kelvora
