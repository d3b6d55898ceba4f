// The only window: navigation rail, header, the current view in the content area (views
// stay alive), the about footer, the toasts, and the close guard.
#pragma once

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <functional>
#include <optional>

#include "interface/shell/views/close_dialog.h"
#include "interface/shell/views/shell_layout.h"
#include "interface/shell/workspace/project_actions.h"
#include "interface/shell/workspace/ui_state.h"

class QHBoxLayout;
class QScrollArea;
class QStackedWidget;

namespace kelvora {

class AboutDialog;
class GuidePanel;
class HeaderBar;
class NavigationRail;
class ProjectActions;
class ToastStack;
class UiState;
class Workspace;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The header's save and export buttons, Ctrl+S and the close dialog's save go to `actions`.
  MainWindow(Workspace& workspace, UiState& ui, ProjectActions& actions, QWidget* parent = nullptr);

  // Puts a view in place of the title-only page of that view id.
  void installView(ViewId viewId, QWidget* view);
  QWidget* viewWidget(ViewId viewId) const;
  QScrollArea* pageScroll(ViewId viewId) const;
  std::optional<ViewId> currentPageId() const;

  NavigationRail* rail() const { return rail_; }
  HeaderBar* header() const { return header_; }
  ToastStack* toasts() const { return toastStack_; }
  GuidePanel* guidePanel() const { return guidePanel_; }
  const ShellLayout& layoutState() const { return layout_; }
  // The close dialog while it is open.
  CloseDialog* closeDialog() const;
  AboutDialog* aboutDialog() const;

  // Ctrl+S: saves when a dataset exists.
  void requestSave();
  // F1 and the footer link: opens the about dialog unless it is open.
  void openAbout();
  // Registers the close guard (done once at start).
  void installCloseGuard();
  // Runs `replace` (an import that will replace the project) at once, or, when the project
  // has unsaved changes and a dataset, once the learner has answered the guard's question
  // by discarding them or by a save that succeeded; never after "Annuler".
  // `leaving` and `target` word the question after what replaces the project.
  void confirmReplace(std::function<void()> replace, CloseDialog::Leaving leaving = CloseDialog::Leaving::Import,
                      const QString& target = {});
  // Asks, before a save, what to do with a saved project that another program has changed
  // since it was opened here: replace it, save this one under a new name, or give up.
  void askAboutChangedDocument(const QString& projectName, std::function<void(ChangedDocumentAnswer)> answer);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QScrollArea* makePage(ViewId viewId, QWidget* view);
  void showView(ViewId viewId);
  void applyLayout();
  // Sizes the window to the available area of its screen (1480 x 920 where it fits).
  void fitToScreen();
  // Puts the guide panel in its column or floating over the content, or hides it.
  void placeGuide();
  // Opens the guard's question; `leave` runs after "discard" or a successful save.
  void askAboutUnsavedWork(CloseDialog::Leaving leaving, std::function<void()> leave,
                           const QString& target = {});
  void answerGuard(const QString& answer, const std::function<void()>& leave);

  Workspace& workspace_;
  UiState& ui_;
  ProjectActions& actions_;
  NavigationRail* rail_ = nullptr;
  HeaderBar* header_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QWidget* root_ = nullptr;
  QHBoxLayout* columns_ = nullptr;
  GuidePanel* guidePanel_ = nullptr;
  QMap<ViewId, QScrollArea*> pageById_;
  QMap<ViewId, QWidget*> viewById_;
  ToastStack* toastStack_ = nullptr;
  ShellLayout layout_;
  bool fittedOnceShown_ = false;
  bool guardInstalled_ = false;
  bool closeAllowed_ = false;
  QPointer<CloseDialog> closeDialog_;
  QPointer<AboutDialog> about_;
};

}  // namespace kelvora
