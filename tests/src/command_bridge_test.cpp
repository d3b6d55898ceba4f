/*
 * Drives the command bridge as a caller would, by command name and JSON arguments, against a
 * temporary data folder. The tests cover refused arguments, the thread and moment of the answer,
 * documents from save to delete, saves asked together and callers that disappear. Answers arrive
 * through the event loop, so each test has to run one, either through callAndWait or by itself.
 */
#include "src/command_bridge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include "backend_test_support.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

using test::callAndWait;
using test::projectText;

class CommandBridgeTest : public ::testing::Test {
 protected:
  // Declared before the bridge, so the folder exists when its path is passed on and is removed
  // after the bridge has gone.
  QTemporaryDir tmp;
  CommandBridge bridge{tmp.path()};
};

// The cases pin the exact messages for an unknown command, arguments that are not an object, and
// missing or badly typed values. A null id is valid for doc_save but refused by doc_load, which
// needs an existing document.
TEST_F(CommandBridgeTest, RefusesBadCallsBeforeAnythingRuns) {
  const std::string doc = projectText(R"("name":"Refusé")");
  const struct {
    const char* command;
    Json args;
    const char* error;
  } cases[] = {
      {"doc_rename", Json::object(), "commande inconnue « doc_rename »"},
      {"doc_list", Json::array(),
       "arguments invalides pour la commande « doc_list » : un objet JSON est attendu"},
      {"doc_list", Json::object(), "argument « kind » manquant pour la commande « doc_list »"},
      {"doc_list",
       {{"kind", "projet"}},
       "argument « kind » invalide pour la commande « doc_list » : « project » ou « model » attendu"},
      {"doc_list",
       {{"kind", 1}},
       "argument « kind » invalide pour la commande « doc_list » : « project » ou « model » attendu"},
      {"doc_save",
       {{"kind", "project"}, {"json", doc}},
       "argument « id » manquant pour la commande « doc_save »"},
      {"doc_save",
       {{"kind", "project"}, {"id", 5}, {"json", doc}},
       "argument « id » invalide pour la commande « doc_save » : texte ou null attendu"},
      {"doc_save",
       {{"kind", "project"}, {"id", nullptr}},
       "argument « json » manquant pour la commande « doc_save »"},
      {"doc_save",
       {{"kind", "project"}, {"id", nullptr}, {"json", Json::parse(doc)}},
       "argument « json » invalide pour la commande « doc_save » : texte attendu"},
      {"doc_load",
       {{"kind", "model"}, {"id", nullptr}},
       "argument « id » invalide pour la commande « doc_load » : texte attendu"},
      {"doc_delete", {{"kind", "model"}}, "argument « id » manquant pour la commande « doc_delete »"},
      {"export_file", {{"name", "a.txt"}}, "argument « content » manquant pour la commande « export_file »"},
      {"export_file",
       {{"name", true}, {"content", "x"}},
       "argument « name » invalide pour la commande « export_file » : texte attendu"},
  };
  for (const auto& c : cases) {
    const CommandOutcome outcome = callAndWait(bridge, c.command, c.args);
    EXPECT_FALSE(outcome.ok) << c.command;
    EXPECT_EQ(outcome.error, QString::fromUtf8(c.error));
  }
  EXPECT_TRUE(test::folderNames(tmp.path()).isEmpty());  // nothing ran: no folder, no file
}

TEST_F(CommandBridgeTest, CommandsAnswerLaterOnTheGuiThread) {
  // doc_rename is not a known command: a refusal must be as late, and on the same thread, as a
  // normal answer.
  const QString commands[] = {"data_location", "doc_list", "doc_rename"};
  for (const QString& command : commands) {
    bool answered = false;
    QThread* answeredOn = nullptr;
    QEventLoop loop;
    bridge.call(command, {{"kind", "model"}}, &loop, [&](CommandOutcome) {
      answered = true;
      answeredOn = QThread::currentThread();
      loop.quit();
    });
    // Lets the workers finish while this thread handles no events. An answer called straight from
    // a worker would already have set the flag, and the next check would catch it.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_FALSE(answered) << command.toStdString();  // never inside call(), only from the event loop
    QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(answered) << command.toStdString();
    EXPECT_EQ(answeredOn, QCoreApplication::instance()->thread());
  }
}

TEST_F(CommandBridgeTest, DocumentRoundTripThroughTheBridge) {
  const std::string doc = projectText(R"("name":"Ventes Annecy 2024","runs":[])");
  const CommandOutcome saved =
      callAndWait(bridge, "doc_save", {{"kind", "project"}, {"id", nullptr}, {"json", doc}});
  ASSERT_TRUE(saved.ok) << saved.error.toStdString();
  // The id comes from the name: lower case, with hyphens for spaces.
  EXPECT_EQ(saved.result, "ventes-annecy-2024");

  const CommandOutcome listed = callAndWait(bridge, "doc_list", {{"kind", "project"}});
  ASSERT_TRUE(listed.ok);
  ASSERT_EQ(listed.result.size(), 1u);
  // The list gives the number of runs, 0 for the empty array in the document.
  EXPECT_EQ(listed.result[0]["runs"], 0);

  const CommandOutcome loaded =
      callAndWait(bridge, "doc_load", {{"kind", "project"}, {"id", "ventes-annecy-2024"}});
  // Loading returns the saved text itself, not parsed JSON, so it must equal the original
  // character for character.
  EXPECT_EQ(loaded.result, doc);
  const CommandOutcome deleted =
      callAndWait(bridge, "doc_delete", {{"kind", "project"}, {"id", "ventes-annecy-2024"}});
  EXPECT_TRUE(deleted.ok);
  EXPECT_TRUE(deleted.result.is_null());
  // Deleting a second time is an error, not a silent success.
  const CommandOutcome again =
      callAndWait(bridge, "doc_delete", {{"kind", "project"}, {"id", "ventes-annecy-2024"}});
  EXPECT_FALSE(again.ok);
  EXPECT_TRUE(again.error.endsWith(" : fichier introuvable")) << again.error.toStdString();

  // The document says it is a project while the call says model; the format inside the text
  // decides, and the save is refused.
  const CommandOutcome wrongKind =
      callAndWait(bridge, "doc_save", {{"kind", "model"}, {"id", "x"}, {"json", doc}});
  EXPECT_EQ(wrongKind.error, "ce document n'est pas un modèle Kelvora");

  const CommandOutcome location = callAndWait(bridge, "data_location", nullptr);
  EXPECT_EQ(location.result, QDir::toNativeSeparators(tmp.path()).toStdString());
  const CommandOutcome exported = callAndWait(bridge, "export_file", {{"name", "Notes"}, {"content", "é"}});
  // The exported name "Notes" becomes notes.txt in the exports folder.
  EXPECT_EQ(exported.result, QDir(tmp.path()).filePath("exports/notes.txt").toStdString());
}

// The four saves are asked before any answer can be handled, so they compete for one name. Each
// must see the ids taken by those before it, and the answers must come in the order of the calls.
TEST_F(CommandBridgeTest, SavesOfOneNameAskedTogetherGetDistinctIds) {
  const std::string doc = projectText(R"("name":"Même nom")");
  QStringList ids;
  QEventLoop loop;
  for (int i = 0; i < 4; ++i) {
    bridge.call("doc_save", {{"kind", "project"}, {"id", nullptr}, {"json", doc}}, &loop,
                [&](CommandOutcome o) {
                  // An error text is added in place of the id, so four answers still end the loop
                  // and the comparison below shows what failed.
                  ids << (o.ok ? QString::fromStdString(o.result.get<std::string>()) : o.error);
                  if (ids.size() == 4) loop.quit();
                });
  }
  QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_EQ(ids, (QStringList{"meme-nom", "meme-nom-2", "meme-nom-3", "meme-nom-4"}));
}

// The context stands for the caller: once it is deleted, no callback may run, even for work
// already asked.
TEST_F(CommandBridgeTest, NoAnswerOnceTheContextIsGone) {
  bool answered = false;
  auto* context = new QObject;
  bridge.call("doc_list", {{"kind", "project"}}, context, [&](CommandOutcome) { answered = true; });
  bridge.call("data_location", nullptr, context, [&](CommandOutcome) { answered = true; });
  // A save still happens when its caller has gone; only the answer is dropped.
  bridge.call("doc_save", {{"kind", "project"}, {"id", "garde"}, {"json", projectText()}}, context,
              [&](CommandOutcome) { answered = true; });
  // Deleted before this thread handles events again, so none of the three answers can have been
  // delivered yet.
  delete context;
  // Alternates between letting workers finish and handling events, since a save may need both to
  // get through. It stops when the file appears, or after 50 passes.
  for (int i = 0; i < 50 && !test::exists(QDir(tmp.path()).filePath("projets/garde.kelvora")); ++i) {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }
  // A last pass gives an answer posted after the save the chance to arrive, so the check that
  // follows means something.
  QCoreApplication::processEvents();
  EXPECT_FALSE(answered);
  EXPECT_TRUE(test::exists(QDir(tmp.path()).filePath("projets/garde.kelvora")));
}

}  // namespace
}  // namespace kelvora
