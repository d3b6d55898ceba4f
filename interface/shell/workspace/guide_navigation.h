// The guide panel's navigation: which step is current, going to a step, and the step following
// the learner when they change view by other means. The panel only explains and navigates; it
// never touches the project.
#pragma once

#include "interface/shell/workspace/ui_state.h"

namespace kelvora {

struct GuideStep;
class Workspace;

// The panel is shown while the project follows a guided example and the learner has not
// closed it.
bool guidePanelShown(const Workspace& workspace, const UiState& ui);

// The current step of the current guide: the one at guideStep, or the last one when guideStep
// is beyond the end; nullptr without a guide.
const GuideStep* currentGuideStep(const Workspace& workspace, const UiState& ui);

// Goes to step k (clamped to the path) and shows that step's view.
void goToGuideStep(const Workspace& workspace, UiState& ui, int k);

// Called on every change of view: while the panel is shown, a view that the current step is
// not about moves the guide to the first step about it, if any; otherwise the step stays.
void followViewWithGuide(const Workspace& workspace, UiState& ui, ViewId view);

// "Reprendre le guide": shows the panel again, on the step where it was.
void reopenGuide(UiState& ui);
// The panel's close button.
void closeGuide(UiState& ui);

}  // namespace kelvora
