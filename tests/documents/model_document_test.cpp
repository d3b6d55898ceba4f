// The model document: a real fitted encoding written and read back to the byte, the members in
// their order, every refusal with its text, and a reopened model that encodes and predicts a
// typed row exactly as the model it was exported from.
#include "interface/documents/model_document.h"

#include <gtest/gtest.h>

#include "interface/documents/document_json.h"
#include "interface/encoding/row_encoding.h"
#include "interface/shell/core/errors.h"
#include "model_document_fixtures.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

using namespace kelvora::testing;

// Each task takes its own path through the document: a class target has no steps of its own and
// ends in two softmax units, while a regression target is standardized and ends in one linear
// unit.
TEST(ModelDocument, WrittenReadAndWrittenAgainGivesTheSameBytes) {
  for (Task task : {Task::classification, Task::regression}) {
    const ModelDocument written = penguinModelDocument(task);
    const std::string first = writeModelDocument(written);
    const ModelDocument read = readModelDocument(first);
    // Equal bytes alone would miss a member that the writer drops, since both texts would lack it.
    // The comparisons with the document in memory below catch that for the encoding, the network
    // and the transforms.
    EXPECT_EQ(writeModelDocument(read), first);
    EXPECT_EQ(read.fitted, written.fitted);
    EXPECT_EQ(read.model, written.model);
    EXPECT_EQ(read.transforms, written.transforms);
    // The project name given to modelDocumentFromRun, "Manchots", and the run's name, "Essai 2",
    // joined by a hyphen.
    EXPECT_EQ(read.name, QStringLiteral("Manchots - Essai 2"));
    EXPECT_EQ(read.task, task);
  }
  // The regression target's steps travel with the document.
  const ModelDocument regression =
      readModelDocument(writeModelDocument(penguinModelDocument(Task::regression)));
  // Fatal checks, because the lines after them dereference the optional and take front() of the
  // list, which is undefined when there is nothing there.
  ASSERT_TRUE(regression.fitted.targetSteps.has_value());
  ASSERT_EQ(regression.fitted.targetSteps->size(), 1u);
  EXPECT_EQ(regression.fitted.targetSteps->front().front().type, TargetStepType::standardize);
  // The « masse » column runs from 3000 to 3000 + 29 * 41 = 4189, so the mean over several
  // distinct rows lies above 3000 whichever of them the split keeps for training.
  EXPECT_GT(regression.fitted.targetSteps->front().front().mean, 3000);
}

TEST(ModelDocument, CompactWithMembersInOrder) {
  ModelDocument d = penguinModelDocument(Task::classification);
  // A fixed time lets the start of the text be compared literally.
  d.savedAt = QStringLiteral("2024-05-02T08:09:10.123Z");
  const std::string text = writeModelDocument(d);
  // Searching backwards from position 0 can only match at the very start, so a result of 0 means
  // the text begins with this prefix. The literal has no spaces or line breaks, which also pins
  // the compact form.
  EXPECT_EQ(text.rfind(R"({"format":"kelvora-model","version":1,"appVersion":"0.1.0",)"
                       R"("savedAt":"2024-05-02T08:09:10.123Z","name":"Manchots - Essai 2",)"
                       R"("task":"classification","model":{"inputSize":)",
                       0),
            0u);
  const Json json = *parseDocumentJson(text);
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  // The expected order is not alphabetical, so this holds only while Json keeps members in the
  // order they were read.
  EXPECT_EQ(keys, (std::vector<std::string>{"format", "version", "appVersion", "savedAt", "name", "task",
                                            "model", "weights", "fitted", "transforms", "test", "datasetName",
                                            "datasetSha256"}));
  EXPECT_NE(
      text.find(
          R"("fitted":{"task":"classification","fields":[{"column":"bec","label":"bec",)"
          R"("role":"input","steps":[{"spec":{"type":"impute","strategy":"median"},"params":{"kind":"fill",)"),
      std::string::npos);
  // The double closing brace makes customVersions the last member of its object, with js-double as
  // its sole entry.
  EXPECT_NE(text.find(R"("customVersions":{"js-double":3}})"), std::string::npos);
}

// The text of the refusal, or of the network's failure once the document was read.
std::string refusal(std::string_view text) {
  try {
    // Reading and building share one try block, so "accepted" means that the text was read and
    // that its weights also fit the network it describes.
    buildModelNetwork(readModelDocument(text));
  } catch (const std::exception& e) {
    return errorText(e).toStdString();
  }
  return "accepted";
}

TEST(ModelDocument, EveryRefusalHasItsMessage) {
  const Json good = *parseDocumentJson(writeModelDocument(penguinModelDocument(Task::classification)));
  // Works on a copy of the good document, so each case differs from it by its own change and no
  // case affects the next. The change may replace a member as well as erase it.
  const auto without = [&](auto change) {
    Json json = good;
    change(json);
    return writeJson(json);
  };
  // Where a case breaks two things, the message shows which check comes first: with layers set to
  // 1 and weights erased, the architecture is named. Seven zero weights are valid Base64 but too
  // few for a hidden layer of five units and two outputs, so that case gets past decoding and
  // fails on the count.
  const struct {
    const char* label;
    std::string text;
    const char* message;
  } cases[] = {
      {"not JSON", R"({"format":"kelvora-model",)",
       "Ce fichier n’est pas un modèle Kelvora (JSON illisible)."},
      {"a byte-order mark", "\xEF\xBB\xBF" + writeJson(good),
       "Ce fichier n’est pas un modèle Kelvora (JSON illisible)."},
      {"a project", without([](Json& j) { j["format"] = "kelvora-project"; }),
       "Fichier incomplet ou invalide : ce n’est pas un modèle Kelvora."},
      {"a list", "[1,2]", "Fichier incomplet ou invalide : ce n’est pas un modèle Kelvora."},
      {"version 2", without([](Json& j) { j["version"] = 2; }),
       "Modèle enregistré par une version plus récente (format 2)."},
      {"version 2 as text", without([](Json& j) { j["version"] = "2"; }),
       "Modèle enregistré par une version plus récente (format 2)."},
      // The program's trim keeps U+0085 (Qt's trimmed drops it): not a number, an old document.
      {"version text ending in U+0085", without([](Json& j) { j["version"] = "2\u0085"; }), "accepted"},
      {"no model.layers", without([](Json& j) { j["model"].erase("layers"); }),
       "Fichier incomplet ou invalide : architecture."},
      {"no model", without([](Json& j) { j.erase("model"); }),
       "Fichier incomplet ou invalide : architecture."},
      {"weights not text", without([](Json& j) {
         j["weights"] = Json::array({1, 2});
       }),
       "Fichier incomplet ou invalide : poids."},
      {"fitted without fields", without([](Json& j) { j["fitted"].erase("fields"); }),
       "Fichier incomplet ou invalide : encodage ajusté."},
      {"layers checked before weights",
       without([](Json& j) { j["model"]["layers"] = 1, j.erase("weights"); }),
       "Fichier incomplet ou invalide : architecture."},
      {"wrong parameter count",
       without([](Json& j) { j["weights"] = encodeWeights(std::vector<double>(7)).toStdString(); }),
       "Nombre de paramètres incohérent"},
      {"empty weights", without([](Json& j) { j["weights"] = ""; }), "Nombre de paramètres incohérent"},
      {"weights not Base64", without([](Json& j) { j["weights"] = "AAAA*AAA"; }),
       "Poids illisibles (base64 invalide)."},
      {"no version", without([](Json& j) { j.erase("version"); }), "accepted"},
  };
  // A non-fatal check lets the remaining cases run after a mismatch, and the label tells which one
  // failed.
  for (const auto& c : cases) EXPECT_EQ(refusal(c.text), c.message) << c.label;
}

TEST(ModelDocument, ReopenedModelEncodesAndPredictsATypedRowAsTheOriginal) {
  for (Task task : {Task::classification, Task::regression}) {
    const ModelDocument original = penguinModelDocument(task);
    const ModelDocument reopened = readModelDocument(writeModelDocument(original));
    // A row as the learner types it: a missing beak, an island, a text, a number as text.
    NamedRow row;
    row.columns = {QStringLiteral("bec"), QStringLiteral("île"), QStringLiteral("note"), QStringLiteral("n")};
    // The empty cell must be filled by the fitted impute step. "grand bec fin" mixes words from
    // both training notes, and "12" goes through number and the custom step, giving 24 before
    // min-max scaling.
    row.cells = {CellValue(), CellValue::ofText(QStringLiteral("Dream")),
                 CellValue::ofText(QStringLiteral("grand bec fin")), CellValue::ofText(QStringLiteral("12"))};
    // Each side uses the fitted steps and transforms of its own document, so anything lost in
    // saving shows up as a different row.
    const EncodedRow expected = encodeRowNow(original.fitted, row, original.transforms, &doubleInProcess);
    const EncodedRow got = encodeRowNow(reopened.fitted, row, reopened.transforms, &doubleInProcess);
    // Stops here with the encoder's own message if the row was refused, since x is dereferenced
    // below.
    ASSERT_TRUE(expected.x.has_value()) << expected.error.value_or(QString()).toStdString();
    EXPECT_EQ(got, expected);
    Network a = buildModelNetwork(original);
    Network b = buildModelNetwork(reopened);
    // Exact equality, with no tolerance, is fair because the weights travel as the bits of their
    // doubles and both networks run the same arithmetic.
    EXPECT_EQ(b.forward(*got.x), a.forward(*expected.x));
  }
}

}  // namespace
}  // namespace kelvora
