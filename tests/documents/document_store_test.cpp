/*
 * Runs the store's operations against a CommandBridge opened on a temporary folder and checks the
 * values, error texts and paths that come back. The operations answer through a callback, so the
 * fixture starts each one, spins an event loop until the answer arrives and hands back the
 * StoreReply. Each fixture test gets its own folder, which keeps saved documents from leaking
 * between tests. The last test needs no store and feeds JSON straight to the entry parser.
 */
#include "interface/documents/document_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "qt_printers.h"

namespace kelvora {
namespace {

class DocumentStoreTest : public ::testing::Test {
 protected:
  // Declaration order matters: the bridge takes the folder's path and the store takes the bridge,
  // and destruction runs in reverse, so the folder goes last.
  QTemporaryDir tmp;
  CommandBridge bridge{tmp.path()};
  DocumentStore store{bridge};

  // Runs one store operation to its answer.
  template <class T, class Start>
  StoreReply<T> wait(Start&& start) {
    // Starts as a failure, so a timeout shows up as this text in the failed expectation.
    StoreReply<T> reply{std::nullopt, QStringLiteral("pas de réponse")};
    QEventLoop loop;
    // The loop also serves as the operation's context object. The answer has to come from inside
    // exec(), because a quit() called earlier is lost and the wait would last until the timer.
    start(&loop, [&](StoreReply<T> r) {
      reply = std::move(r);
      loop.quit();
    });
    QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
    loop.exec();
    return reply;
  }
};

TEST_F(DocumentStoreTest, SavesListsLoadsAndRemovesThroughTheBackend) {
  EXPECT_EQ(store.kind(), "desktop");
  const QString text = QStringLiteral(
      R"({"format":"kelvora-model","name":"Modèle ① – essai","savedAt":"2024-05-01T10:00:00.000Z","task":"regression"})");

  const auto saved = wait<QString>(
      [&](QObject* c, auto done) { store.save(DocumentKind::Model, std::nullopt, text, c, done); });
  ASSERT_TRUE(saved.ok()) << saved.error.toStdString();
  // No id was given, so it is derived from the name: the accent is dropped, and the spaces, « ① »
  // and dash shrink to one hyphen.
  EXPECT_EQ(*saved.value, "modele-essai");

  const auto listed =
      wait<QList<DocumentEntry>>([&](QObject* c, auto done) { store.list(DocumentKind::Model, c, done); });
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed.value->size(), 1);
  const DocumentEntry& e = listed.value->front();
  EXPECT_EQ(e.id, "modele-essai");
  EXPECT_EQ(e.name, "Modèle ① – essai");
  // Size in UTF-8 bytes, not characters: è, ① and – make it 5 more than text.size().
  EXPECT_EQ(e.bytes, text.toUtf8().size());
  EXPECT_EQ(e.savedAt, QString("2024-05-01T10:00:00.000Z"));
  EXPECT_GT(e.modifiedMs, 0);
  EXPECT_EQ(e.task, QString("regression"));
  EXPECT_EQ(e.guide, std::nullopt);
  EXPECT_EQ(e.runs, std::nullopt);

  const auto loaded =
      wait<QString>([&](QObject* c, auto done) { store.load(DocumentKind::Model, e.id, c, done); });
  EXPECT_EQ(loaded.value, text);

  const auto removed =
      wait<Nothing>([&](QObject* c, auto done) { store.remove(DocumentKind::Model, e.id, c, done); });
  EXPECT_TRUE(removed.ok());
  // Removing the same id twice must fail, with the full path in the error.
  const auto again =
      wait<Nothing>([&](QObject* c, auto done) { store.remove(DocumentKind::Model, e.id, c, done); });
  EXPECT_FALSE(again.ok());
  EXPECT_EQ(again.error, "Suppression « " + QDir(tmp.path()).filePath("modeles/modele-essai.kvmodel") +
                             " » : fichier introuvable");
}

TEST_F(DocumentStoreTest, ErrorsAreTheCommandsTexts) {
  const auto wrong = wait<QString>([&](QObject* c, auto done) {
    store.save(DocumentKind::Project, QString("x"), R"({"format":"kelvora-model"})", c, done);
  });
  EXPECT_EQ(wrong.error, "ce document n'est pas un projet Kelvora");
  const auto missing =
      wait<QString>([&](QObject* c, auto done) { store.load(DocumentKind::Project, "absent", c, done); });
  EXPECT_TRUE(missing.error.startsWith("Lecture « ")) << missing.error.toStdString();
  // The extension is refused before any file name matters to the caller.
  const auto refused =
      wait<QString>([&](QObject* c, auto done) { store.exportFile("rapport.PDF", "x", c, done); });
  EXPECT_EQ(refused.error, "type de fichier d'export non autorisé");
}

TEST_F(DocumentStoreTest, ExportAndDataLocationGivePaths) {
  const auto exported =
      wait<QString>([&](QObject* c, auto done) { store.exportFile("Mon projet.kelvora", "é", c, done); });
  const QString path = QDir(tmp.path()).filePath("exports/mon-projet.kelvora");
  EXPECT_EQ(exported.value, path);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // One character, two UTF-8 bytes, with no byte-order mark or line end added.
  EXPECT_EQ(file.readAll(), QByteArray("\xC3\xA9"));
  const auto location = wait<QString>([&](QObject* c, auto done) { store.dataLocation(c, done); });
  EXPECT_EQ(location.value, tmp.path());
}

TEST(DocumentEntryJson, RefusesEntriesOfAnotherShape) {
  const Json good = Json::parse(
      R"({"id":"a","name":"A","bytes":3,"savedAt":null,"modifiedMs":5,"task":null,"guide":"g","runs":2})");
  const auto entry = DocumentStore::entryFromJson(good);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->runs, 2);
  EXPECT_EQ(entry->guide, QString("g"));
  for (const char* member : {"id", "name", "bytes", "modifiedMs"}) {
    Json bad = good;
    bad.erase(member);
    EXPECT_FALSE(DocumentStore::entryFromJson(bad)) << member;
  }
  Json badRuns = good;
  // An optional member may be null, but a wrong type refuses the whole entry.
  badRuns["runs"] = "2";
  EXPECT_FALSE(DocumentStore::entryFromJson(badRuns));
}

}  // namespace
}  // namespace kelvora
