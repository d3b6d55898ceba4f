/*
 * Drives the prediction panel through its child widgets and compares what it shows with answers
 * computed directly from the encoding and the network. The fixture fits an encoding on a small
 * table, and each test wraps it, or a variant, with an untrained network in a model given to the
 * panel. Typed rows go through a click and an event loop that waits for the answer; whole files go
 * through the file panel and its finished signal. Widgets are found by object name, so those names
 * and the French texts are part of what is checked.
 */
#include "interface/lab/views/predict_panel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include "engine/metrics.h"
#include "engine/rng.h"
#include "engine_fixtures.h"
#include "interface/data/parse_data_file.h"
#include "interface/data/views/bar_list.h"
#include "interface/encoding/encoding_builder.h"
#include "interface/encoding/row_encoding.h"
#include "interface/encoding/sandbox_client.h"
#include "interface/encoding/step_catalogue.h"
#include "interface/lab/views/file_predict_panel.h"
#include "interface/shell/core/format.h"
#include "interface/shell/core/text.h"
#include "qt_printers.h"

using namespace kelvora;

namespace {

// The path is joined from adjacent string literals, so KELVORA_BIN_DIR must expand to a quoted
// literal, not to a variable.
const QString kWorker = QStringLiteral(KELVORA_BIN_DIR "/kelvora-sandbox");

CellValue num(double x) { return CellValue::ofNumber(x); }
CellValue text(const QString& t) { return CellValue::ofText(t); }
CellValue vec(std::vector<double> v) { return CellValue::ofVector(std::move(v)); }

// Each step gets its default settings, in the order given; an empty list, as for the target
// "espece", leaves the column without steps.
FieldSpec field(const QString& column, FieldRole role, std::vector<StepType> steps) {
  FieldSpec f;
  f.column = column;
  f.role = role;
  for (StepType type : steps) f.steps.push_back(defaultStep(type));
  return f;
}

// Twelve rows of a number, a category, a three-number vector and a name, in two species.
Table sampleTable() {
  const QStringList colours = {"rouge", "vert", "bleu"};
  std::vector<std::vector<CellValue>> rows;
  // Row r is predictable from its index: r = 23 gives 33, "bleu" (23 % 3 = 2), [23, 1, -3], "nom
  // 23" and "b". The tests rely on these values, so a change to the formulas or to the 24 rows
  // changes what they expect.
  for (int r = 0; r < 24; ++r)
    rows.push_back({num(10 + r), text(colours[r % 3]), vec({double(r), 1.0, -double(r % 4)}),
                    text(QStringLiteral("nom %1").arg(r)), text(r % 2 ? "b" : "a")});
  return Table::fromRows("essai.csv", "csv", {"taille", "couleur", "mesures", "nom", "espece"}, rows);
}

// Fits on the whole sample without any transform. "nom" is left out of the fields on purpose for
// the callers: the script tests add it themselves, with a custom step. The target stays last,
// which the autoencoder test relies on when it drops it.
FittedEncoding sampleFitted(const Table& table) {
  EncodingSpec spec;
  spec.task = Task::classification;
  spec.fields = {field("taille", FieldRole::input, {StepType::impute, StepType::standardize}),
                 field("couleur", FieldRole::input, {StepType::oneHot}),
                 field("mesures", FieldRole::input, {StepType::vector}),
                 field("espece", FieldRole::target, {})};
  const EncodeResult result = buildEncodingNow(table, spec, SplitSettings{}, {});
  EXPECT_TRUE(result.fitted) << result.report.errors.join("\n").toStdString();
  return *result.fitted;
}

// The weights are never trained, but the fixed seed draws the same ones at every run. Expected
// answers therefore come from calling forward on this same network, not from class names written
// in the tests. The input count has to match the width of the encoded row.
std::shared_ptr<Network> networkFor(int inputs, int classes) {
  Rng rng(3);
  return std::make_shared<Network>(
      Network::create(kelvora::testing::makeSpec(inputs, {{5, "tanh"}, {classes, "softmax"}}, "crossEntropy"), rng));
}

// Members are built in this order and destroyed in reverse: the encoding is fitted from the table,
// and the panel holds a pointer to the sandbox client, which must outlive it.
struct PredictPanelTest : ::testing::Test {
  Table table = sampleTable();
  FittedEncoding fitted = sampleFitted(table);
  SandboxClient sandbox{kWorker};
  PredictPanel panel{&sandbox};

  // The network is shared, not copied, so a test can run the very network the panel uses; the
  // encoding and transforms are the model's own copies.
  std::shared_ptr<const PredictModel> model(std::shared_ptr<Network> network, FittedEncoding f,
                                            std::vector<CustomTransform> transforms = {}) {
    return std::make_shared<const PredictModel>(
        PredictModel{"essai", std::move(network), std::move(f), transforms});
  }
  // All input fields share one object name, so the accessible name, equal to the column name,
  // tells them apart. A column without a field gives null.
  QLineEdit* fieldOf(const QString& column) {
    for (QLineEdit* edit : panel.findChildren<QLineEdit*>("PredictField"))
      if (edit->accessibleName() == column) return edit;
    return nullptr;
  }
  // Presses "Prédire" and waits for the answer.
  void predictNow() {
    bool shown = false;
    // Connected before the click, since the answer may come during the click itself; the check on
    // busy() accepts both cases.
    auto c = QObject::connect(&panel, &PredictPanel::predictionShown, [&] { shown = true; });
    panel.findChild<QPushButton*>("PredictButton")->click();
    EXPECT_TRUE(panel.busy() || shown);
    QElapsedTimer clock;
    clock.start();
    while (!shown && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The lambda refers to a local variable, so the connection must end before this method
    // returns, or a later prediction would write to a dead variable.
    QObject::disconnect(c);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(panel.busy());
    EXPECT_TRUE(panel.findChild<QPushButton*>("PredictButton")->isEnabled());
  }
  QString error() {
    auto* label = panel.findChild<QLabel*>("PredictError");
    // Visibility is asked relative to the panel because the panel itself is never shown here. A
    // hidden label counts as no error, whatever text it still holds.
    return label->isVisibleTo(&panel) ? label->text() : QString();
  }
};

}  // namespace

TEST_F(PredictPanelTest, FillsItsFieldsFromTheChosenRowOfTheTable) {
  panel.setTable(std::make_shared<const Table>(table));
  panel.setModel(model(networkFor(8, 2), fitted));
  EXPECT_EQ(panel.findChild<QLabel*>("PredictTitle")->text(), "Essayer « essai » sur une saisie");
  ASSERT_TRUE(panel.findChild<QWidget*>("PredictFill")->isVisibleTo(&panel));
  // Only the three input columns get a field: the target "espece" and the unused "nom" have none.
  EXPECT_EQ(panel.findChildren<QLineEdit*>("PredictField").size(), 3);
  EXPECT_EQ(fieldOf("taille")->text(), "10");
  EXPECT_EQ(fieldOf("mesures")->text(), "[0, 1, 0]");
  // The spin box counts rows from 1, so its maximum, 24, is the row of index 23: "taille" 10 + 23
  // = 33 and "couleur" "bleu".
  panel.findChild<QSpinBox*>("PredictRowNumber")->setValue(99);  // clamped to the 24 rows
  panel.findChild<QPushButton*>("PredictFillButton")->click();
  EXPECT_EQ(fieldOf("taille")->text(), "33");
  EXPECT_EQ(fieldOf("couleur")->text(), "bleu");
  // A table without one of the columns offers no filling.
  panel.setTable(std::make_shared<const Table>(Table::fromRows("x.csv", "csv", {"taille"}, {{num(1)}})));
  EXPECT_FALSE(panel.findChild<QWidget*>("PredictFill")->isVisibleTo(&panel));
}

TEST_F(PredictPanelTest, EachTypedRowGivesTheNetworksAnswerOrTheEncodingsError) {
  CustomTransform failing;
  failing.id = "js-boum";
  failing.name = "Boum";
  failing.code = "function transform(value, row) { throw new Error('boum'); }";
  FittedEncoding scripted = fitted;
  FittedField nom;
  nom.column = "nom";
  nom.label = "nom";
  nom.names = {"nom"};
  FittedStep custom;
  custom.spec = defaultStep(StepType::custom);
  custom.spec.transformId = failing.id;
  nom.steps = {custom};
  // The script field is added to a copy, so the plain cases keep using the untouched encoding.
  scripted.fields.insert(scripted.fields.begin(), nom);

  struct Case {
    const char* name;
    QStringList typed;             // taille, couleur, mesures
    std::vector<CellValue> cells;  // what the panel must hand to the encoding
    QString error;                 // empty: a prediction is expected
    bool script = false;
  };
  // An empty number and a category never seen in fitting still give a prediction; a vector of the
  // wrong length and a throwing script give an error naming the column and the step. Typed numbers
  // reach the encoding as text ("12"), while the bracketed list arrives as a vector.
  const Case cases[] = {
      {"missing number", {"", "rouge", "[1, 2, 3]"}, {CellValue(), text("rouge"), vec({1, 2, 3})}, {}},
      {"unknown category", {"12", "violet", "[0, 0, 1]"}, {text("12"), text("violet"), vec({0, 0, 1})}, {}},
      {"vector too short",
       {"12", "vert", "[1, 2]"},
       {},
       "« mesures », vecteur de nombres : vecteur de longueur 2 au lieu de 3"},
      {"script throws", {"12", "vert", "[1, 2, 3]"}, {}, "« nom », transformation javascript : boum", true},
  };
  // Sized for the encoding without "nom". The scripted case can share it because its transform
  // throws before any row reaches the network.
  const auto network = networkFor(int(fitted.inputNames.size()), 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel.setModel(c.script ? model(network, scripted, {failing}) : model(network, fitted));
    const QStringList columns = predictColumns(c.script ? scripted : fitted);
    for (int i = 0; i < 3; ++i) fieldOf(QStringList{"taille", "couleur", "mesures"}[i])->setText(c.typed[i]);
    if (c.script) fieldOf("nom")->setText("Zoé");
    predictNow();
    EXPECT_EQ(error(), c.error);
    auto* result = panel.findChild<QWidget*>("PredictResult");
    EXPECT_EQ(result->isVisibleTo(&panel), c.error.isEmpty());
    // The fields keep what was typed.
    EXPECT_EQ(fieldOf("couleur")->text(), c.typed[1]);
    // The error cases list no cells, so there is no expected answer to compute for them.
    if (!c.error.isEmpty()) continue;
    // The answer is the network's on the row the typed texts stand for.
    const NamedRow row{{"taille", "couleur", "mesures"}, c.cells};
    const EncodedRow encoded = encodeRowNow(fitted, row, {});
    ASSERT_TRUE(encoded.x);
    const std::vector<double> probabilities = network->forward(*encoded.x);
    const int expected = argmax(probabilities);
    EXPECT_EQ(panel.findChild<QLabel*>("PredictHeadline")->text(),
              "Prédiction : " + fitted.classes[expected]);
    const QList<BarItem> bars = panel.findChild<BarList*>("PredictBars")->items();
    ASSERT_EQ(bars.size(), 2);
    // The bars follow the order of the classes, not that of the probabilities, so index k is the
    // same class in the bars, in fitted.classes and in the network's output.
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(bars[k].label, fitted.classes[k]);
      EXPECT_DOUBLE_EQ(bars[k].value, probabilities[size_t(k)]);
    }
  }
}

TEST_F(PredictPanelTest, AnAutoencoderShowsItsReconstructionError) {
  FittedEncoding f = fitted;
  f.task = Task::autoencoder;
  // Removes "espece", the last field of the fitted encoding; the input names, and so the input
  // width, stay the same.
  f.fields.pop_back();  // no target
  Rng rng(4);
  const int inputs = int(f.inputNames.size());
  // The output layer is as wide as the input, so that each output can be compared with the encoded
  // value it rebuilds.
  auto network = std::make_shared<Network>(
      Network::create(kelvora::testing::makeSpec(inputs, {{2, "tanh"}, {inputs, "linear"}}, "mse"), rng));
  panel.setModel(model(network, f));
  fieldOf("taille")->setText("11");
  fieldOf("couleur")->setText("vert");
  fieldOf("mesures")->setText("[1, 1, 0]");
  predictNow();
  const EncodedRow encoded = encodeRowNow(
      f, NamedRow{{"taille", "couleur", "mesures"}, {text("11"), text("vert"), vec({1, 1, 0})}}, {});
  ASSERT_TRUE(encoded.x);
  const std::vector<double> out = network->forward(*encoded.x);
  // The expected figure is the mean of the squared differences over the encoded values, after
  // standardizing and one-hot, not over the three typed texts.
  double sum = 0;
  for (size_t i = 0; i < out.size(); ++i) sum += (out[i] - (*encoded.x)[i]) * (out[i] - (*encoded.x)[i]);
  EXPECT_EQ(panel.findChild<QLabel*>("PredictHeadline")->text(),
            "Erreur de reconstruction : " + formatNumber(sum / double(out.size()), 5));
  // Eight numbers are not a square picture.
  EXPECT_EQ(panel.findChild<QWidget*>("PredictInputPixels"), nullptr);
}

// "Prédire un fichier…": every record of a file through the model on a worker, one line of the
// CSV per record, the record that cannot be encoded listed and left without prediction, the
// column the model does not read recopied.
TEST_F(PredictPanelTest, PredictsAWholeFileAndItsCsvReadsBack) {
  // The same four records as the file written below, kept as cells to compute the expected
  // answers. They cover a comma inside a value, a number that cannot be read ("abc") and an empty
  // cell in a column the model ignores.
  const Table source = Table::fromRows("fleurs.csv", "csv", {"taille", "couleur", "note", "espece"},
                                       {{num(11), text("rouge"), text("a, b"), text("a")},
                                        {num(14), text("bleu"), text("x"), text("b")},
                                        {text("abc"), text("vert"), text("y"), text("a")},
                                        {num(30), text("vert"), CellValue(), text("b")}});
  EncodingSpec spec;
  spec.task = Task::classification;
  spec.fields = {field("taille", FieldRole::input, {StepType::impute, StepType::standardize}),
                 field("couleur", FieldRole::input, {StepType::oneHot}),
                 field("espece", FieldRole::target, {})};
  // Fitted on the sample table, not on the file: "mesures" is left out because the file has no
  // such column.
  const EncodeResult encoded = buildEncodingNow(sampleTable(), spec, SplitSettings{}, {});
  ASSERT_TRUE(encoded.fitted);
  const std::shared_ptr<Network> network = networkFor(encoded.data->inputSize, 2);
  panel.setModel(model(network, *encoded.fitted));
  auto* file = panel.findChild<FilePredictPanel*>("FilePredictPanel");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(panel.findChild<QPushButton*>("PredictFileButton")->isEnabled());

  QTemporaryDir dir;
  QFile out(dir.filePath("fleurs.csv"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("taille,couleur,note,espece\n11,rouge,\"a, b\",a\n14,bleu,x,b\nabc,vert,y,a\n30,vert,,b\n");
  // Closing writes out the buffered bytes before the panel opens the file by its name.
  out.close();
  // The spy must exist before the start of the work. Its wait() counts only a signal emitted while
  // it runs, so fileFinished has to come later from the event loop, not from inside predictFile.
  QSignalSpy finished(file, &FilePredictPanel::fileFinished);
  file->predictFile(out.fileName());
  ASSERT_TRUE(finished.wait(20000));

  EXPECT_EQ(panel.findChild<QLabel*>("PredictFileSummary")->text(),
            "« fleurs.csv » : 3 ligne(s) prédite(s) sur 4.");
  const QString problems = panel.findChild<QLabel*>("PredictFileProblems")->text();
  // "espece" is not read as an input either, yet as the target it is not listed here; only "note"
  // is.
  EXPECT_TRUE(problems.contains("Colonnes que le modèle ne lit pas (recopiées telles quelles) : « note »."));
  EXPECT_TRUE(problems.contains("ligne 3 : ")) << problems.toStdString();
  // The preview keeps the failed record, so it has four rows although three were predicted.
  EXPECT_EQ(panel.findChild<QTableWidget*>("PredictFilePreview")->rowCount(), 4);

  // Reading the text back with the application's own parser checks the quoting as well: "a, b"
  // must return as one cell. The four source columns come first, so the prediction is column 4 and
  // the probabilities are columns 5 and 6.
  const Table back = parseDataFile(QString::fromStdString(file->csv()), "predictions.csv");
  ASSERT_EQ(back.rowCount(), 4);
  EXPECT_EQ(back.columns, (QStringList{"taille", "couleur", "note", "espece", "prédiction", "probabilité a",
                                       "probabilité b"}));
  EXPECT_EQ(cellString(back.cell(0, 2)), "a, b");
  // Row index 2 is the record that the message calls "ligne 3": messages count from 1, cells from
  // 0.
  EXPECT_EQ(trimmed(cellString(back.cell(2, 4))), "");
  // Row 2 is skipped because "abc" cannot be encoded, so there is no expected answer for it.
  for (qsizetype r : {0, 1, 3}) {
    NamedRow row{source.columns, source.row(r)};
    const EncodedRow x = encodeRowNow(*encoded.fitted, row, {});
    ASSERT_TRUE(x.x);
    const std::vector<double> p = network->forward(*x.x);
    EXPECT_EQ(cellString(back.cell(r, 4)), encoded.fitted->classes[argmax(p)]) << r;
    EXPECT_EQ(cellString(back.cell(r, 5)).toDouble(), p[0]) << r;  // the shortest text of the same double
  }
}

// A model whose encoding runs a learner's transform: the file's rows go through the sandbox one
// after the other on the interface thread; a transform that fails lists every row with its reason.
TEST_F(PredictPanelTest, AFileGoesThroughTheSandboxWhenTheModelRunsATransform) {
  CustomTransform failing;
  failing.id = "js-boum";
  failing.name = "Boum";
  failing.code = "function transform(value, row) { throw new Error('boum'); }";
  FittedEncoding scripted = fitted;
  FittedField nom;
  nom.column = "nom";
  nom.label = "nom";
  nom.names = {"nom"};
  FittedStep custom;
  custom.spec = defaultStep(StepType::custom);
  custom.spec.transformId = failing.id;
  nom.steps = {custom};
  scripted.fields.insert(scripted.fields.begin(), nom);
  scripted.customVersions[failing.id] = 1;
  // The network's width leaves out "nom", which does no harm here: every row fails in the
  // transform before reaching the network.
  panel.setModel(model(networkFor(int(fitted.inputNames.size()), 2), scripted, {failing}));
  auto* file = panel.findChild<FilePredictPanel*>("FilePredictPanel");

  QTemporaryDir dir;
  QFile out(dir.filePath("essai.csv"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  // The file has no "espece" column: a prediction does not need the target. Both rows are
  // otherwise valid, so the script is the only cause of failure.
  out.write("taille,couleur,mesures,nom\n12,rouge,\"[1,2,3]\",Zoé\n13,vert,\"[1,2,3]\",Léo\n");
  out.close();
  QSignalSpy finished(file, &FilePredictPanel::fileFinished);
  file->predictFile(out.fileName());
  ASSERT_TRUE(finished.wait(30000));
  EXPECT_FALSE(file->busy());
  // A failing transform does not stop the file: the run still finishes, counts both rows and gives
  // each its own reason.
  EXPECT_EQ(panel.findChild<QLabel*>("PredictFileSummary")->text(),
            "« essai.csv » : 0 ligne(s) prédite(s) sur 2.");
  const QString problems = panel.findChild<QLabel*>("PredictFileProblems")->text();
  EXPECT_TRUE(problems.contains("ligne 1 : « nom », transformation javascript : boum"))
      << problems.toStdString();
  EXPECT_TRUE(problems.contains("ligne 2 : « nom », transformation javascript : boum"));
}
