// The section of models saved on their own, over the real store: one line per saved model with
// its name, task and size, "Ouvrir" opening it under its try title, and a chosen file that
// does not read leaving the opened model in place.
#include "interface/documents/views/models_section.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "documents/model_document_fixtures.h"
#include "interface/documents/document_store.h"
#include "interface/shell/workspace/model_document_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"
#include "interface/shell/workspace/workspace_actions.h"
#include "qt_printers.h"
#include "src/command_bridge.h"

namespace kelvora {
namespace {

using namespace kelvora::testing;

bool waitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 2000 && !done(); ++i) QTest::qWait(5);
  return done();
}

QStringList labelTexts(QWidget* root) {
  QStringList texts;
  for (QLabel* label : root->findChildren<QLabel*>())
    if (!label->isHidden()) texts << label->text();
  return texts;
}

TEST(ModelsSection, ListsTheSavedModelsAndOpensOne) {
  QTemporaryDir tmp;
  CommandBridge bridge(tmp.filePath(QStringLiteral("donnees")));
  DocumentStore store(bridge);
  Workspace workspace;
  UiState ui;
  ModelDocumentActions models(workspace, ui, store);
  ModelsSection section(workspace, models);
  section.resize(700, 500);
  section.show();

  const std::string text = writeModelDocument(penguinModelDocument(Task::regression));
  bool saved = false;
  store.saveUtf8(DocumentKind::Model, std::nullopt, text, &section, [&](StoreReply<QString> r) { saved = r.ok(); });
  ASSERT_TRUE(waitFor([&] { return saved; }));
  refreshDocumentLists(workspace, ui, store);
  ASSERT_TRUE(waitFor([&] { return !section.findChildren<QFrame*>(QStringLiteral("modelLine")).isEmpty(); }));

  const QStringList texts = labelTexts(&section);
  EXPECT_TRUE(texts.contains(QStringLiteral("Modèles enregistrés seuls")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Manchots - Essai 2")));
  const QString details = QStringLiteral("regression · %1 Ko").arg(std::llround(double(text.size()) / 1024));
  EXPECT_TRUE(texts.contains(details)) << texts.join(u'|').toStdString();
  auto* title = section.findChild<QLabel*>(QStringLiteral("modelTryTitle"));
  ASSERT_NE(title, nullptr);
  EXPECT_FALSE(title->isVisibleTo(&section));

  auto* open = section.findChild<QPushButton*>(QStringLiteral("openStoredModel"));
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->text(), QStringLiteral("Ouvrir"));
  QTest::mouseClick(open, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return models.openedModel() != nullptr; }));
  EXPECT_TRUE(title->isVisibleTo(&section));
  EXPECT_EQ(title->text(), QStringLiteral("Essayer « Manchots - Essai 2 » sur une saisie"));

  // A chosen file that is no model: the toast, and the model opened before stays.
  const QString bad = tmp.filePath(QStringLiteral("faux.kvmodel"));
  QFile file(bad);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{\"format\":\"kelvora-model\",\"version\":2}");
  file.close();
  section.setFileChooser([&](QWidget*) { return bad; });
  QTest::mouseClick(section.findChild<QPushButton*>(QStringLiteral("openModelFile")), Qt::LeftButton);
  EXPECT_EQ(ui.toasts().back().text,
            QStringLiteral("Ouverture impossible : Modèle enregistré par une version plus récente (format 2)."));
  EXPECT_EQ(title->text(), QStringLiteral("Essayer « Manchots - Essai 2 » sur une saisie"));
}

}  // namespace
}  // namespace kelvora
