/*
 * Exercises the project document writer and reader against each other, then the JSON parser and
 * the timestamp text alone. The usual path is to write a sample project to text, parse it to a
 * tree where a member has to be damaged, serialise the tree again and read the result. Round trips
 * compare the written bytes as well as chosen members. Refusals compare the whole message shown to
 * the user, so a reworded message fails here just as a relaxed rule does. The tests share no
 * changing state: each project, tree or text is built afresh.
 */
#include "interface/documents/project_document.h"

#include <gtest/gtest.h>

#include "engine/diagnostics.h"
#include "interface/documents/document_json.h"
#include "interface/shell/core/errors.h"
#include "project_document_fixtures.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

using namespace kelvora::testing;

// Only DocumentFormatError is caught, so any other exception leaves the helper and fails the test
// that called it. The value "accepted" is none of the expected messages, hence a document that is
// read when it should be refused shows up as a plain mismatch.
std::string refusal(std::string_view text) {
  try {
    readProjectDocument(text);
  } catch (const DocumentFormatError& e) {
    return e.message().toStdString();
  }
  return "accepted";
}

// The sample document as a tree, to be damaged by each case.
Json sampleJson() { return *parseDocumentJson(writeProjectDocument(sampleProject())); }

TEST(ProjectDocument, WrittenReadAndWrittenAgainGivesTheSameBytes) {
  const std::string first = writeProjectDocument(sampleProject());
  const ProjectDocument read = readProjectDocument(first);
  // Equal bytes cover all that is written at once, but a member the writer left out would be
  // absent from both texts. The checks that follow therefore look at the values themselves.
  EXPECT_EQ(writeProjectDocument(read), first);
  EXPECT_EQ(read.name, QStringLiteral("Manchots « essai » 2"));
  EXPECT_EQ(read.transforms.size(), 2u);
  EXPECT_EQ(read.transforms[0], doubling());
  EXPECT_EQ(read.encoding, vectorPlan());
  EXPECT_EQ(read.model, smallModel(4));
  // Stops the test here if a run is lost, since the next lines index the second one.
  ASSERT_EQ(read.runs.size(), 2u);
  EXPECT_EQ(read.runs[1].weights, sampleProject().runs[1].weights);
  EXPECT_EQ(read.runs[0].check.indices, (std::vector<int>{0, 3, 5}));
  // A missing validation loss has to stay empty rather than turn into a number such as 0.
  EXPECT_FALSE(read.runs[0].epochs[0].valLoss.has_value());
}

// A dropout layer and early stopping are written only where used, so a document without
// them keeps its text, and they read back as written.
TEST(ProjectDocument, DropoutLayersAndPatienceComeBackAsWritten) {
  ProjectDocument project = sampleProject();
  const std::string before = writeProjectDocument(project);
  // These searches run over the whole text, embedded data and names included, so the sample must
  // not contain either word anywhere. The search is case-sensitive: "learningRate" does not count
  // as "rate".
  EXPECT_EQ(before.find("patience"), std::string::npos);
  EXPECT_EQ(before.find("rate"), std::string::npos);
  project.model->layers.insert(project.model->layers.begin() + 1, dropoutLayer(0.3, "abandon"));
  project.training.patience = 4;
  // Layers are written in two places, the project's current model and the model kept by a run.
  // Giving both the dropout layer makes the checks below cover both.
  project.runs[0].model = *project.model;
  const std::string text = writeProjectDocument(project);
  // The literal fixes the order of the members (kind, id, rate) and the number text 0.3 as well as
  // their presence.
  EXPECT_NE(text.find(R"({"kind":"dropout","id":"abandon","rate":0.3})"), std::string::npos);
  EXPECT_NE(text.find(R"("patience":4)"), std::string::npos);
  const ProjectDocument read = readProjectDocument(text);
  EXPECT_EQ(read.model, project.model);
  EXPECT_EQ(read.runs[0].model, project.model);
  EXPECT_EQ(read.training.patience, 4);
  // The text written before the change has no patience member, and its absence reads as 0.
  EXPECT_EQ(readProjectDocument(before).training.patience, 0);
}

TEST(ProjectDocument, ALargeDataTextComesBackCharacterForCharacter) {
  // Past the sizes where the text is read, decoded and written in large buffers; a leading
  // byte-order mark, accents, a pair of surrogates, quotes and control characters kept.
  QString text = QString(QChar(0xFEFF)) + QStringLiteral("nom,avis\n");
  // The four bytes are the UTF-8 form of U+1F600, which a QString holds as two units, D83D and
  // DE00. Repeated over millions of characters, the pair and the escaped characters fall at many
  // different offsets, so a split at a buffer's edge would show.
  const QString row =
      QStringLiteral("« é »,\"dit \\ \t\u0001\" ") + QString::fromUtf8("\xF0\x9F\x98\x80") + u'\n';
  while (text.size() < 12'000'000) text += row;
  ProjectDocument project = sampleProject();
  project.dataset = makeDatasetRecord(text, QStringLiteral("avis.csv"), QStringLiteral("csv"));
  std::string written = writeProjectDocument(project);
  // Taken before the move below, after which the content of written can no longer be relied on for
  // the last comparison.
  const std::string copy = written;
  const ProjectDocument read = readProjectDocument(std::move(written));
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts on a failure, some twelve
  // million characters each.
  EXPECT_TRUE(read.dataset.content == text);
  EXPECT_EQ(read.dataset.sha256, project.dataset.sha256);
  EXPECT_TRUE(writeProjectDocument(read) == copy);
}

TEST(ProjectDocument, ACompactDataTextIsWrittenAsItsUtf16FormIs) {
  // Quotes, a backslash, control characters, accents, typographic signs and non-breaking
  // spaces: the escapes and the UTF-8 bytes of the document do not depend on how the text is held.
  QString text = QStringLiteral("nom,avis\n");
  // Mixes characters up to U+00FF (é, ÿ, «) with others above it (’, €, œ, …), and adds two
  // control characters that JSON only allows in escaped form.
  const QString row = QStringLiteral("« é ÿ ’ € œ » …,\"dit \\ \t\u0001\u001f\" \u00A0\r\n");
  while (text.size() < 200'000) text += row;
  const DataText compact = DataText::compacted(text);
  // Without this the comparison below would say nothing about the compact form, for the text might
  // be held in the ordinary way.
  ASSERT_TRUE(compact.isCompact());
  ProjectDocument a = sampleProject(), b = sampleProject();
  a.dataset = makeDatasetRecord(text, QStringLiteral("avis.csv"), QStringLiteral("csv"));
  b.dataset = makeDatasetRecord(compact, QStringLiteral("avis.csv"), QStringLiteral("csv"));
  const std::string written = writeProjectDocument(b);
  EXPECT_TRUE(written == writeProjectDocument(a));
  const ProjectDocument read = readProjectDocument(std::string(written));
  // Both forms give the same document text, so nothing in it tells how the data was held. The
  // reader has to arrive at the compact form from the content alone.
  EXPECT_TRUE(read.dataset.content.isCompact());
  EXPECT_TRUE(read.dataset.content.toString() == text);
}

TEST(ProjectDocument, CompactWithMembersInOrderAndNullForNonFiniteNumbers) {
  const std::string text = writeProjectDocument(sampleProject());
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test: it fixes the first members, their order and the null written for an empty guide.
  EXPECT_EQ(text.rfind(R"({"format":"kelvora-project","version":1,"appVersion":"0.1.0",)"
                       R"("savedAt":"2024-05-02T08:09:10.123Z","name":"Manchots « essai » 2","guide":null,)"
                       R"("dataset":{"name":"manchots.json","format":"json","sha256":")",
                       0),
            0u);
  // No white space between tokens (texts aside).
  bool inText = false;
  // A small scanner: inText flips at each quote that opens or closes a string. Inside a string a
  // backslash skips the next character, so in "a\" b" the middle quote does not end the string and
  // the space is not taken for one between tokens. The index is printed on failure to find the
  // place.
  for (size_t i = 0; i < text.size(); ++i) {
    if (inText && text[i] == '\\')
      ++i;
    else if (text[i] == '"')
      inText = !inText;
    else if (!inText)
      ASSERT_EQ(std::string(" \n\r\t").find(text[i]), std::string::npos) << i;
  }
  EXPECT_NE(text.find(R"("split":{"seed":7,"train":0.6,"validation":0.2,"test":0.2,"stratify":true,)"
                      R"("groupDuplicates":true},"encoding":{"task":"classification","fields":[)"),
            std::string::npos);
  // The expected text runs from the training settings into the list of runs, so it also shows that
  // seed is the last setting written here and that no member stands between the two.
  EXPECT_NE(text.find(R"("training":{"optimizer":"sgd","learningRate":0.05,"momentum":0.9,"weightDecay":0,)"
                      R"("batchSize":16,"epochs":5,"seed":42},"runs":[{"id":"essai-1","name":"Essai 1",)"),
            std::string::npos);
  // Numbers in their shortest form; NaN and the infinities as null.
  EXPECT_NE(text.find(R"("lossCurve":[{"step":0,"epoch":0,"loss":1e-9},{"step":1,"epoch":0,"loss":42},)"
                      R"({"step":2,"epoch":1,"loss":null}])"),
            std::string::npos);
  EXPECT_NE(text.find(R"("epochs":[{"epoch":0,"trainLoss":null,"valLoss":null,"valMetric":null,)"),
            std::string::npos);
  EXPECT_NE(text.find(R"("test":{"kind":"classification","count":8,"loss":null,"accuracy":0.875,)"),
            std::string::npos);
  // The closing brackets end the sizes, the run, the list and the document in turn, which makes
  // the runs the last member.
  EXPECT_NE(text.find(R"("completed":false,"splitSizes":{"train":24,"validation":4,"test":4}}]})"),
            std::string::npos);
}

// A document the reader refuses, and the message it gives.
struct Refusal {
  // Names the case in the failure output; the reader does not see it.
  const char* rule;
  std::string text;
  const char* message;
};

// The sample document with one edit of its tree.
template <typename Edit>
std::string edited(Edit edit) {
  // Built anew for each case, so one edit cannot leak into the next and a refusal has a single
  // cause.
  Json j = sampleJson();
  edit(j);
  return writeJson(j);
}

// Not a document, not a project, too recent, or a member missing or of the wrong type.
std::vector<Refusal> structureRefusals() {
  const std::string good = writeProjectDocument(sampleProject());
  // The outer object is one level and the 128 lists make 129, one past the limit. The format
  // member is correct, so the refusal can only come from the JSON stage and not from the check of
  // what the document is.
  std::string deep = R"({"format":"kelvora-project","x":)";
  for (int i = 0; i < 128; ++i) deep += "[";
  for (int i = 0; i < 128; ++i) deep += "]";
  deep += "}";
  std::string changed = good;
  // Same length and still valid JSON, so only the fingerprint can reveal the change. This needs
  // the first "Gentoo" of the text to lie in the embedded data; if the word vanished from the
  // sample, find would give npos and replace would throw.
  changed.replace(changed.find("Gentoo"), 6, "Gentoa");
  // The cases go from text that is not JSON to single members. The version is shown as it was read
  // (2, 2.5, or the text "3"), a wrong type is refused without conversion, as with the seed "7",
  // and a fault inside a run is reported under that run's name.
  return {
      {"not JSON", "{\"format\":", "Ce fichier n’est pas un projet Kelvora (JSON illisible)."},
      {"byte-order mark", "\xEF\xBB\xBF" + good, "Ce fichier n’est pas un projet Kelvora (JSON illisible)."},
      {"trailing text", good + "x", "Ce fichier n’est pas un projet Kelvora (JSON illisible)."},
      {"129 levels", deep, "Ce fichier n’est pas un projet Kelvora (JSON illisible)."},
      {"a list", "[]", "Fichier incomplet ou invalide : ce n’est pas un projet Kelvora."},
      {"a model", edited([](Json& j) { j["format"] = "kelvora-model"; }),
       "Fichier incomplet ou invalide : ce n’est pas un projet Kelvora."},
      {"version 2", edited([](Json& j) { j["version"] = 2; }),
       "Projet enregistré par une version plus récente (format 2)."},
      {"version 2.5", edited([](Json& j) { j["version"] = 2.5; }),
       "Projet enregistré par une version plus récente (format 2.5)."},
      {"version as text", edited([](Json& j) { j["version"] = "3"; }),
       "Projet enregistré par une version plus récente (format 3)."},
      {"no name", edited([](Json& j) { j.erase("name"); }), "Fichier incomplet ou invalide : nom."},
      {"name a number", edited([](Json& j) { j["name"] = 3; }), "Fichier incomplet ou invalide : nom."},
      {"no content", edited([](Json& j) { j["dataset"].erase("content"); }),
       "Fichier incomplet ou invalide : données."},
      {"fields an object", edited([](Json& j) { j["encoding"]["fields"] = Json::object(); }),
       "Fichier incomplet ou invalide : encodage."},
      {"seed a text", edited([](Json& j) { j["split"]["seed"] = "7"; }),
       "Fichier incomplet ou invalide : séparation."},
      {"runs null", edited([](Json& j) { j["runs"] = nullptr; }),
       "Fichier incomplet ou invalide : expériences."},
      {"no transforms", edited([](Json& j) { j.erase("transforms"); }),
       "Fichier incomplet ou invalide : transformations."},
      {"one character changed", changed,
       "Les données embarquées ne correspondent pas à leur empreinte : fichier modifié ou corrompu."},
      {"no fingerprint", edited([](Json& j) { j["dataset"].erase("sha256"); }),
       "Les données embarquées ne correspondent pas à leur empreinte : fichier modifié ou corrompu."},
      {"run without weights", edited([](Json& j) { j["runs"][1].erase("weights"); }),
       "Fichier incomplet ou invalide : expérience « Essai 2 »."},
      {"run without layers", edited([](Json& j) { j["runs"][0]["model"]["layers"] = nullptr; }),
       "Fichier incomplet ou invalide : expérience « Essai 1 »."},
  };
}

// A kind that is none of the known ones, or a setting out of its bounds.
std::vector<Refusal> valueRefusals() {
  // A value that is refused is quoted in the message: 1e9 appears as 1000000000, and a null number
  // of epochs as NaN. Neither is clamped or replaced by a default. The cases inside runs show that
  // a run's own settings and plan are held to the same rules as the project's.
  return {
      // A kind that names none is never read as another one.
      {"unknown optimizer", edited([](Json& j) { j["training"]["optimizer"] = "rmsprop"; }),
       "Optimiseur inconnu : « rmsprop »."},
      {"optimizer a number", edited([](Json& j) { j["training"]["optimizer"] = 1; }),
       "Optimiseur inconnu : « 1 »."},
      {"run optimizer in capitals", edited([](Json& j) { j["runs"][1]["training"]["optimizer"] = "SGD"; }),
       "Optimiseur inconnu : « SGD »."},
      // The training settings panel's bounds.
      {"epochs 1e9", edited([](Json& j) { j["training"]["epochs"] = 1e9; }),
       "Époques : il faut un nombre entier entre 1 et 5000 (valeur lue : 1000000000)."},
      {"epochs null", edited([](Json& j) { j["training"]["epochs"] = nullptr; }),
       "Époques : il faut un nombre entier entre 1 et 5000 (valeur lue : NaN)."},
      {"run batch size 0", edited([](Json& j) { j["runs"][1]["training"]["batchSize"] = 0; }),
       "Taille de lot : il faut un nombre entier entre 1 et 4096 (valeur lue : 0)."},
      {"unknown plan task", edited([](Json& j) { j["encoding"]["task"] = "clustering"; }),
       "Tâche inconnue : « clustering »."},
      {"unknown step type",
       edited([](Json& j) { j["encoding"]["fields"][1]["steps"][1]["type"] = "zscore"; }),
       "Type d’étape inconnu : « zscore »."},
      {"unknown run task", edited([](Json& j) { j["runs"][0]["task"] = "ranking"; }),
       "Tâche inconnue : « ranking »."},
      {"unknown role in a run's plan",
       edited([](Json& j) { j["runs"][1]["encoding"]["fields"][0]["role"] = "key"; }),
       "Rôle inconnu : « key »."},
      {"unknown metrics kind", edited([](Json& j) { j["runs"][0]["test"]["kind"] = "classif"; }),
       "Tâche inconnue : « classif »."},
      // Another dropout rate would be another experiment.
      {"dropout rate too high", edited([](Json& j) {
         // Inserted after the first layer, so the message, which counts from one, speaks of layer
         // 2. The rate 1.5 is shown with a decimal comma.
         j["model"]["layers"].insert(j["model"]["layers"].begin() + 1,
                                     Json{{"kind", "dropout"}, {"rate", 1.5}});
       }),
       "Couche 2 : taux de dropout 1,5 : il faut un taux entre 0 et 0,9."},
      {"run dropout without rate", edited([](Json& j) {
         // Placed in front, hence layer 1. A missing rate is refused rather than filled in.
         j["runs"][0]["model"]["layers"].insert(j["runs"][0]["model"]["layers"].begin(),
                                                Json{{"kind", "dropout"}});
       }),
       "Couche 1 : taux de dropout manquant : il faut un taux entre 0 et 0,9."},
  };
}

TEST(ProjectDocument, EveryRefusalHasItsMessage) {
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, so one pass lists all
  // the messages that differ.
  for (const auto& cases : {structureRefusals(), valueRefusals()})
    for (const auto& c : cases) EXPECT_EQ(refusal(c.text), c.message) << c.rule;
}

// Outside the training settings an absent member gets no plausible substitute: a missing share
// becomes NaN and a missing flag false, although the sample has it true. An absent optimizer
// becomes adam even though the sample says sgd. A null model is accepted as no model, unlike null
// runs, which are refused.
TEST(ProjectDocument, MembersAreTakenAsTheyComeWithoutDefaultsButTraining) {
  Json j = sampleJson();
  j.erase("version");
  j["split"].erase("stratify");
  j["split"].erase("test");
  j["training"].erase("seed");
  j["training"].erase("optimizer");
  j["model"] = nullptr;
  const ProjectDocument d = readProjectDocument(writeJson(j));
  EXPECT_EQ(d.version, 1);
  EXPECT_FALSE(d.split.stratify);
  EXPECT_TRUE(d.split.groupDuplicates);
  EXPECT_TRUE(std::isnan(d.split.test));
  EXPECT_EQ(d.training.seed, 42);
  EXPECT_EQ(d.training.optimizer, OptimizerKind::adam);
  // Defaults fill only what is absent; the settings still present keep the document's values.
  EXPECT_EQ(d.training.learningRate, 0.05);
  EXPECT_FALSE(d.model.has_value());
}

TEST(ProjectDocument, AnAbsentKindTakesItsDefaultOrThePlans) {
  Json j = sampleJson();
  j["runs"][0].erase("task");
  // Changing the plan of this run to regression tells the two sources apart: the task found below
  // must come from the run's own plan and not from a fixed default.
  j["runs"][1]["encoding"]["task"] = "regression";
  j["runs"][1].erase("task");
  j["runs"][0]["training"]["optimizer"] = "sgd";
  j["runs"][1]["training"].erase("optimizer");
  j["runs"][0]["test"].erase("kind");
  const ProjectDocument d = readProjectDocument(writeJson(j));
  EXPECT_EQ(d.runs[0].task, Task::classification);
  EXPECT_EQ(d.runs[1].task, Task::regression);
  EXPECT_EQ(d.runs[0].training.optimizer, OptimizerKind::sgd);
  EXPECT_EQ(d.runs[1].training.optimizer, OptimizerKind::adam);
  // Metrics without a kind are dropped as a whole, and the run is still read. An unknown kind, by
  // contrast, refuses the document.
  EXPECT_FALSE(d.runs[0].test.has_value());
  ASSERT_TRUE(d.runs[0].validation.has_value());
  // The kind belongs to the metrics themselves: this run's task is classification, yet its
  // validation metrics stay regression ones.
  EXPECT_EQ(metricsTask(*d.runs[0].validation), Task::regression);
}

TEST(DocumentJson, NestingLimitIsOneHundredTwentyEightLevels) {
  // Gives balanced lists, for example "[[]]" for 2, so that depth is the only possible reason for
  // a refusal.
  const auto nested = [](int levels) {
    return std::string(size_t(levels), '[') + std::string(size_t(levels), ']');
  };
  EXPECT_TRUE(parseDocumentJson(nested(128)).has_value());
  EXPECT_FALSE(parseDocumentJson(nested(129)).has_value());
  // A byte-order mark and a second value are both errors, while white space around the single
  // value is allowed.
  EXPECT_FALSE(parseDocumentJson("\xEF\xBB\xBF{}").has_value());
  EXPECT_FALSE(parseDocumentJson("{} {}").has_value());
  EXPECT_TRUE(parseDocumentJson(" {} \n").has_value());
}

TEST(DocumentTimestamp, UtcWithMilliseconds) {
  EXPECT_EQ(documentTimestamp(0), QStringLiteral("1970-01-01T00:00:00.000Z"));
  // 1714557609 seconds fall on 1 May 2024 at 10:00:09 UTC, and the remaining 123 are the
  // milliseconds. The zero case above shows that they are padded to three digits.
  EXPECT_EQ(documentTimestamp(1714557609123), QStringLiteral("2024-05-01T10:00:09.123Z"));
}

}  // namespace
}  // namespace kelvora
