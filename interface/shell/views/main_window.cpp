/*
 * Builds the application window and ties the workspace, the UI state and the project actions to
 * its widgets. The constructor creates the rail, the header, one scrolling page per catalogue
 * entry, the guide panel and the toasts; from then on signals drive it, a view change going to
 * showView() and a guide or project change to applyLayout(). Resizing also ends in applyLayout(),
 * which stores its result in layout_ before placeGuide() reads it. Closing the window and
 * replacing the project share one question about unsaved work, asked without blocking: the action
 * to go on with travels as a callback from askAboutUnsavedWork() to answerGuard().
 */
#include "interface/shell/views/main_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "interface/guide/views/guide_panel.h"
#include "interface/shell/core/text.h"
#include "interface/shell/views/about_dialog.h"
#include "interface/shell/views/close_dialog.h"
#include "interface/shell/views/header_bar.h"
#include "interface/shell/views/navigation_rail.h"
#include "interface/shell/views/toast_stack.h"
#include "interface/shell/widgets/theme.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/guide_navigation.h"
#include "interface/shell/workspace/project_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"

namespace kelvora {

namespace {

// A view that is not built yet shows its title and nothing else.
QWidget* titleOnlyView(const QString& title) {
  // Created without a parent: makePage() adds it to a page's layout, which takes it over.
  auto* view = new QWidget;
  auto* layout = new QVBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(makeLabel(title, LabelRole::title));
  // The stretch takes up the free height, so the title stays at the top of the page.
  layout->addStretch(1);
  return view;
}

}  // namespace

// The order matters: the signals connected below lead to slots that use the rail, the header, the
// pages, the guide panel and the toasts without null checks, so these are all created first.
MainWindow::MainWindow(Workspace& workspace, UiState& ui, ProjectActions& actions, QWidget* parent)
    : QMainWindow(parent), workspace_(workspace), ui_(ui), actions_(actions) {
  setObjectName(QStringLiteral("main"));
  setWindowTitle(QStringLiteral("Kelvora - laboratoire de réseaux de neurones"));
  setWindowIcon(QIcon(QStringLiteral(":/icon.svg")));
  // Can run before the children exist: a hidden window gets its resize event just before it is
  // shown, so applyLayout() is not reached from here while rail_ and header_ are still null.
  fitToScreen();

  auto* root = new QWidget(this);
  root_ = root;
  root->setObjectName(QStringLiteral("AppRoot"));
  auto* columns = new QHBoxLayout(root);
  columns_ = columns;
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);

  rail_ = new NavigationRail(workspace_, ui_, root);
  columns->addWidget(rail_);

  auto* main = new QWidget(root);
  main->setObjectName(QStringLiteral("ContentArea"));
  auto* mainLayout = new QVBoxLayout(main);
  mainLayout->setContentsMargins(0, 0, 0, 0);
  mainLayout->setSpacing(0);
  header_ = new HeaderBar(workspace_, ui_, main);
  mainLayout->addWidget(header_);
  pages_ = new QStackedWidget(main);
  mainLayout->addWidget(pages_, 1);
  columns->addWidget(main, 1);
  setCentralWidget(root);

  // Each catalogue entry gets its page at once, so that showView() has something to show and
  // installView() something to replace.
  for (const ViewInfo& v : viewCatalogue()) {
    auto* page = makePage(v.id, titleOnlyView(v.label));
    pages_->addWidget(page);
  }

  // The guide panel comes after the content and before the toasts, which stay on top.
  guidePanel_ = new GuidePanel(workspace_, ui_, root);
  // The panel is a child of root but in no layout yet; placeGuide() decides whether it joins the
  // columns or floats.
  guidePanel_->hide();
  toastStack_ = new ToastStack(ui_, root);

  connect(header_, &HeaderBar::saveRequested, this, &MainWindow::requestSave);
  connect(header_, &HeaderBar::exportRequested, this, [this] {
    if (workspace_.hasDataset()) actions_.exportProject();
  });
  // Slots run in the order they were connected: the page is switched first, then the guide
  // follows.
  connect(&ui_, &UiState::viewChanged, this, &MainWindow::showView);
  // The guide follows the learner's navigation while its panel is shown.
  connect(&ui_, &UiState::viewChanged, this,
          [this](ViewId view) { followViewWithGuide(workspace_, ui_, view); });
  connect(&ui_, &UiState::guideChanged, this, &MainWindow::applyLayout);
  // Whether the guide panel is shown depends on the workspace as well as on the UI state, so a
  // project change can alter the layout. Other kinds of change are left out here.
  connect(&workspace_, &Workspace::changed, this, [this](WorkspaceChanges what) {
    if (what & WorkspaceChange::Project) applyLayout();
  });

  // Ctrl+S is always taken by the window (never typed into a field); F1 opens the about dialog.
  auto* save = new QShortcut(QKeySequence::Save, this);
  save->setContext(Qt::ApplicationShortcut);
  connect(save, &QShortcut::activated, this, &MainWindow::requestSave);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  help->setContext(Qt::ApplicationShortcut);
  connect(help, &QShortcut::activated, this, &MainWindow::openAbout);

  // A view chosen before this window existed sent it no signal, so the current one is read here
  // once.
  showView(ui_.view());
  applyLayout();
}

// Wraps a view in a scroll area with the footer under it and records both under the id: pageById_
// serves to switch pages, viewById_ to find the widget that installView() replaces. The scroll
// area has no parent until the caller adds it to the stack.
QScrollArea* MainWindow::makePage(ViewId viewId, QWidget* view) {
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("page-") + viewIdName(viewId));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget;
  inner->setObjectName(QStringLiteral("ContentPage"));
  auto* layout = new QVBoxLayout(inner);
  layout->setContentsMargins(32, 26, 32, 18);
  layout->setSpacing(18);
  layout->addWidget(view, 1);
  // The content ends with the about footer.
  auto* footer = makeButton(creditsLine(), ButtonKind::link, inner);
  footer->setObjectName(QStringLiteral("Footer"));
  footer->setToolTip(QStringLiteral("À propos (F1)"));
  connect(footer, &QPushButton::clicked, this, &MainWindow::openAbout);
  layout->addWidget(footer, 0, Qt::AlignHCenter);
  scroll->setWidget(inner);
  pageById_.insert(viewId, scroll);
  viewById_.insert(viewId, view);
  return scroll;
}

// Swaps the view inside its page; the scroll area and the footer stay. `view` has to be a
// different widget from the installed one, which is deleted here, so pointers got earlier from
// viewWidget() for this id must not be used afterwards. For an id without a page nothing happens,
// and `view` remains the caller's.
void MainWindow::installView(ViewId viewId, QWidget* view) {
  QScrollArea* page = pageById_.value(viewId);
  if (!page) return;
  // The cast relies on makePage(), which gives the inner widget a QVBoxLayout.
  auto* layout = static_cast<QVBoxLayout*>(page->widget()->layout());
  QWidget* old = viewById_.value(viewId);
  layout->replaceWidget(old, view);
  layout->setStretchFactor(view, 1);
  delete old;
  viewById_.insert(viewId, view);
}

CloseDialog* MainWindow::closeDialog() const { return closeDialog_; }

AboutDialog* MainWindow::aboutDialog() const { return about_; }

QWidget* MainWindow::viewWidget(ViewId viewId) const { return viewById_.value(viewId); }

QScrollArea* MainWindow::pageScroll(ViewId viewId) const { return pageById_.value(viewId); }

// Looks the page up by its widget, since the stack knows widgets and not view ids; empty when the
// shown widget is none of the recorded pages.
std::optional<ViewId> MainWindow::currentPageId() const {
  for (auto it = pageById_.begin(); it != pageById_.end(); ++it)
    if (it.value() == pages_->currentWidget()) return it.key();
  return {};
}

// An id without a page leaves the current page in place.
void MainWindow::showView(ViewId viewId) {
  QScrollArea* page = pageById_.value(viewId);
  if (!page) return;
  pages_->setCurrentWidget(page);
  // Every change of view starts at the top of the content.
  page->verticalScrollBar()->setValue(0);
  page->horizontalScrollBar()->setValue(0);
}

void MainWindow::requestSave() {
  if (!workspace_.hasDataset()) return;
  actions_.saveProject();
}

void MainWindow::openAbout() {
  // about_ is a QPointer and the dialog deletes itself on close, so the pointer is null again by
  // itself and the next request opens a new dialog.
  if (about_) return;
  about_ = new AboutDialog(this);
  about_->setAttribute(Qt::WA_DeleteOnClose);
  about_->open();
}

void MainWindow::installCloseGuard() { guardInstalled_ = true; }

// The first close of a project with unsaved work is refused and turned into a question. If the
// answer allows leaving, closeAllowed_ is set and close() comes back here; without that flag a
// discarded project, still marked dirty, would raise the same question again.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (!guardInstalled_ || closeAllowed_ || !(workspace_.project().dirty && workspace_.hasDataset())) {
    event->accept();
    return;
  }
  event->ignore();
  askAboutUnsavedWork(CloseDialog::Leaving::Close, [this] {
    closeAllowed_ = true;
    close();
  });
}

void MainWindow::confirmReplace(std::function<void()> replace, CloseDialog::Leaving leaving,
                                const QString& target) {
  // The same test as in closeEvent(): a project marked dirty but without a dataset counts as
  // nothing to lose, and `replace` runs before this method returns.
  if (!(workspace_.project().dirty && workspace_.hasDataset())) {
    replace();
    return;
  }
  askAboutUnsavedWork(leaving, std::move(replace), target);
}

// Returns as soon as the box is open; `answer` is called later, when it finishes. Closing the box
// without choosing one of the first two buttons counts as cancel.
void MainWindow::askAboutChangedDocument(const QString& projectName,
                                         std::function<void(ChangedDocumentAnswer)> answer) {
  auto* box = new QMessageBox(
      QMessageBox::Warning, QStringLiteral("Projet modifié ailleurs"),
      QStringLiteral("Le projet « %1 » enregistré a été modifié par un autre programme depuis son "
                     "ouverture ici. Le remplacer par cette version, ou enregistrer celle-ci sous un "
                     "nouveau nom ?")
          .arg(shownText(projectName)),
      QMessageBox::NoButton, this);
  box->setObjectName(QStringLiteral("ChangedDocumentDialog"));
  QAbstractButton* replace = box->addButton(QStringLiteral("Remplacer"), QMessageBox::DestructiveRole);
  QPushButton* copy =
      box->addButton(QStringLiteral("Enregistrer sous un nouveau nom"), QMessageBox::AcceptRole);
  QAbstractButton* cancel = box->addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
  // Enter picks the choice that leaves the other program's version in place.
  box->setDefaultButton(copy);
  box->setEscapeButton(cancel);
  box->setAttribute(Qt::WA_DeleteOnClose);
  connect(box, &QMessageBox::finished, this, [box, replace, copy, answer = std::move(answer)] {
    const QAbstractButton* clicked = box->clickedButton();
    answer(clicked == replace ? ChangedDocumentAnswer::replace
           : clicked == copy  ? ChangedDocumentAnswer::saveAsNew
                              : ChangedDocumentAnswer::cancel);
  });
  box->open();
}

// One question at a time: a request made while the dialog is open is dropped together with its
// `leave`, which then does not run.
void MainWindow::askAboutUnsavedWork(CloseDialog::Leaving leaving, std::function<void()> leave,
                                     const QString& target) {
  if (closeDialog_) return;  // already asking
  closeDialog_ =
      new CloseDialog(workspace_.project().name, int(workspace_.runs().size()), this, leaving, target);
  connect(closeDialog_, &CloseDialog::answered, this,
          [this, leave = std::move(leave)](const QString& answer) { answerGuard(answer, leave); });
  closeDialog_->open();
}

// Any answer other than "cancel" and "discard" is taken as a save.
void MainWindow::answerGuard(const QString& answer, const std::function<void()>& leave) {
  CloseDialog* dialog = closeDialog_;
  if (!dialog) return;
  if (answer == QLatin1String("cancel") || answer == QLatin1String("discard")) {
    // Deleted later, because this runs inside the dialog's own signal, and `leave` is a reference
    // into the connection that belongs to that dialog. The pointer is cleared before leave() so
    // that a new question could be opened from there.
    dialog->deleteLater();
    closeDialog_.clear();
    if (answer == QLatin1String("discard")) leave();
    return;
  }
  // "save": the dialog shows the save in progress; the window goes on only if it succeeded.
  dialog->setSaving(true);
  // `leave` is copied, since the original goes away with the dialog, and the dialog is held by a
  // QPointer in case it is gone when the save ends. A failed save closes the dialog as well, but
  // the window stays and `leave` does not run.
  auto finish = [this, leave, dialog = QPointer<CloseDialog>(dialog)](bool ok) {
    if (dialog) {
      dialog->setSaving(false);
      dialog->deleteLater();
    }
    closeDialog_.clear();
    if (ok) leave();
  };
  actions_.saveProject(finish);
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // A new theme arrives as a new application palette: icons are drawn again in its colours.
  if (event->type() == QEvent::PaletteChange) refreshButtonIcons(this);
}

// Runs in the constructor, where the position is left to the system, and perhaps once more after
// the first show, when the real frame can be measured.
void MainWindow::fitToScreen() {
  const QScreen* shownOn = screen();
  if (!shownOn) return;
  const QRect available = shownOn->availableGeometry();
  // Before the window is shown its decorations are not known: room is kept for a title bar.
  QSize frame = frameGeometry().size() - geometry().size();
  if (!isVisible()) frame = QSize(16, 48);
  const WindowSizes sizes =
      fittedWindowSizes(available.width(), available.height(), frame.width(), frame.height());
  setMinimumSize(sizes.minimumWidth, sizes.minimumHeight);
  resize(sizes.width, sizes.height);
  if (!isVisible()) return;
  // Placed by the system, the window is moved only as far as it takes to be seen whole.
  const QRect outer = frameGeometry();
  // QRect::right() is left + width - 1, hence the + 1. On an area from 0 to 1919 a window 1500
  // wide may start at 420 at most. The std::max keeps the upper bound from falling below the lower
  // one, which std::clamp does not allow: a window wider than the area is set against its left
  // edge.
  const int x = std::clamp(outer.x(), available.left(),
                           std::max(available.left(), available.right() + 1 - outer.width()));
  const int y = std::clamp(outer.y(), available.top(),
                           std::max(available.top(), available.bottom() + 1 - outer.height()));
  if (x != outer.x() || y != outer.y()) move(x, y);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (fittedOnceShown_) return;
  fittedOnceShown_ = true;
  // Once shown, the decorations are known (a moment later on some window managers).
  // Unless the window was sized since, or is seen whole already.
  QTimer::singleShot(0, this, [this, fitted = size()] {
    const QScreen* shownOn = screen();
    if (size() != fitted || !shownOn || shownOn->availableGeometry().contains(frameGeometry())) return;
    fitToScreen();
  });
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  applyLayout();
}

void MainWindow::applyLayout() {
  layout_ = shellLayout(width(), guidePanelShown(workspace_, ui_));
  rail_->setCompact(layout_.compact);
  header_->setCompact(layout_.compact);
  placeGuide();
  toastStack_->reposition();
}

// Moves the one panel between its three states. Taking it out of the columns neither hides nor
// deletes it, it remains a child of root_, hence the separate hide().
void MainWindow::placeGuide() {
  const bool inColumn = columns_->indexOf(guidePanel_) >= 0;
  if (layout_.guide == GuidePlacement::Hidden) {
    if (inColumn) columns_->removeWidget(guidePanel_);
    guidePanel_->hide();
    return;
  }
  guidePanel_->setOverlay(layout_.guide == GuidePlacement::Floating);
  guidePanel_->setFixedWidth(layout_.guideWidth);
  if (layout_.guide == GuidePlacement::Column) {
    if (!inColumn) columns_->addWidget(guidePanel_);
  } else {
    // Floating: over the right side of the content, below the header, clear of the edges.
    if (inColumn) columns_->removeWidget(guidePanel_);
    const int margin = 14;
    const int top = header_->height() + margin;
    // With a root of 1200 x 800, a header of 60 and a guide of 360, top is 74, x is 826 and the
    // height 712. The height does not go below 200, even if the panel then reaches past the
    // bottom.
    guidePanel_->setGeometry(root_->width() - layout_.guideWidth - margin, top, layout_.guideWidth,
                             std::max(200, root_->height() - top - margin));
  }
  guidePanel_->show();
  guidePanel_->raise();
  toastStack_->raise();
}

}  // namespace kelvora
