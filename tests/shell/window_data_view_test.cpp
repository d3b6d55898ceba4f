// The data view inside the real window: what fits at the supported widths, and the import
// button of its header with the unsaved-work question.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "interface/data/views/data_view.h"
#include "interface/shell/app/app.h"
#include "interface/shell/views/close_dialog.h"
#include "interface/shell/views/main_window.h"
#include "interface/shell/widgets/elided_label.h"
#include "interface/shell/widgets/fonts.h"
#include "interface/shell/workspace/import_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_writer.h"
#include "qt_printers.h"
#include "shell/window_checks.h"
#include "src/command_bridge.h"

using namespace kelvora;

namespace {

// Columns that strain a narrow window: long names, missing and invalid cells, infinities,
// large and tiny numbers, long category labels.
QString strainingTable() {
  QString text = QStringLiteral(
      "bec_mm,identifiant_de_la_station_de_mesure_le_plus_long_possible,masse_totale_en_grammes,"
      "classe\n");
  // The first column mixes its cells by row: rows 0, 7, 14 and so on are missing, row 5 is not a
  // number, row 6 is infinite, and the others are plain, such as 30.37 in row 1. The second column
  // climbs from 1234567.891 to 74074073.460, and the third goes from 0 down to -0.007257.
  for (int i = 0; i < 60; ++i) {
    const QString bill = i % 7 == 0 ? QStringLiteral("NA")
                         : i == 5   ? QStringLiteral("abc")
                         : i == 6   ? QStringLiteral("inf")
                                    : QString::number(30 + i * 0.37);
    text += QStringLiteral("%1,%2,%3,%4\n")
                .arg(bill)
                .arg(1234567.891 * (i + 1), 0, 'f', 3)
                .arg(-0.000123 * i, 0, 'g', 6)
                .arg(i % 2 ? QStringLiteral("Manchot à jugulaire de l’archipel") : QStringLiteral("Papou"));
  }
  return text;
}

}  // namespace

TEST(DataViewInWindow, NothingCutOrScrollingSidewaysFrom900To1480) {
  AppWindow w;
  loadDataset(w.app.workspace(), strainingTable(), QStringLiteral("stations.csv"));
  QScrollArea* page = w.app.window().pageScroll(ViewId::donnees);
  DataView* view = w.dataView();
  ASSERT_NE(page, nullptr);
  ASSERT_NE(view, nullptr);
  // Fetched once and used for both themes and the three widths, so the view must keep these
  // buttons through a change of theme or size.
  const auto columnButtons = view->findChildren<QPushButton*>(QStringLiteral("ColumnButton"));
  ASSERT_EQ(columnButtons.size(), 4);
  for (const Theme theme : {Theme::sombre, Theme::clair}) {
    w.app.ui().setTheme(theme);
    // With two themes, three widths and four columns, the checks below run 24 times.
    for (int width : {900, 1100, 1480}) {
      w.app.window().resize(width, 800);
      // Each column's card in turn: the figures of numbers, the frequent values of texts.
      for (QPushButton* column : columnButtons) {
        QTest::mouseClick(column, Qt::LeftButton);
        // The click changes the card's contents, and their layout may take several rounds of
        // events. Measuring earlier would report cuts that go away by themselves.
        settle();
        SCOPED_TRACE(QStringLiteral("%1 px, %2, column %3")
                         .arg(width)
                         .arg(themeName(theme), column->accessibleName())
                         .toStdString());
        // A maximum of 0 means the page has nothing to scroll sideways.
        EXPECT_EQ(page->horizontalScrollBar()->maximum(), 0);
        // Compared with an empty list instead of testing for emptiness, so a failure prints the
        // texts that are cut.
        EXPECT_EQ(cutTexts(view), QStringList());
      }
    }
  }
}

TEST(ElidedLabel, ShortenedTextCarriesTheWholeOneAsTooltip) {
  ElidedLabel label(QStringLiteral("identifiant_de_la_station_de_mesure"));
  label.show();
  // 60 pixels is narrower than the text, which forces the shortening.
  label.resize(60, label.sizeHint().height());
  EXPECT_TRUE(label.isElided());
  EXPECT_TRUE(label.text().endsWith(QStringLiteral("…")));
  EXPECT_EQ(label.toolTip(), label.fullText());
  // The hint has to be that of the whole text even while the label is shortened; if it followed
  // the shortened one, the label could not grow back.
  label.resize(label.sizeHint().width(), label.sizeHint().height());
  EXPECT_FALSE(label.isElided());
  EXPECT_EQ(label.text(), label.fullText());
  EXPECT_TRUE(label.toolTip().isEmpty());
}

TEST(DataViewInWindow, EmptyStateErrorGrowsWithItsText) {
  AppWindow w;
  writable(w.app.workspace()).importError() = QStringLiteral(
      "Guillemet ouvrant sans guillemet fermant dans le fichier. Vérifiez les champs entre guillemets.");
  // The error was written straight into the workspace, so the view shows it only after this
  // notification.
  w.app.workspace().notify(WorkspaceChange::ImportError);
  for (int width : {900, 1480}) {
    w.app.window().resize(width, 800);
    QApplication::processEvents();
    // Looked up again at each width, so the test does not rely on the label outliving a resize.
    auto* error = w.dataView()->findChild<QLabel*>(QStringLiteral("ImportError"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    // A wrapped text needs more lines at 900 than at 1480, so the height is compared with what the
    // present width asks for.
    EXPECT_GE(error->height(), error->heightForWidth(error->width()));
    EXPECT_EQ(cutTexts(w.dataView()), QStringList());
  }
}

TEST(DataViewInWindow, ImportButtonAsksFirstWhenTheProjectHasUnsavedChanges) {
  QTemporaryDir files;
  const QString second = files.filePath(QStringLiteral("second.csv"));
  {
    // The file is closed at the end of this block, which puts its contents on disk before the
    // import reads them. It has three columns against two in the first table, so the column count
    // tells later which one is loaded.
    QFile f(second);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x,y,z\n1,2,3\n4,5,6\n");
  }
  // "save" replaces the project once it is saved; a save that fails replaces nothing.
  const struct {
    // Whether the project has unsaved changes when the import button is pressed.
    bool edited;
    const char* answer;  // "" when no question is expected
    bool savesFail;
    // Whether the second table should have taken the place of the first.
    bool replaced;
  } cases[] = {{false, "", false, true},
               {true, "cancel", false, false},
               {true, "discard", false, true},
               {true, "save", false, true},
               {true, "save", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.answer) + (c.savesFail ? " (fails)" : ""));
    // A new window and data folder for each case, so files saved in one are not counted in the
    // next.
    AppWindow w(c.savesFail);
    Workspace& ws = w.app.workspace();
    loadDataset(ws, QStringLiteral("a,b\n1,2\n"), QStringLiteral("first.csv"));
    // Clears the mark after the load, so that each case starts from the state its row gives,
    // whatever loading does to it.
    writable(ws).project().dirty = false;
    if (c.edited) ws.markDirty();
    // Answers in place of the file dialog, which would wait for a person. The path is captured by
    // reference and outlives the window.
    w.dataView()->setFileChooser([&](QWidget*) { return second; });
    auto* import = w.dataView()->findChild<QPushButton*>(QStringLiteral("ImportButton"));
    ASSERT_NE(import, nullptr);
    ASSERT_TRUE(import->isVisible());
    QTest::mouseClick(import, Qt::LeftButton);
    // The question must be open as soon as the click returns; the test does not wait for it.
    CloseDialog* question = w.app.window().closeDialog();
    if (QLatin1String(c.answer).isEmpty()) {
      EXPECT_EQ(question, nullptr);
    } else {
      ASSERT_NE(question, nullptr);
      // The same dialog serves for closing the window and for importing; this tells which of the
      // two it is asking about.
      EXPECT_EQ(question->leaving(), CloseDialog::Leaving::Import);
      // An answer that is neither "cancel" nor "discard" falls through to the save button.
      QPushButton* button = QLatin1String(c.answer) == QLatin1String("cancel")    ? question->cancelButton()
                            : QLatin1String(c.answer) == QLatin1String("discard") ? question->discardButton()
                                                                                  : question->saveButton();
      QTest::mouseClick(button, Qt::LeftButton);
    }
    if (c.replaced) {
      // The import ends later, through the event loop, hence a wait of up to 5 seconds for the
      // third column.
      EXPECT_TRUE(QTest::qWaitFor([&] { return ws.table() && ws.table()->columnCount() == 3; }, 5000));
      // Saved before being replaced, and only when the learner asked for it.
      const int saved =
          QDir(w.dir.filePath(QStringLiteral("Kelvora-donnees/projets"))).entryList(QDir::Files).size();
      // Discarding or having no changes must leave no file behind. When the folder was never
      // created, its listing is simply empty, so the count is 0.
      EXPECT_EQ(saved, QLatin1String(c.answer) == QLatin1String("save") ? 1 : 0);
    } else {
      // For a refused import there is nothing to wait for; the delay gives one started by mistake
      // time to replace the table.
      QTest::qWait(100);
      ASSERT_TRUE(ws.table());
      EXPECT_EQ(ws.table()->columnCount(), 2);
      // Cancelling or failing to save must leave the changes marked as unsaved.
      EXPECT_TRUE(ws.project().dirty);
    }
    // Holds for the five cases: the question is the one used for closing, but leaving for an
    // import must not close the window.
    EXPECT_TRUE(w.app.window().isVisible());
  }
}
