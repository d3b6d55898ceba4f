// The data and encoding views in the real window, loaded with the penguins file and a plan
// whose chains hold a script step: at every supported width and in both themes, no page
// scrolls sideways and every text reads whole (or carries it whole as its tooltip).
#include <gtest/gtest.h>

#include <QFile>
#include <QFutureWatcher>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "interface/encoding/views/encoding_view.h"
#include "interface/shell/workspace/encoding_actions.h"
#include "interface/shell/workspace/import_actions.h"
#include "interface/shell/workspace/plan_actions.h"
#include "interface/shell/workspace/workspace.h"
#include "qt_printers.h"
#include "shell/window_checks.h"

using namespace kelvora;

namespace {

// The scroll areas of the window on screen that can be scrolled sideways.
QStringList sidewaysScrolls(QWidget* window) {
  QStringList found;
  for (QScrollArea* area : window->findChildren<QScrollArea*>())
    if (area->isVisible() && area->horizontalScrollBar()->maximum() > 0)
      found << (area->objectName().isEmpty() ? QStringLiteral("QScrollArea") : area->objectName()) +
                   QStringLiteral(" by %1 px").arg(area->horizontalScrollBar()->maximum());
  return found;
}

int fieldOf(const Workspace& ws, const QString& column) {
  for (int i = 0; i < int(ws.encoding().fields.size()); ++i)
    if (ws.encoding().fields[size_t(i)].column == column) return i;
  return -1;
}

}  // namespace

TEST(ViewsInWindow, DataAndEncodingFitFrom900To1480InBothThemes) {
  AppWindow w;
  QFile file(QStringLiteral(KELVORA_TEST_DATA "/../screenshots/manchots.csv"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  Workspace& ws = w.app.workspace();
  loadDataset(ws, QString::fromUtf8(file.readAll()), QStringLiteral("manchots.csv"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ws.table() != nullptr; }, 10000));
  // A script at the end of a category's chain and of a number's.
  for (const QString& column : {QStringLiteral("ile"), QStringLiteral("bec_mm")}) {
    const int field = fieldOf(ws, column);
    ASSERT_GE(field, 0) << column.toStdString();
    ASSERT_TRUE(addStep(ws, field, StepType::custom).added);
  }
  {
    QFutureWatcher<bool> encoded;
    encoded.setFuture(applyEncoding(ws, &w.app.sandbox()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return encoded.isFinished(); }, 30000));
    settle();
    ASSERT_TRUE(ws.encode().error.isEmpty()) << ws.encode().error.toStdString();
  }
  auto* encoding = qobject_cast<EncodingView*>(w.app.window().viewWidget(ViewId::encodage));
  ASSERT_NE(encoding, nullptr);
  for (const Theme theme : {Theme::sombre, Theme::clair}) {
    w.app.ui().setTheme(theme);
    // Widest first: the window narrows while the encoding view is on screen, and the data view
    // comes back stacked at 900.
    for (int width : {1480, 1100, 900}) {
      w.app.window().resize(width, 860);
      for (const QString& page :
           {QStringLiteral("donnees"), QStringLiteral("etapes"), QStringLiteral("js")}) {
        const bool data = page == QLatin1String("donnees");
        if (!data) encoding->showTab(page);
        w.app.ui().setView(data ? ViewId::donnees : ViewId::encodage);
        settle();
        SCOPED_TRACE(QStringLiteral("%1 px, %2, %3").arg(width).arg(themeName(theme), page).toStdString());
        EXPECT_EQ(sidewaysScrolls(&w.app.window()), QStringList());
        EXPECT_EQ(cutTexts(data ? static_cast<QWidget*>(w.dataView()) : encoding), QStringList());
      }
      // Every step of a chain in the list of used fields, the script's included.
      encoding->showTab(QStringLiteral("etapes"));
      settle();
      QStringList chains;
      for (QLabel* chain : encoding->findChildren<QLabel*>(QStringLiteral("FieldChain")))
        if (chain->isVisible()) chains << chain->text();
      EXPECT_EQ(chains.filter(QStringLiteral("→ JS")).size(), 2) << chains.join(" | ").toStdString();
    }
  }
}
