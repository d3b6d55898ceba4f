// The window's layout at each size, its rail, theme and icons, its start, the wheel over value
// fields and the translations of Qt's own dialogs.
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
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "await_future.h"
#include "engine/thread/engine_client.h"
#include "guarded_window.h"
#include "interface/documents/document_store.h"
#include "interface/shell/app/app.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/views/header_bar.h"
#include "interface/shell/views/main_window.h"
#include "interface/shell/views/navigation_rail.h"
#include "interface/shell/views/shell_layout.h"
#include "interface/shell/widgets/icons.h"
#include "interface/shell/widgets/qt_translations.h"
#include "interface/shell/widgets/wheel_guard.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_writer.h"
#include "qt_printers.h"
#include "src/command_bridge.h"

using namespace kelvora;

// Without the guide the rail turns compact just below 1180, as the rows for 1179 and 1180 show.
// With the guide open there is less room for the rest, so 1300 is already compact. At 1100 the
// guide no longer gets a column and floats.
TEST(Layout, CompactAndGuidePlacement) {
  const struct {
    int width;
    bool guide;
    bool compact;
    int rail;
    GuidePlacement placement;
    // Is 0 in the rows where the guide is hidden, so a caller can subtract it without looking at
    // the placement first.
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
  // Each row gives the available area, the size of the decorations and the sizes expected. 1496 x
  // 950 less 16 x 30 leaves exactly 1480 x 920, the edge where the full size still fits. 1024 x
  // 560 less 30 leaves a height of 530, under 620, so the minimum height drops to 530 while the
  // minimum width stays 900.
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
  // On a wider screen the window would fit at its full size and the test would show nothing, so it
  // stops here.
  ASSERT_LT(available.width(), 1480);
  // The frame geometry includes the title bar and borders, which must be on the screen too.
  EXPECT_TRUE(available.contains(g.window->frameGeometry()))
      << g.window->frameGeometry().width() << "x" << g.window->frameGeometry().height();
  EXPECT_LE(g.window->minimumWidth(), available.width());
  EXPECT_LE(g.window->minimumHeight(), available.height());
  // boundedTo keeps the smaller value in each direction: 900 x 620, or the window's own size where
  // that is smaller.
  EXPECT_EQ(g.window->minimumSize(), g.window->size().boundedTo(QSize(900, 620)));
}

TEST(Layout, NarrowWindowCompactsRailAndSaveButton) {
  GuardedWindow g;
  // Below 1180 with no guide, hence the rail of 64. The save button gives up its text, which comes
  // back at 1300 along with the rail of 236.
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
  // Far taller than the window, so the page has something to scroll.
  tall->setMinimumHeight(4000);
  g.window->installView(ViewId::donnees, tall);
  g.ui.setView(ViewId::donnees);
  // The scroll bar gets its range when the page is laid out. Before that, setting it to 500 would
  // be cut down to its old maximum, and the final check for 0 could pass without any scrolling.
  QTest::qWait(10);
  QScrollArea* page = g.window->pageScroll(ViewId::donnees);
  page->verticalScrollBar()->setValue(500);
  g.ui.setView(ViewId::encodage);
  g.ui.setView(ViewId::donnees);
  // The same widget after a trip to another view: pages are switched, not rebuilt.
  EXPECT_EQ(g.window->viewWidget(ViewId::donnees), tall);
  EXPECT_NE(data, tall);
  EXPECT_EQ(page->verticalScrollBar()->value(), 0);
  EXPECT_EQ(g.window->currentPageId(), ViewId::donnees);
}

TEST(Rail, MarksTheCurrentViewAndShowsTheDataFolder) {
  GuardedWindow g;
  // The folder and the view are set on the interface state, not on the rail, which has to follow
  // both. The click below goes the other way, from the rail to the state.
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
  // Wide enough for the full rail, since the compact one hides the badge whatever the engine does.
  g.window->resize(1300, 800);
  QTest::qWait(10);
  auto* badge = g.window->rail()->findChild<QLabel*>(QStringLiteral("EngineStatusBadge"));
  ASSERT_NE(badge, nullptr);
  // isHidden() speaks of the badge itself; isVisible() would also be false when something around
  // it is not shown.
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
    // The snapshot is put in place without a signal; the notification on the next line is what
    // makes the rail read it.
    writable(g.workspace).currentSnapshot() = snapshot;
    g.workspace.notify(WorkspaceChange::Snapshot);
    EXPECT_FALSE(badge->isHidden()) << c.text.toStdString();
    EXPECT_EQ(badge->text(), c.text);
    // Only the running state gets the accent style. The others, an error included, are muted and
    // told apart by their text.
    EXPECT_EQ(badge->property("badge").toString(), c.style) << c.text.toStdString();
  }
  // The compact rail hides it; a new project without a snapshot has none.
  g.window->resize(1100, 800);
  // The badge depends on both the width and the snapshot: widening the window again brings it back
  // without a new snapshot.
  QTest::qWait(10);
  EXPECT_TRUE(badge->isHidden());
  g.window->resize(1300, 800);
  QTest::qWait(10);
  EXPECT_FALSE(badge->isHidden());
  writable(g.workspace).currentSnapshot().reset();
  g.workspace.notify(WorkspaceChange::Snapshot);
  EXPECT_TRUE(badge->isHidden());
}

TEST(Theme, StoredValueAppliedAndWrittenBackOthersIgnored) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("t.ini"));
  {
    // The settings object is destroyed at the end of this block, which writes the file before the
    // theme store reads it.
    QSettings s(file, QSettings::IniFormat);
    s.setValue(QStringLiteral("kelvora-theme"), QStringLiteral("bleu"));
  }
  // "bleu" is not a known theme, so the dark one is used instead of failing.
  EXPECT_EQ(ThemeStore(file).initialTheme(), Theme::sombre);
  CommandBridge bridge(dir.filePath(QStringLiteral("donnees")));
  App app(bridge, ThemeStore{file});
  app.start();
  // Starting writes the theme in use back to the file, so the unknown value is replaced at once. A
  // new settings object is made for each reading, to look at what was stored and not at the state
  // of the application.
  EXPECT_EQ(QSettings(file, QSettings::IniFormat).value("kelvora-theme").toString(),
            QStringLiteral("sombre"));
  QTest::mouseClick(app.window().header()->themeButton(), Qt::LeftButton);
  EXPECT_EQ(app.ui().theme(), Theme::clair);
  // The tooltip names the theme that the next press would give, not the present one.
  EXPECT_EQ(app.window().header()->themeButton()->toolTip(), QStringLiteral("Thème sombre"));
  EXPECT_EQ(QSettings(file, QSettings::IniFormat).value("kelvora-theme").toString(), QStringLiteral("clair"));
  EXPECT_EQ(ThemeStore(file).initialTheme(), Theme::clair);
}

TEST(Icons, EveryNameHasItsOwnPathAndUnknownDrawsInfo) {
  // The number is fixed on purpose: adding or removing an icon means changing it here and below.
  EXPECT_EQ(iconNames().size(), 36);
  QSet<QString> paths;
  // A set keeps equal paths once, so two names sharing a drawing would bring the size under 36.
  for (const QString& n : iconNames()) paths.insert(iconPath(n));
  EXPECT_EQ(paths.size(), 36);
  // A name that does not exist falls back to the info drawing instead of an empty one.
  EXPECT_EQ(iconPath(QStringLiteral("inconnu")), iconPath(QStringLiteral("info")));
}

TEST(Start, DataFolderLineAndDocumentListsComeFromTheStore) {
  QTemporaryDir dir;
  const QString data = dir.filePath(QStringLiteral("Kelvora-donnees"));
  QDir().mkpath(data + QStringLiteral("/projets"));
  QFile doc(data + QStringLiteral("/projets/iris.kelvora"));
  ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
  doc.write(R"({"format":"kelvora-project","name":"Iris","runs":[]})");
  // Closed before the application starts, so the document is complete on disk when the folder is
  // listed.
  doc.close();
  CommandBridge bridge(data);
  App app(bridge, ThemeStore{dir.filePath(QStringLiteral("t.ini"))});
  app.start();
  // The list is filled after start() has returned, hence the retries.
  QTRY_COMPARE(app.workspace().documents().size(), 1);
  EXPECT_EQ(app.workspace().documents().front().name, QStringLiteral("Iris"));
  // The folder is shown with the separators of the platform, so on Windows the expected text has
  // backslashes.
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
  // No model is loaded, so the request must fail with this message. Getting it back shows that the
  // request went out and an answer returned.
  EXPECT_EQ(awaitFailure<KelvoraError>(app.engine().params()).message(),
            QStringLiteral("Aucun modèle chargé"));
  // The error is handed to the client directly, so the test needs no real failure of the engine.
  // It must end up both in the workspace and in a toast.
  app.engine().receive(ErrorReply{std::nullopt, "Le taux d’apprentissage doit être positif"});
  EXPECT_EQ(app.workspace().engine().error, QStringLiteral("Le taux d’apprentissage doit être positif"));
  ASSERT_FALSE(app.ui().toasts().isEmpty());
  EXPECT_EQ(app.ui().toasts().back().kind, ToastKind::error);
  EXPECT_EQ(app.ui().toasts().back().text, QStringLiteral("Le taux d’apprentissage doit être positif"));
}

namespace {

// Turns the wheel one notch down over the middle of `widget`; true when the widget kept the
// event (an ignored wheel event goes on to the page around the widget).
bool wheelDown(QWidget* widget) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  // Qt gives wheel angles in eighths of a degree: 120 is the usual notch of 15 degrees, and the
  // minus sign turns it towards the user. The pixel distance is left empty, as with an ordinary
  // mouse wheel.
  QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
  return event.isAccepted();
}

}  // namespace

TEST(WheelGuard, ValueWidgetsInAScrollingPageTakeTheWheelOnlyWithFocus) {
  QObject owner;
  // Installed before the widgets exist, so they meet it from their first events on.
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
  // Puts the focus on a third widget, so that neither value field has it in the first loop.
  name->setFocus();

  for (QWidget* target : {static_cast<QWidget*>(choice), static_cast<QWidget*>(number)}) {
    EXPECT_FALSE(wheelDown(target)) << "passed on to the page";
    EXPECT_EQ(choice->currentIndex(), 0);
    EXPECT_EQ(number->value(), 50);
    EXPECT_FALSE(target->hasFocus()) << "the wheel gives no focus";
    // Qt gives combo boxes and spin boxes a policy that lets the wheel take the focus. Strong
    // focus keeps the click and the Tab key but not the wheel; otherwise the first notch would
    // bring focus and the next would change the value.
    EXPECT_EQ(target->focusPolicy(), Qt::StrongFocus);
  }

  choice->setFocus();
  EXPECT_TRUE(wheelDown(choice));
  // One notch down moves the list to its next entry, from 0 to 1, but lowers the number, from 50
  // to 49.
  EXPECT_EQ(choice->currentIndex(), 1);
  number->setFocus();
  EXPECT_TRUE(wheelDown(number));
  EXPECT_EQ(number->value(), 49);
}

TEST(QtTranslations, TheFileDialogSpeaksFrench) {
  QObject owner;
  // Stops here if the translations cannot be loaded, since the texts below would then come back in
  // English.
  ASSERT_TRUE(installQtTranslations(&owner));
  // A translation is found by its context and its exact source text, so both must be written as Qt
  // has them. The two contexts cover the dialog's own labels and the standard buttons.
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Voir dans :"));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
}
