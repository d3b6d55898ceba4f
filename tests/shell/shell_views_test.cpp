#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "await_future.h"
#include "engine/thread/engine_client.h"
#include "interface/documents/document_store.h"
#include "interface/shell/app/app.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/views/about_dialog.h"
#include "interface/shell/views/close_dialog.h"
#include "interface/shell/views/header_bar.h"
#include "interface/shell/views/main_window.h"
#include "interface/shell/views/navigation_rail.h"
#include "interface/shell/views/project_name_field.h"
#include "interface/shell/views/shell_layout.h"
#include "interface/shell/widgets/icons.h"
#include "interface/shell/widgets/qt_translations.h"
#include "interface/shell/widgets/wheel_guard.h"
#include "interface/shell/workspace/project_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"
#include "interface/shell/workspace/workspace_actions.h"
#include "qt_printers.h"
#include "src/command_bridge.h"

using namespace kelvora;

namespace {

std::shared_ptr<const DatasetRecord> sampleDataset() {
  return std::make_shared<DatasetRecord>(
      makeDatasetRecord(QStringLiteral("a,b\n1,2\n"), QStringLiteral("t.csv"), QStringLiteral("csv")));
}

// A window with a project that has a dataset and unsaved changes, saving through the real
// store into a temporary data folder. A data folder that cannot be created makes saves fail.
struct GuardedWindow {
  QTemporaryDir dir;
  Workspace workspace;
  UiState ui;
  int saves = 0;  // save outcomes shown, success or failure
  std::unique_ptr<CommandBridge> bridge;
  std::unique_ptr<DocumentStore> store;
  std::unique_ptr<ProjectActions> actions;
  std::unique_ptr<MainWindow> window;

  GuardedWindow() {
    QObject::connect(&ui, &UiState::toastsChanged, &ui, [this] {
      for (const Toast& t : ui.toasts()) {
        if (t.id <= lastToast_) continue;
        lastToast_ = t.id;
        if (t.text.startsWith(QStringLiteral("Enregistrement impossible")) ||
            t.text.endsWith(QStringLiteral(" enregistré.")))
          ++saves;
      }
    });
    useDataFolder(dir.filePath(QStringLiteral("donnees")));
    window->installCloseGuard();
    window->show();
    workspace.dataset = sampleDataset();
    workspace.markDirty();
  }

  void failSaves() {
    // A plain file where the data folder should be: its folders cannot be created.
    QFile blocker(dir.filePath(QStringLiteral("bloque")));
    EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
    bridge = std::make_unique<CommandBridge>(blocker.fileName() + QStringLiteral("/donnees"));
    store = std::make_unique<DocumentStore>(*bridge);
    actions = std::make_unique<ProjectActions>(workspace, ui, *store, nullptr);
    // The window keeps a reference to the actions: build it again on the new ones.
    window.reset();
    window = std::make_unique<MainWindow>(workspace, ui, *actions);
    window->installCloseGuard();
    window->show();
  }

 private:
  void useDataFolder(const QString& folder) {
    bridge = std::make_unique<CommandBridge>(folder);
    store = std::make_unique<DocumentStore>(*bridge);
    actions = std::make_unique<ProjectActions>(workspace, ui, *store, nullptr);
    window = std::make_unique<MainWindow>(workspace, ui, *actions);
  }
  int lastToast_ = 0;
};

}  // namespace

TEST(CloseGuard, CancelKeepsTheWindowOpen) {
  GuardedWindow g;
  g.window->close();
  ASSERT_NE(g.window->closeDialog(), nullptr);
  EXPECT_TRUE(g.window->isVisible());
  EXPECT_TRUE(g.window->closeDialog()->saveButton()->hasFocus() || !QApplication::focusWidget());
  QTest::mouseClick(g.window->closeDialog()->cancelButton(), Qt::LeftButton);
  QTest::qWait(10);
  EXPECT_TRUE(g.window->isVisible());
  EXPECT_EQ(g.saves, 0);
}

TEST(CloseGuard, EscapeAnswersCancel) {
  GuardedWindow g;
  g.window->close();
  ASSERT_NE(g.window->closeDialog(), nullptr);
  QTest::keyClick(g.window->closeDialog(), Qt::Key_Escape);
  QTest::qWait(10);
  EXPECT_TRUE(g.window->isVisible());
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
  CloseDialog* dialog = g.window->closeDialog();
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
  // While the save runs, the dialog says so and nothing can be pressed.
  EXPECT_EQ(dialog->saveButton()->text(), QStringLiteral("Enregistrement…"));
  EXPECT_FALSE(dialog->cancelButton()->isEnabled());
  QTRY_VERIFY(!g.window->isVisible());
  EXPECT_EQ(g.saves, 1);
  EXPECT_TRUE(QFile::exists(g.dir.filePath(QStringLiteral("donnees/projets/nouveau-projet.kelvora"))));
  EXPECT_FALSE(g.workspace.project.dirty);
}

TEST(CloseGuard, SaveThatFailsKeepsTheWindowAndTheToast) {
  GuardedWindow g;
  g.failSaves();
  g.window->close();
  ASSERT_NE(g.window->closeDialog(), nullptr);
  QTest::mouseClick(g.window->closeDialog()->saveButton(), Qt::LeftButton);
  QTRY_COMPARE(g.saves, 1);
  QTest::qWait(20);
  EXPECT_TRUE(g.window->isVisible());
  ASSERT_EQ(g.ui.toasts().size(), 1);
  EXPECT_EQ(g.ui.toasts().front().kind, ToastKind::error);
  EXPECT_TRUE(g.ui.toasts().front().text.startsWith(
      QStringLiteral("Enregistrement impossible : Création du dossier")));
  EXPECT_TRUE(g.workspace.project.dirty);
}

TEST(CloseGuard, UnsavedChangesWithoutDataCloseFreely) {
  GuardedWindow g;
  g.workspace.dataset.reset();
  g.window->close();
  EXPECT_EQ(g.window->closeDialog(), nullptr);
  EXPECT_FALSE(g.window->isVisible());
}

TEST(CloseDialogText, NamesTheProjectAndTheRuns) {
  EXPECT_EQ(CloseDialog::messageText(QStringLiteral("Iris <v2>"), 0),
            QStringLiteral(
                "Le projet « <b>Iris &lt;v2&gt;</b> » a des modifications qui ne sont pas enregistrées."));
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
  QTest::qWait(80);
  ASSERT_EQ(ui.toasts().size(), 1);
  EXPECT_EQ(ui.toasts().front().id, 2);  // duration 0 stays until closed
  ui.dismissToast(b);
  ui.dismissToast(b);  // already gone: nothing happens
  EXPECT_TRUE(ui.toasts().isEmpty());
  EXPECT_EQ(ui.showToast("c"), 3);  // ids are never reused
}

TEST(Toasts, CloseButtonDismisses) {
  GuardedWindow g;
  g.ui.showToast(QStringLiteral("Projet enregistré."), ToastKind::ok, 0);
  QPushButton* close = nullptr;
  for (QPushButton* b : g.window->findChildren<QPushButton*>())
    if (b->accessibleName() == QStringLiteral("Fermer") && b->isVisible()) close = b;
  ASSERT_NE(close, nullptr);
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_TRUE(g.ui.toasts().isEmpty());
}

TEST(Toasts, ASecondToastStacksAboveTheFirstWithoutHidingIt) {
  GuardedWindow g;
  g.window->show();
  g.ui.showToast(QStringLiteral("Projet enregistré."), ToastKind::ok, 0);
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
  struct Counter : QObject {
    int resizes = 0, paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Resize) ++resizes;
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  };
  GuardedWindow g;
  g.window->show();
  QCoreApplication::processEvents();
  auto* hidden = new QLabel(QStringLiteral("Page jamais montrée"), g.window->centralWidget());
  hidden->hide();
  hidden->resize(300, 40);  // pending until the label is shown
  Counter onHidden;
  hidden->installEventFilter(&onHidden);
  g.ui.showToast(QStringLiteral("Projet enregistré."), ToastKind::ok, 0);
  QCoreApplication::processEvents();
  auto* toast = g.window->findChild<QWidget*>(QStringLiteral("Toast"));
  ASSERT_NE(toast, nullptr);
  ASSERT_NE(toast->graphicsEffect(), nullptr);  // the shadow is there
  Counter onToast;
  toast->installEventFilter(&onToast);
  toast->repaint();
  EXPECT_GT(onToast.paints, 0);
  EXPECT_EQ(onHidden.resizes, 0);
}

TEST(DirtyTracking, RenameAloneIsNotAnEditButSettingsAre) {
  Workspace ws;
  ws.setProjectName(QStringLiteral("Manchots"));
  EXPECT_FALSE(ws.project.dirty);
  QSignalSpy spy(&ws, &Workspace::changed);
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
    g.window->setMinimumSize(900, 620);
    g.window->resize(width, 800);
    QTest::qWait(10);
    widths.push_back(field->width());
    const QString shown = field->shownText();
    EXPECT_EQ(field->text(), name);
    EXPECT_TRUE(shown.endsWith(u'…')) << shown.toStdString();
    EXPECT_TRUE(name.startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_EQ(field->toolTip(), name);
  }
  EXPECT_GE(widths[0], 180);
  EXPECT_GT(widths[1], widths[0]);
  EXPECT_GT(widths[2], widths[1]);
  // A short name shows whole, without tooltip.
  g.workspace.setProjectName(QStringLiteral("Manchots"));
  EXPECT_EQ(field->shownText(), QStringLiteral("Manchots"));
  EXPECT_TRUE(field->toolTip().isEmpty());
}

TEST(DirtyTracking, HeaderBadgeFollowsDirtyDataAndId) {
  GuardedWindow g;
  HeaderBar* header = g.window->header();
  EXPECT_TRUE(header->badge()->isVisible());
  EXPECT_EQ(header->badge()->text(), QStringLiteral("non enregistré"));
  EXPECT_TRUE(header->saveButton()->isEnabled());
  resetWorkspace(g.workspace, g.ui);
  EXPECT_FALSE(g.workspace.project.dirty);
  EXPECT_FALSE(header->badge()->isVisible());
  EXPECT_FALSE(header->saveButton()->isEnabled());
  EXPECT_FALSE(header->exportButton()->isEnabled());
  g.workspace.project.id = QStringLiteral("manchots");
  g.workspace.notify(WorkspaceChange::Project);
  EXPECT_EQ(header->badge()->text(), QStringLiteral("enregistré"));
}

TEST(Keyboard, CtrlSWithoutDataSavesNothing) {
  GuardedWindow g;
  g.workspace.dataset.reset();
  QApplication::setActiveWindow(g.window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(g.window.get()));
  QTest::keyClick(g.window.get(), Qt::Key_S, Qt::ControlModifier);
  QTest::qWait(50);
  EXPECT_EQ(g.saves, 0);
  g.workspace.dataset = sampleDataset();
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
  g.window->openAbout();
  EXPECT_EQ(g.window->aboutDialog(), first);
  // Its credits line names the licence and the list of third-party components.
  bool credits = false;
  for (const QLabel* label : first->findChildren<QLabel*>())
    credits |= label->text().contains(QStringLiteral("licence GPL 3 ou ultérieure")) &&
               label->text().contains(QStringLiteral("THIRD-PARTY.md"));
  EXPECT_TRUE(credits);
}

TEST(Layout, CompactAndGuidePlacement) {
  const struct {
    int width;
    bool guide;
    bool compact;
    int rail;
    GuidePlacement placement;
    int guideWidth;
  } cases[] = {
      {1480, false, false, 236, GuidePlacement::Hidden, 0},
      {1179, false, true, 64, GuidePlacement::Hidden, 0},
      {1180, false, false, 236, GuidePlacement::Hidden, 0},
      {1300, true, true, 64, GuidePlacement::Column, 320},
      {1400, true, false, 236, GuidePlacement::Column, 340},
      {1100, true, true, 64, GuidePlacement::Floating, 320},
  };
  for (const auto& c : cases) {
    const ShellLayout l = shellLayout(c.width, c.guide);
    EXPECT_EQ(l.compact, c.compact) << c.width;
    EXPECT_EQ(l.railWidth, c.rail) << c.width;
    EXPECT_EQ(l.guide, c.placement) << c.width;
    EXPECT_EQ(l.guideWidth, c.guideWidth) << c.width;
  }
}

// 1480 x 920 at start and 900 x 620 at least where the screen holds them; on a smaller screen
// (at 150 % a 1920 x 1080 screen offers 1280 x 720 logical pixels, less the task bar) the window
// takes the available area less its decorations, and its minimum is no larger.
TEST(Layout, WindowSizesFitTheScreensAvailableArea) {
  const struct {
    int availableWidth, availableHeight, frameWidth, frameHeight;
    WindowSizes sizes;
  } cases[] = {
      {1920, 1040, 0, 30, {1480, 920, 900, 620}}, {1496, 950, 16, 30, {1480, 920, 900, 620}},
      {1280, 680, 0, 30, {1280, 650, 900, 620}},   // 150 % on 1920 x 1080, a 40-pixel task bar
      {1366, 728, 10, 37, {1356, 691, 900, 620}},  // 1366 x 768 at 100 %
      {1024, 560, 0, 30, {1024, 530, 900, 530}},  {800, 600, 0, 0, {800, 600, 800, 600}},
  };
  for (const auto& c : cases) {
    const WindowSizes s = fittedWindowSizes(c.availableWidth, c.availableHeight, c.frameWidth, c.frameHeight);
    const std::string name = std::to_string(c.availableWidth) + "x" + std::to_string(c.availableHeight);
    EXPECT_EQ(s.width, c.sizes.width) << name;
    EXPECT_EQ(s.height, c.sizes.height) << name;
    EXPECT_EQ(s.minimumWidth, c.sizes.minimumWidth) << name;
    EXPECT_EQ(s.minimumHeight, c.sizes.minimumHeight) << name;
  }
}

// The real window on Qt's offscreen screen (800 x 600, smaller than 1480 x 920): seen whole.
TEST(Window, OpensWithinTheAvailableAreaOfItsScreen) {
  GuardedWindow g;
  ASSERT_NE(g.window->screen(), nullptr);
  QTest::qWait(10);
  const QRect available = g.window->screen()->availableGeometry();
  ASSERT_LT(available.width(), 1480);
  EXPECT_TRUE(available.contains(g.window->frameGeometry()))
      << g.window->frameGeometry().width() << "x" << g.window->frameGeometry().height();
  EXPECT_LE(g.window->minimumWidth(), available.width());
  EXPECT_LE(g.window->minimumHeight(), available.height());
  EXPECT_EQ(g.window->minimumSize(), g.window->size().boundedTo(QSize(900, 620)));
}

TEST(Layout, NarrowWindowCompactsRailAndSaveButton) {
  GuardedWindow g;
  g.window->resize(1100, 800);
  QTest::qWait(10);
  EXPECT_EQ(g.window->rail()->width(), 64);
  EXPECT_TRUE(g.window->header()->saveButton()->text().isEmpty());
  g.window->resize(1300, 800);
  QTest::qWait(10);
  EXPECT_EQ(g.window->rail()->width(), 236);
  EXPECT_EQ(g.window->header()->saveButton()->text(), QStringLiteral("Enregistrer"));
}

TEST(Window, TitleSizesAndViewsKeptAlive) {
  GuardedWindow g;
  EXPECT_EQ(g.window->windowTitle(), QStringLiteral("Kelvora - laboratoire de réseaux de neurones"));
  // Views stay alive across navigation; each change of view starts at the top.
  QWidget* data = g.window->viewWidget(ViewId::donnees);
  auto* tall = new QWidget;
  tall->setMinimumHeight(4000);
  g.window->installView(ViewId::donnees, tall);
  g.ui.setView(ViewId::donnees);
  QTest::qWait(10);
  QScrollArea* page = g.window->pageScroll(ViewId::donnees);
  page->verticalScrollBar()->setValue(500);
  g.ui.setView(ViewId::encodage);
  g.ui.setView(ViewId::donnees);
  EXPECT_EQ(g.window->viewWidget(ViewId::donnees), tall);
  EXPECT_NE(data, tall);
  EXPECT_EQ(page->verticalScrollBar()->value(), 0);
  EXPECT_EQ(g.window->currentPageId(), ViewId::donnees);
}

TEST(Rail, MarksTheCurrentViewAndShowsTheDataFolder) {
  GuardedWindow g;
  g.ui.setDataDir(QStringLiteral("/tmp/Kelvora-donnees"));
  g.ui.setView(ViewId::encodage);
  EXPECT_TRUE(g.window->rail()->itemFor(ViewId::encodage)->property("current").toBool());
  EXPECT_FALSE(g.window->rail()->itemFor(ViewId::accueil)->property("current").toBool());
  EXPECT_EQ(g.window->rail()->dataFolderLine()->accessibleName(),
            QStringLiteral("Données : /tmp/Kelvora-donnees"));
  EXPECT_EQ(g.window->rail()->dataFolderLine()->toolTip(), QStringLiteral("/tmp/Kelvora-donnees"));
  QTest::mouseClick(g.window->rail()->itemFor(ViewId::cours), Qt::LeftButton);
  EXPECT_EQ(g.ui.view(), ViewId::cours);
}

TEST(Rail, TrainingItemShowsTheEngineStatusOnceTheEngineHasShownOne) {
  GuardedWindow g;
  g.window->resize(1300, 800);
  QTest::qWait(10);
  auto* badge = g.window->rail()->findChild<QLabel*>(QStringLiteral("EngineStatusBadge"));
  ASSERT_NE(badge, nullptr);
  EXPECT_TRUE(badge->isHidden());
  const struct {
    EngineStatus status;
    QString text;
    QString style;
  } cases[] = {
      {EngineStatus::idle, QStringLiteral("prêt"), QStringLiteral("muted")},
      {EngineStatus::running, QStringLiteral("en cours"), QStringLiteral("accent")},
      {EngineStatus::paused, QStringLiteral("en pause"), QStringLiteral("muted")},
      {EngineStatus::done, QStringLiteral("terminé"), QStringLiteral("muted")},
      {EngineStatus::error, QStringLiteral("erreur"), QStringLiteral("muted")},
  };
  for (const auto& c : cases) {
    auto snapshot = std::make_shared<EngineSnapshot>();
    snapshot->status = c.status;
    g.workspace.currentSnapshot = snapshot;
    g.workspace.notify(WorkspaceChange::Snapshot);
    EXPECT_FALSE(badge->isHidden()) << c.text.toStdString();
    EXPECT_EQ(badge->text(), c.text);
    EXPECT_EQ(badge->property("badge").toString(), c.style) << c.text.toStdString();
  }
  // The compact rail hides it; a new project without a snapshot has none.
  g.window->resize(1100, 800);
  QTest::qWait(10);
  EXPECT_TRUE(badge->isHidden());
  g.window->resize(1300, 800);
  QTest::qWait(10);
  EXPECT_FALSE(badge->isHidden());
  g.workspace.currentSnapshot.reset();
  g.workspace.notify(WorkspaceChange::Snapshot);
  EXPECT_TRUE(badge->isHidden());
}

TEST(Theme, StoredValueAppliedAndWrittenBackOthersIgnored) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("t.ini"));
  {
    QSettings s(file, QSettings::IniFormat);
    s.setValue(QStringLiteral("kelvora-theme"), QStringLiteral("bleu"));
  }
  EXPECT_EQ(ThemeStore(file).initialTheme(), Theme::sombre);
  CommandBridge bridge(dir.filePath(QStringLiteral("donnees")));
  App app(bridge, ThemeStore{file});
  app.start();
  EXPECT_EQ(QSettings(file, QSettings::IniFormat).value("kelvora-theme").toString(),
            QStringLiteral("sombre"));
  QTest::mouseClick(app.window().header()->themeButton(), Qt::LeftButton);
  EXPECT_EQ(app.ui().theme(), Theme::clair);
  EXPECT_EQ(app.window().header()->themeButton()->toolTip(), QStringLiteral("Thème sombre"));
  EXPECT_EQ(QSettings(file, QSettings::IniFormat).value("kelvora-theme").toString(), QStringLiteral("clair"));
  EXPECT_EQ(ThemeStore(file).initialTheme(), Theme::clair);
}

TEST(Icons, EveryNameHasItsOwnPathAndUnknownDrawsInfo) {
  EXPECT_EQ(iconNames().size(), 36);
  QSet<QString> paths;
  for (const QString& n : iconNames()) paths.insert(iconPath(n));
  EXPECT_EQ(paths.size(), 36);
  EXPECT_EQ(iconPath(QStringLiteral("inconnu")), iconPath(QStringLiteral("info")));
}

TEST(Start, DataFolderLineAndDocumentListsComeFromTheStore) {
  QTemporaryDir dir;
  const QString data = dir.filePath(QStringLiteral("Kelvora-donnees"));
  QDir().mkpath(data + QStringLiteral("/projets"));
  QFile doc(data + QStringLiteral("/projets/iris.kelvora"));
  ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
  doc.write(R"({"format":"kelvora-project","name":"Iris","runs":[]})");
  doc.close();
  CommandBridge bridge(data);
  App app(bridge, ThemeStore{dir.filePath(QStringLiteral("t.ini"))});
  app.start();
  QTRY_COMPARE(app.workspace().documents.size(), 1);
  EXPECT_EQ(app.workspace().documents.front().name, QStringLiteral("Iris"));
  EXPECT_EQ(app.ui().dataDir(), QDir::toNativeSeparators(data));
  EXPECT_EQ(app.window().rail()->dataFolderLine()->accessibleName(),
            QStringLiteral("Données : ") + QDir::toNativeSeparators(data));
}

// The engine thread runs from the App's start: it answers, and its errors reach the
// workspace and a toast that stays.
TEST(Start, EngineThreadAnswersAndItsErrorsReachTheWorkspace) {
  QTemporaryDir dir;
  CommandBridge bridge(dir.filePath(QStringLiteral("Kelvora-donnees")));
  App app(bridge, ThemeStore{dir.filePath(QStringLiteral("t.ini"))});
  app.start();
  EXPECT_EQ(awaitFailure<KelvoraError>(app.engine().params()).message(),
            QStringLiteral("Aucun modèle chargé"));
  app.engine().receive(ErrorReply{std::nullopt, "Le taux d’apprentissage doit être positif"});
  EXPECT_EQ(app.workspace().engine.error, QStringLiteral("Le taux d’apprentissage doit être positif"));
  ASSERT_FALSE(app.ui().toasts().isEmpty());
  EXPECT_EQ(app.ui().toasts().back().kind, ToastKind::error);
  EXPECT_EQ(app.ui().toasts().back().text, QStringLiteral("Le taux d’apprentissage doit être positif"));
}

namespace {

// Turns the wheel one notch down over the middle of `widget`; true when the widget kept the
// event (an ignored wheel event goes on to the page around the widget).
bool wheelDown(QWidget* widget) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
  return event.isAccepted();
}

}  // namespace

TEST(WheelGuard, ValueWidgetsInAScrollingPageTakeTheWheelOnlyWithFocus) {
  QObject owner;
  WheelGuard::install(&owner);
  QScrollArea page;
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  auto* name = new QLineEdit;  // holds the keyboard focus while the pointer is elsewhere
  layout->addWidget(name);
  auto* choice = new QComboBox;
  choice->addItems({"income", "relationship", "age"});
  auto* number = new QSpinBox;
  number->setRange(0, 100);
  number->setValue(50);
  layout->addWidget(choice);
  layout->addWidget(number);
  layout->addSpacing(3000);  // taller than the page: there is something to scroll
  page.setWidget(content);
  page.resize(300, 200);
  page.show();
  QCoreApplication::processEvents();
  name->setFocus();

  for (QWidget* target : {static_cast<QWidget*>(choice), static_cast<QWidget*>(number)}) {
    EXPECT_FALSE(wheelDown(target)) << "passed on to the page";
    EXPECT_EQ(choice->currentIndex(), 0);
    EXPECT_EQ(number->value(), 50);
    EXPECT_FALSE(target->hasFocus()) << "the wheel gives no focus";
    EXPECT_EQ(target->focusPolicy(), Qt::StrongFocus);
  }

  choice->setFocus();
  EXPECT_TRUE(wheelDown(choice));
  EXPECT_EQ(choice->currentIndex(), 1);
  number->setFocus();
  EXPECT_TRUE(wheelDown(number));
  EXPECT_EQ(number->value(), 49);
}

TEST(QtTranslations, TheFileDialogSpeaksFrench) {
  QObject owner;
  ASSERT_TRUE(installQtTranslations(&owner));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Voir dans :"));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
}
