// Loading a guided example and opening a library file: what the workspace holds afterwards,
// what the learner is shown, and the failures of each.
#include "interface/shell/workspace/example_actions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "interface/encoding/sandbox_client.h"
#include "interface/guide/example_catalogue.h"
#include "interface/shell/workspace/encoding_actions.h"
#include "interface/shell/workspace/project_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_derived.h"
#include "interface/shell/workspace/workspace_writer.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

// The path is fixed at compile time: the macro has to expand to a string literal, because it is
// joined to the program name by literal concatenation.
const QString kWorker = QStringLiteral(KELVORA_BIN_DIR "/kelvora-sandbox");

// Hands back a reference to the entry that findExample points at, not a copy. Tests that change a
// field therefore first copy the entry into a local ExampleEntry.
const ExampleEntry& example(const char* id) {
  const ExampleEntry* entry = findExample(QString::fromLatin1(id));
  EXPECT_TRUE(entry) << id;
  return *entry;
}

// Starts the encoding and pumps this thread's event loop until its future finishes or 60 seconds
// have passed, so that work delivered through events can proceed while the test waits. Returns
// true only if the encoding finished in time and reported success.
bool encode(Workspace& workspace, SandboxClient& sandbox) {
  QFuture<bool> done = applyEncoding(workspace, &sandbox);
  QElapsedTimer clock;
  clock.start();
  while (!done.isFinished() && clock.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // isFinished() has to be tested first: result() on an unfinished future blocks, so after a
  // timeout the test would hang instead of failing.
  return done.isFinished() && done.result();
}

// Everything loading left in the workspace that the preset decides.
void expectPreset(const Workspace& workspace, const ExampleEntry& entry) {
  EXPECT_EQ(workspace.project().name, entry.title);
  EXPECT_EQ(workspace.project().guide, entry.id);
  EXPECT_FALSE(workspace.project().id);
  EXPECT_FALSE(workspace.project().dirty);
  // An ASSERT in a helper leaves only the helper, and the calling test goes on. Here it guards the
  // dereference of the dataset below.
  ASSERT_TRUE(workspace.dataset());
  EXPECT_EQ(workspace.dataset()->name, entry.file);
  EXPECT_EQ(workspace.encoding(), entry.encoding);
  EXPECT_EQ(workspace.split(), entry.split);
  EXPECT_EQ(workspace.transforms(), entry.transforms);
  EXPECT_EQ(workspace.model(), entry.model);
  EXPECT_EQ(workspace.training(), entry.training);
  // Loading installs the encoding plan but does not run it, which is why tests that need encoded
  // rows call encode() afterwards.
  EXPECT_FALSE(workspace.encode().result);
}

// Runs the same sequence for two presets that open on different views, so a first view that
// ignored the preset would fail one of the two cases.
TEST(ExampleActions, LoadingReplacesUnsavedWorkByThePresetOnTheFirstStep) {
  struct Case {
    const char* id;
    ViewId firstView;
  };
  for (const Case c : {Case{"fruits", ViewId::donnees}, Case{"chiffres-latents", ViewId::architecture}}) {
    SCOPED_TRACE(c.id);
    Workspace workspace;
    UiState ui;
    // Unsaved work of another project, a guide elsewhere: replaced without a question.
    openLibraryFile(workspace, ui, QStringLiteral("avis.txt"));
    // 99 stands for the learner's own edit; expectPreset later compares the whole split with the
    // preset's, so a seed that survived loading would be caught.
    workspace.edit(WorkspaceChange::Split, [&] { writable(workspace).split().seed = 99; });
    // Step, guide panel and view are all set away from the values expected after loading. Without
    // this the checks below could pass on state that loading never touched.
    ui.setGuideStep(3);
    ui.setGuideOpen(false);
    ui.setView(ViewId::experiences);

    loadExample(workspace, ui, example(c.id));
    expectPreset(workspace, example(c.id));
    EXPECT_EQ(ui.view(), c.firstView);
    EXPECT_EQ(ui.guideStep(), 0);
    EXPECT_TRUE(ui.guideOpen());
    EXPECT_TRUE(ui.toasts().isEmpty());
    EXPECT_TRUE(workspace.importError().isEmpty());
  }
}

TEST(ExampleActions, EditingTheLoadedPresetLeavesTheCatalogueAlone) {
  Workspace workspace;
  UiState ui;
  const ExampleEntry& entry = example("chiffres-latents");
  // A full copy taken before loading. The entry itself is then compared with it, which would
  // reveal edits that reached the catalogue through data shared with the workspace.
  const ExampleEntry before = entry;
  loadExample(workspace, ui, entry);
  workspace.edit(WorkspaceChange::Model, [&] { writable(workspace).model()->layers[0].units = 5; });
  workspace.edit(WorkspaceChange::Encoding, [&] { writable(workspace).encoding().fields.pop_back(); });
  EXPECT_EQ(entry, before);
  EXPECT_TRUE(workspace.project().dirty);
}

TEST(ExampleActions, AMissingFileLeavesANewEmptyProjectAndSaysWhich) {
  Workspace workspace;
  UiState ui;
  ui.setView(ViewId::accueil);
  // Data are installed first, so the missing dataset checked below proves that the failed load
  // cleared the old project rather than that nothing was ever there.
  openLibraryFile(workspace, ui, QStringLiteral("fruits.csv"));
  // A local copy of the preset, so pointing it at a file that does not exist leaves the catalogue
  // entry as it was for the other tests.
  ExampleEntry entry = example("fruits");
  entry.file = QStringLiteral("reels/absent.csv");
  loadExample(workspace, ui, entry);
  EXPECT_FALSE(workspace.dataset());
  EXPECT_EQ(workspace.project().name, QStringLiteral("Nouveau projet"));
  EXPECT_FALSE(workspace.project().guide);
  ASSERT_EQ(ui.toasts().size(), 1);
  EXPECT_EQ(ui.toasts()[0].kind, ToastKind::error);
  EXPECT_EQ(ui.toasts()[0].text, QStringLiteral("Exemple « reels/absent.csv » introuvable (404)."));
}

// Differs from a missing file in what remains: the name and guide of the example stay and only the
// data are absent, whereas a missing file falls back to an unnamed project without a guide. The
// parse error appears both in importError and as a toast.
TEST(ExampleActions, AFileThatDoesNotParseLeavesTheExampleWithoutData) {
  Workspace workspace;
  UiState ui;
  ExampleEntry entry = example("fruits");
  entry.file = QStringLiteral("pieges/entete-seul.csv");
  loadExample(workspace, ui, entry);
  EXPECT_FALSE(workspace.dataset());
  EXPECT_EQ(workspace.project().name, entry.title);
  EXPECT_EQ(workspace.project().guide, entry.id);
  EXPECT_EQ(workspace.importError(), QStringLiteral("Aucune ligne de données après l’en-tête."));
  ASSERT_EQ(ui.toasts().size(), 1);
  EXPECT_EQ(ui.toasts()[0].kind, ToastKind::error);
  EXPECT_EQ(ui.toasts()[0].text, workspace.importError());
}

TEST(ExampleActions, SavingALoadedExampleStoresItsGuide) {
  Workspace workspace;
  UiState ui;
  loadExample(workspace, ui, example("fruits"));
  // Builds the document straight from the workspace, so the guide has to be held in the project
  // state; no file is written or read back here.
  const ProjectDocument document = buildProjectDocument(workspace);
  EXPECT_EQ(document.guide, QStringLiteral("fruits"));
  EXPECT_EQ(document.name, QStringLiteral("Reconnaître un fruit"));
  EXPECT_EQ(document.dataset.name, QStringLiteral("fruits.csv"));
}

TEST(ExampleActions, PenguinsWithoutBeakAreDroppedByTheirTransformTheOthersCompleted) {
  Workspace workspace;
  UiState ui;
  SandboxClient sandbox(kWorker);
  loadExample(workspace, ui, example("manchots"));
  ASSERT_TRUE(encode(workspace, sandbox)) << workspace.encode().error.toStdString();
  const EncodeReport& report = workspace.encode().result->report;
  // The report groups dropped rows by reason, so its size is the number of reasons and not of
  // rows: one entry whose count is 2.
  ASSERT_EQ(report.dropped.size(), 1u);
  EXPECT_EQ(report.dropped[0].count, 2);
  EXPECT_TRUE(report.dropped[0].reason.contains(QStringLiteral("mesure du bec manquante")))
      << report.dropped[0].reason.toStdString();
  // Rows with other gaps must still be among the 342; a plan that dropped them too would give a
  // smaller count and a further reason in the report.
  EXPECT_EQ(currentEncodedData(workspace)->count, 342);
}

TEST(ExampleActions, AnEncodedExampleGetsItsFixedNetworkBackOrAProposedOne) {
  Workspace workspace;
  UiState ui;
  SandboxClient sandbox(kWorker);
  // A fixed network that the learner removed comes back as the preset has it.
  loadExample(workspace, ui, example("glyphes"));
  // Removes the network before encoding, so the model compared below can only have been put back
  // by applyEncoding.
  workspace.edit(WorkspaceChange::Model, [&] { writable(workspace).model().reset(); });
  ASSERT_TRUE(encode(workspace, sandbox));
  EXPECT_EQ(workspace.model(), example("glyphes").model);
  // Without a fixed network, the proposal fits the data.
  loadExample(workspace, ui, example("logements"));
  // Confirms that this preset brings no network and that the one from the previous example is
  // gone. Otherwise the model found after encoding might not be a proposal.
  ASSERT_FALSE(workspace.model());
  ASSERT_TRUE(encode(workspace, sandbox));
  ASSERT_TRUE(workspace.model());
  EXPECT_EQ(workspace.model()->inputSize, currentEncodedData(workspace)->inputSize);
}

// Each case starts from a loaded example, so its name, guide and network must disappear even when
// the new file is refused.
TEST(ExampleActions, ALibraryFileOpensAsPlainDataOrExplainsItsRefusal) {
  struct Case {
    const char* path;
    const char* name;
    bool data;
    const char* error;
  };
  const Case cases[] = {
      {"pieges/colonnes-decalees.csv", "colonnes-decalees", true, ""},
      {"reels/manchots.csv", "manchots", true, ""},
      {"pieges/entete-seul.csv", "entete-seul", false, "Aucune ligne de données après l’en-tête."},
      {"pieges/absent.csv", "absent", false, "Exemple « pieges/absent.csv » introuvable (404)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Workspace workspace;
    UiState ui;
    loadExample(workspace, ui, example("fruits"));
    openLibraryFile(workspace, ui, QString::fromUtf8(c.path));
    EXPECT_EQ(workspace.project().name, QString::fromUtf8(c.name));
    EXPECT_FALSE(workspace.project().guide);
    EXPECT_FALSE(workspace.project().dirty);
    EXPECT_EQ(ui.view(), ViewId::donnees);
    // Unlike loadExample, a refusal here raises no toast: the text is found in importError alone,
    // for the missing file as well as for the one without rows.
    EXPECT_TRUE(ui.toasts().isEmpty());
    EXPECT_EQ(workspace.importError(), QString::fromUtf8(c.error));
    // A refused file must leave no table at all, not the one of the example loaded just before.
    EXPECT_EQ(bool(workspace.table()), c.data);
    EXPECT_FALSE(workspace.model());
    if (c.data) {
      // Named without its folder, with a plan proposed from its columns.
      EXPECT_EQ(workspace.dataset()->name, QString::fromUtf8(c.path).section(u'/', -1));
      // The proposed plan has one field for each column of the table, so none is left out before
      // the learner has chosen.
      EXPECT_EQ(workspace.encoding().fields.size(), size_t(workspace.table()->columnCount()));
    }
  }
}

}  // namespace
}  // namespace kelvora
