// The shell around the views: the close guard and its question, the toasts, the unsaved-changes
// badge, the project name field and the keyboard shortcuts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "guarded_window.h"
#include "interface/shell/views/about_dialog.h"
#include "interface/shell/views/close_dialog.h"
#include "interface/shell/views/header_bar.h"
#include "interface/shell/views/main_window.h"
#include "interface/shell/views/project_name_field.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"
#include "interface/shell/workspace/workspace_actions.h"
#include "qt_printers.h"

using namespace kelvora;

// Closing with unsaved work is refused at first: close() returns with the window still shown and
// the question open inside it. Because the question does not block the call, the test can go on
// and press its buttons.
TEST(CloseGuard, CancelKeepsTheWindowOpen) {
  GuardedWindow g;
  g.window->close();
  ASSERT_NE(g.window->closeDialog(), nullptr);
  EXPECT_TRUE(g.window->isVisible());
  // The focused button can be checked only where the platform gives the application a focus
  // widget. Without one, focusWidget() is null and the second half lets the check pass.
  EXPECT_TRUE(g.window->closeDialog()->saveButton()->hasFocus() || !QApplication::focusWidget());
  QTest::mouseClick(g.window->closeDialog()->cancelButton(), Qt::LeftButton);
  // Leaves the event loop time to act on the answer, so a close that came late would be seen by
  // the next check.
  QTest::qWait(10);
  EXPECT_TRUE(g.window->isVisible());
  EXPECT_EQ(g.saves, 0);
}

TEST(CloseGuard, EscapeAnswersCancel) {
  GuardedWindow g;
  g.window->close();
  ASSERT_NE(g.window->closeDialog(), nullptr);
  // The key goes to the dialog itself, so the test does not depend on which of its buttons has the
  // focus.
  QTest::keyClick(g.window->closeDialog(), Qt::Key_Escape);
  QTest::qWait(10);
  EXPECT_TRUE(g.window->isVisible());
  // Once answered, the question must no longer be reported as open; a pointer left here would make
  // the window look as if it were still asking.
  EXPECT_EQ(g.window->closeDialog(), nullptr);
}

TEST(CloseGuard, DiscardClosesWithoutSaving) {
  GuardedWindow g;
  g.window->close();
  ASSERT_NE(g.window->closeDialog(), nullptr);
  QTest::mouseClick(g.window->closeDialog()->discardButton(), Qt::LeftButton);
  QTest::qWait(10);
  EXPECT_FALSE(g.window->isVisible());
  EXPECT_EQ(g.saves, 0);
}

TEST(CloseGuard, SaveThatSucceedsCloses) {
  GuardedWindow g;
  g.window->close();
  // The pointer is kept because the dialog is read again after the click: pressing save must leave
  // it open until the save has ended.
  CloseDialog* dialog = g.window->closeDialog();
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
  // While the save runs, the dialog says so and nothing can be pressed.
  EXPECT_EQ(dialog->saveButton()->text(), QStringLiteral("Enregistrement…"));
  // Read straight after the click, before the event loop turns again. It holds only if the save
  // runs apart from the click; a save done inside the handler would leave no busy state to see.
  EXPECT_FALSE(dialog->cancelButton()->isEnabled());
  // The end of the save is reported through the event loop, so the check is retried until the
  // window goes. A plain check here would run too early.
  QTRY_VERIFY(!g.window->isVisible());
  EXPECT_EQ(g.saves, 1);
  EXPECT_TRUE(QFile::exists(g.dir.filePath(QStringLiteral("donnees/projets/nouveau-projet.kelvora"))));
  // The window closes because the work is on disk, so the unsaved mark must be down as well.
  EXPECT_FALSE(g.workspace.project.dirty);
}

TEST(CloseGuard, SaveThatFailsKeepsTheWindowAndTheToast) {
  GuardedWindow g;
  // Has to come before the click on save, since the save starts with that click.
  g.failSaves();
  g.window->close();
  ASSERT_NE(g.window->closeDialog(), nullptr);
  QTest::mouseClick(g.window->closeDialog()->saveButton(), Qt::LeftButton);
  // The counter rises for a save that fails too, so 1 means one attempt, not one file written.
  QTRY_COMPARE(g.saves, 1);
  // The attempt may be counted before its failure has been handled; these 20 ms let the toast
  // arrive, and would also let a wrong close happen.
  QTest::qWait(20);
  EXPECT_TRUE(g.window->isVisible());
  // Stops the test here when there is no toast, because front() on an empty list is undefined.
  ASSERT_EQ(g.ui.toasts().size(), 1);
  EXPECT_EQ(g.ui.toasts().front().kind, ToastKind::error);
  // Only the beginning is compared: the action that failed, then the step that failed. The rest of
  // the message is left free.
  EXPECT_TRUE(g.ui.toasts().front().text.startsWith(
      QStringLiteral("Enregistrement impossible : Création du dossier")));
  // The work still exists only in memory, so a failed save must not take the mark down.
  EXPECT_TRUE(g.workspace.project.dirty);
}

TEST(CloseGuard, UnsavedChangesWithoutDataCloseFreely) {
  GuardedWindow g;
  // No notification follows this reset, so the guard has to look at the dataset itself at the
  // moment of closing. The project is still marked as changed, yet without data there is nothing
  // worth asking about.
  g.workspace.dataset.reset();
  g.window->close();
  EXPECT_EQ(g.window->closeDialog(), nullptr);
  EXPECT_FALSE(g.window->isVisible());
}

// The message is rich text, so a project name must be escaped before it goes in: the angle
// brackets around v2 come out as entities and are shown, where unescaped they would be read as a
// tag.
TEST(CloseDialogText, NamesTheProjectAndTheRuns) {
  EXPECT_EQ(CloseDialog::messageText(QStringLiteral("Iris <v2>"), 0),
            QStringLiteral(
                "Le projet « <b>Iris &lt;v2&gt;</b> » a des modifications qui ne sont pas enregistrées."));
  // The part about runs appears only when there are some: with 0 the sentence ends after
  // "enregistrées", with 3 it goes on with "dont 3 expérience(s)".
  EXPECT_EQ(
      CloseDialog::messageText(QStringLiteral("Iris"), 3),
      QStringLiteral("Le projet « <b>Iris</b> » a des modifications qui ne sont pas enregistrées, dont 3 "
                     "expérience(s)."));
}

TEST(Toasts, IdsCountFromOneAndDurationsRemoveThem) {
  UiState ui;
  const int a = ui.showToast("a", ToastKind::info, 30);
  const int b = ui.showToast("b", ToastKind::error, 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  // More than twice the 30 ms of the first toast, which leaves its timer some margin. By then the
  // first is gone and the second, with duration 0, is alone in the list.
  QTest::qWait(80);
  ASSERT_EQ(ui.toasts().size(), 1);
  EXPECT_EQ(ui.toasts().front().id, 2);  // duration 0 stays until closed
  ui.dismissToast(b);
  ui.dismissToast(b);  // already gone: nothing happens
  EXPECT_TRUE(ui.toasts().isEmpty());
  // The list is empty at this point, so the 3 can only come from a running counter, not from the
  // number of toasts shown.
  EXPECT_EQ(ui.showToast("c"), 3);  // ids are never reused
}

TEST(Toasts, CloseButtonDismisses) {
  GuardedWindow g;
  // Duration 0, so the toast cannot expire by itself before the click and make the last check
  // pass.
  g.ui.showToast(QStringLiteral("Projet enregistré."), ToastKind::ok, 0);
  QPushButton* close = nullptr;
  // The button is found by its accessible name, as it has no accessor here. Hidden buttons may
  // bear the same name, hence the visibility test.
  for (QPushButton* b : g.window->findChildren<QPushButton*>())
    if (b->accessibleName() == QStringLiteral("Fermer") && b->isVisible()) close = b;
  ASSERT_NE(close, nullptr);
  QTest::mouseClick(close, Qt::LeftButton);
  // Checked without waiting: the click must remove the toast from the state at once.
  EXPECT_TRUE(g.ui.toasts().isEmpty());
}

TEST(Toasts, ASecondToastStacksAboveTheFirstWithoutHidingIt) {
  GuardedWindow g;
  g.window->show();
  g.ui.showToast(QStringLiteral("Projet enregistré."), ToastKind::ok, 0);
  // The first toast is laid out alone before the second arrives, so the stack has to grow from a
  // size already settled. Adding both at once would not test that.
  QCoreApplication::processEvents();
  g.ui.showToast(QStringLiteral("Import impossible : fichier vide."), ToastKind::error, 0);
  QCoreApplication::processEvents();
  auto* stack = g.window->findChild<QWidget*>(QStringLiteral("ToastStack"));
  ASSERT_NE(stack, nullptr);
  const QList<QWidget*> toasts = stack->findChildren<QWidget*>(QStringLiteral("Toast"));
  ASSERT_EQ(toasts.size(), 2);
  int heights = 0;
  for (QWidget* toast : toasts) {
    EXPECT_TRUE(toast->isVisible());
    // A widget squeezed to a few pixels still counts as visible, so the height is checked too.
    EXPECT_GT(toast->height(), 20);
    heights += toast->height();
  }
  // The stack is tall enough for both, inside the window.
  EXPECT_GE(stack->height(), heights);
  EXPECT_TRUE(g.window->rect().contains(stack->geometry()));
}

// Painting a toast, shadow included, costs what painting the toast costs: it does not make the
// window deliver the pending resizes of widgets never shown (hidden pages, rebuilt by an
// import), which would lay them all out at once while the learner waits.
TEST(Toasts, PaintingAToastLeavesTheHiddenPagesUnlaidOut) {
  // Counts the resize and paint events that reach the object it is installed on. One instance
  // watches the hidden label and another the toast, so the two counts stay apart.
  struct Counter : QObject {
    int resizes = 0, paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Resize) ++resizes;
      if (event->type() == QEvent::Paint) ++paints;
      // False lets the event go on to the widget; true would swallow it and the toast would not be
      // painted.
      return false;
    }
  };
  GuardedWindow g;
  g.window->show();
  QCoreApplication::processEvents();
  auto* hidden = new QLabel(QStringLiteral("Page jamais montrée"), g.window->centralWidget());
  hidden->hide();
  hidden->resize(300, 40);  // pending until the label is shown
  // Installed after the resize above, so whatever it counts was delivered later, by the toast or
  // its painting.
  Counter onHidden;
  hidden->installEventFilter(&onHidden);
  g.ui.showToast(QStringLiteral("Projet enregistré."), ToastKind::ok, 0);
  QCoreApplication::processEvents();
  auto* toast = g.window->findChild<QWidget*>(QStringLiteral("Toast"));
  ASSERT_NE(toast, nullptr);
  ASSERT_NE(toast->graphicsEffect(), nullptr);  // the shadow is there
  Counter onToast;
  toast->installEventFilter(&onToast);
  // repaint() paints before it returns, so the counts can be read on the next lines without
  // turning the event loop.
  toast->repaint();
  // Shows that a paint did take place; otherwise zero resizes would say nothing.
  EXPECT_GT(onToast.paints, 0);
  EXPECT_EQ(onHidden.resizes, 0);
}

TEST(DirtyTracking, RenameAloneIsNotAnEditButSettingsAre) {
  Workspace ws;
  ws.setProjectName(QStringLiteral("Manchots"));
  EXPECT_FALSE(ws.project.dirty);
  // The spy starts after the rename, so only the edit below can add to its count.
  QSignalSpy spy(&ws, &Workspace::changed);
  // The edit changes nothing, and still marks the project and signals once: edit() does not
  // compare before and after.
  ws.edit(WorkspaceChange::Split, [] {});
  EXPECT_TRUE(ws.project.dirty);
  EXPECT_EQ(spy.count(), 1);
}

// A long name shows its beginning and "…", with the whole name as tooltip, while it is not
// being edited (a line edit scrolls to the end of its text); the field widens with the window.
TEST(Header, ALongProjectNameShowsItsBeginningAndTheFieldWidensWithTheWindow) {
  GuardedWindow g;
  const QString name = QStringLiteral(
      "Classe de seconde B, régression des prix des logements d’Annecy, deuxième essai avec la surface, "
      "le quartier et l’année de construction, sans l’étage");
  g.workspace.setProjectName(name);
  auto* field = g.window->findChild<ProjectNameField*>(QStringLiteral("ProjectName"));
  ASSERT_TRUE(field);
  std::vector<int> widths;
  for (int width : {1100, 1480, 1920}) {
    // A minimum below the three widths tried, so that it cannot hold back the resize.
    g.window->setMinimumSize(900, 620);
    g.window->resize(width, 800);
    QTest::qWait(10);
    widths.push_back(field->width());
    const QString shown = field->shownText();
    // The shortened form is for display only. Were text() cut as well, the project could end up
    // with the cut name.
    EXPECT_EQ(field->text(), name);
    EXPECT_TRUE(shown.endsWith(u'…')) << shown.toStdString();
    // The ellipsis is one character, so chopped(1) leaves just the part taken from the name, which
    // must be its beginning.
    EXPECT_TRUE(name.startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_EQ(field->toolTip(), name);
  }
  EXPECT_GE(widths[0], 180);
  EXPECT_GT(widths[1], widths[0]);
  EXPECT_GT(widths[2], widths[1]);
  // A short name shows whole, without tooltip.
  g.workspace.setProjectName(QStringLiteral("Manchots"));
  // Read without waiting, so the field has to follow the rename within the call.
  EXPECT_EQ(field->shownText(), QStringLiteral("Manchots"));
  EXPECT_TRUE(field->toolTip().isEmpty());
}

TEST(DirtyTracking, HeaderBadgeFollowsDirtyDataAndId) {
  GuardedWindow g;
  HeaderBar* header = g.window->header();
  // The badge has three states: "non enregistré" when there are unsaved changes, hidden when the
  // project is clean and has no id, and "enregistré" when it is clean and has one. The test goes
  // through them in that order.
  EXPECT_TRUE(header->badge()->isVisible());
  EXPECT_EQ(header->badge()->text(), QStringLiteral("non enregistré"));
  EXPECT_TRUE(header->saveButton()->isEnabled());
  resetWorkspace(g.workspace, g.ui);
  EXPECT_FALSE(g.workspace.project.dirty);
  EXPECT_FALSE(header->badge()->isVisible());
  EXPECT_FALSE(header->saveButton()->isEnabled());
  EXPECT_FALSE(header->exportButton()->isEnabled());
  g.workspace.project.id = QStringLiteral("manchots");
  // Writing the id directly signals nothing; the header learns of it through this call.
  g.workspace.notify(WorkspaceChange::Project);
  EXPECT_EQ(header->badge()->text(), QStringLiteral("enregistré"));
}

TEST(Keyboard, CtrlSWithoutDataSavesNothing) {
  GuardedWindow g;
  g.workspace.dataset.reset();
  QApplication::setActiveWindow(g.window.get());
  // Shortcuts are delivered only to an active window, so the key must wait for the activation.
  ASSERT_TRUE(QTest::qWaitForWindowActive(g.window.get()));
  QTest::keyClick(g.window.get(), Qt::Key_S, Qt::ControlModifier);
  // Nothing can be awaited when nothing should happen, so a fixed delay gives an unwanted save
  // time to show up in the counter.
  QTest::qWait(50);
  EXPECT_EQ(g.saves, 0);
  g.workspace.dataset = sampleDataset();
  // The same key now saves, which shows that the first press reached the window and was turned
  // down for lack of data.
  QTest::keyClick(g.window.get(), Qt::Key_S, Qt::ControlModifier);
  QTRY_COMPARE(g.saves, 1);
  EXPECT_EQ(g.workspace.project.id, QString("nouveau-projet"));
}

TEST(Keyboard, F1OpensOneAboutDialog) {
  GuardedWindow g;
  QApplication::setActiveWindow(g.window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(g.window.get()));
  QTest::keyClick(g.window.get(), Qt::Key_F1);
  auto* first = g.window->aboutDialog();
  ASSERT_NE(first, nullptr);
  // Asked for a second time while the first is open: the same dialog must come back, not another
  // one on top.
  g.window->openAbout();
  EXPECT_EQ(g.window->aboutDialog(), first);
  // Its credits line names the licence and the list of third-party components.
  bool credits = false;
  // Both texts have to be in the same label; finding them in two separate ones does not count.
  for (const QLabel* label : first->findChildren<QLabel*>())
    credits |= label->text().contains(QStringLiteral("licence GPL 3 ou ultérieure")) &&
               label->text().contains(QStringLiteral("THIRD-PARTY.md"));
  EXPECT_TRUE(credits);
}
