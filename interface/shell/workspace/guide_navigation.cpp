/*
 * Keeps the guide's step and the view shown in agreement, in both directions: going to a step
 * shows its view, and a view reached by other means selects a step about it. The step number and
 * the open flag live in UiState, while the steps come from the workspace's current guide, which is
 * only read here.
 */
#include "interface/shell/workspace/guide_navigation.h"

#include <algorithm>

#include "interface/guide/example_catalogue.h"
#include "interface/guide/guide_paths.h"
#include "interface/shell/workspace/workspace.h"
#include "interface/shell/workspace/workspace_derived.h"

namespace kelvora {

bool guidePanelShown(const Workspace& workspace, const UiState& ui) {
  return currentGuide(workspace) != nullptr && ui.guideOpen();
}

const GuideStep* currentGuideStep(const Workspace& workspace, const UiState& ui) {
  const ExampleEntry* guide = currentGuide(workspace);
  if (!guide || guide->steps.empty()) return nullptr;
  return &guide->steps[currentStepIndex(ui.guideStep(), int(guide->steps.size()))];
}

void goToGuideStep(const Workspace& workspace, UiState& ui, int k) {
  const ExampleEntry* guide = currentGuide(workspace);
  if (!guide || guide->steps.empty()) return;
  // With 5 steps, k = 7 gives 4 and k = -1 gives 0. The return on an empty path keeps the upper
  // bound from falling to -1, below the lower one, which std::clamp forbids.
  const int index = std::clamp(k, 0, int(guide->steps.size()) - 1);
  // Set before the view, so that followViewWithGuide finds a step already matching it and does not
  // jump back to the first step about that view.
  ui.setGuideStep(index);
  if (const auto view = parseViewId(guide->steps[index].view)) ui.setView(*view);
}

void followViewWithGuide(const Workspace& workspace, UiState& ui, ViewId view) {
  if (!guidePanelShown(workspace, ui)) return;
  const GuideStep* current = currentGuideStep(workspace, ui);
  const QString name = viewIdName(view);
  if (!current || current->view == name) return;
  const int index = firstStepForView(currentGuide(workspace)->steps, name);
  if (index >= 0) ui.setGuideStep(index);
}

void reopenGuide(UiState& ui) { ui.setGuideOpen(true); }

void closeGuide(UiState& ui) { ui.setGuideOpen(false); }

}  // namespace kelvora
