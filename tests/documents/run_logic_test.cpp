// The pure side of the experiments: the witness rows, the reduced loss curve, the comparison
// of outputs and its message, the summaries and texts the table and the comparison show.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "c_locale.h"
#include "documents/project_document_fixtures.h"
#include "engine/diagnostics.h"
#include "engine/rng.h"
#include "engine/trainer.h"
#include "interface/documents/run.h"
#include "interface/documents/run_check.h"
#include "interface/documents/run_record.h"
#include "interface/documents/run_report.h"
#include "interface/documents/run_texts.h"
#include "interface/documents/weights_text.h"
#include "interface/encoding/step_catalogue.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

using namespace kelvora::testing;

constexpr double kInf = std::numeric_limits<double>::infinity();
// Only const, because std::nan is not a constexpr function in the standard library.
const double kNaN = std::nan("");

// The step equals the index, so after a reduction the steps tell which points were kept. The epoch
// changes every 100 steps by integer division, and the loss falls from 1 without repeating a
// value.
std::vector<LossPoint> curve(int count) {
  std::vector<LossPoint> points;
  for (int i = 0; i < count; ++i) points.push_back({i, i / 100, 1.0 / (i + 1)});
  return points;
}

std::vector<int> steps(const std::vector<LossPoint>& points) {
  std::vector<int> out;
  for (const LossPoint& p : points) out.push_back(p.step);
  return out;
}

TEST(DownsampleCurve, KeepsAtMostTheLimitWithTheFirstAndLastPoints) {
  // 20000 points are spread over 1500 places, about 13.3 apart, so rounding cannot choose the same
  // point twice. The loop below checks this through strictly rising steps.
  const std::vector<LossPoint> long_ = downsampleCurve(curve(20000), 1500);
  ASSERT_EQ(long_.size(), 1500u);
  EXPECT_EQ(long_.front().step, 0);
  EXPECT_EQ(long_.back().step, 19999);
  for (size_t i = 1; i < long_.size(); ++i) EXPECT_GT(long_[i].step, long_[i - 1].step);
  // A curve no longer than the limit comes back unchanged, the limit itself included.
  EXPECT_EQ(downsampleCurve(curve(900), 1500), curve(900));
  EXPECT_EQ(downsampleCurve(curve(1500), 1500), curve(1500));
  // k·(L−1)/(limit−1) rounded, halves upwards: 0, 1.5 → 2, 3 and 0, 1.67 → 2, 3.33 → 3, 5.
  EXPECT_EQ(steps(downsampleCurve(curve(4), 3)), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(steps(downsampleCurve(curve(6), 4)), (std::vector<int>{0, 2, 3, 5}));
  // The tightest case: one point too many, with places 1500/1499 apart. The last place must still
  // fall on index 1500 so that the end of the curve is not lost.
  EXPECT_EQ(steps(downsampleCurve(curve(1501), 1500)).back(), 1500);
}

TEST(MaxAbsDifference, InfiniteWhenTheShapesDifferNaNWhenADifferenceIs) {
  struct Case {
    const char* name;
    std::vector<std::vector<double>> a, b;
    double expected;
  };
  // In "largest" the differences are 0.5, 0 and 2, and the greatest wins wherever it stands. A
  // missing row or value counts as infinite, so it lies beyond any finite tolerance.
  const Case cases[] = {
      {"same", {{1, 2}, {3}}, {{1, 2}, {3}}, 0},      {"no values", {}, {}, 0},
      {"largest", {{1, 2}, {3}}, {{1.5, 2}, {1}}, 2}, {"fewer rows", {{1}}, {{1}, {2}}, kInf},
      {"shorter row", {{1, 2}}, {{1}}, kInf},         {"infinite value", {{kInf}}, {{0}}, kInf},
  };
  for (const Case& c : cases) EXPECT_EQ(maxAbsDifference(c.a, c.b), c.expected) << c.name;
  // The finite difference of 4 must not hide the NaN beside it. A NaN compares false with
  // everything, so a plain running maximum could drop it. For the same reason these cases cannot
  // stand in the table above, whose check is an equality.
  EXPECT_TRUE(std::isnan(maxAbsDifference({{1, kNaN}}, {{5, 0}})));
  // Equal infinities still give NaN, since infinity minus infinity has no value.
  EXPECT_TRUE(std::isnan(maxAbsDifference({{kInf}}, {{kInf}})));
}

TEST(ExponentText, TwoDecimalsAndAnExponentWithoutLeadingZeros) {
  // 9.999e-5 would round to 10.00e-5, so the mantissa goes back to 1.00 and the exponent rises to
  // -4.
  const std::pair<double, const char*> cases[] = {
      {3.52e-12, "3.52e-12"}, {0.4, "4.00e-1"},   {125, "1.25e+2"}, {9.999e-5, "1.00e-4"},
      {1, "1.00e+0"},         {kInf, "Infinity"}, {kNaN, "NaN"}};
  // The C locale can change the decimal separator of the standard number functions; the text must
  // keep its point whichever locale is set.
  for (const char* locale : test::kNumberLocales) {
    const test::CLocale set(locale);
    for (auto [x, text] : cases) EXPECT_EQ(exponentText(x), QString::fromUtf8(text)) << text << " " << locale;
  }
}

// Encoded data of 20 rows with 4 inputs, and a run of smallModel(4) whose witnesses are the
// outputs of its own network on rows 2, 5 and 7.
struct Fixture {
  EncodedData data;
  Run run;
  Fixture() {
    data.task = Task::classification;
    data.count = 20;
    data.inputSize = 4;
    data.outputSize = 2;
    // 80 values make 20 rows of 4 inputs. The sine gives varied inputs that are the same on each
    // run of the tests.
    for (int i = 0; i < 80; ++i) data.X.push_back(std::sin(i * 0.7));
    run.model = smallModel(4);
    Rng rng(3);
    // The seed is fixed, so all fixtures hold the same network. Its weights are stored and its
    // outputs recorded from this one object, which is why an untouched fixture must be reproduced
    // with no difference at all.
    Network network = Network::create(run.model, rng);
    run.weights = encodeWeights(network.flatten());
    run.check.indices = {2, 5, 7};
    for (int i : run.check.indices) run.check.outputs.push_back(network.forward(data.inputRow(size_t(i))));
  }
};

TEST(CheckRun, ReproducedOutputsGiveNoDifference) {
  Fixture f;
  const CheckedRun checked = checkRun(f.run, f.data);
  ASSERT_TRUE(checked.network.has_value());
  EXPECT_TRUE(checked.check.ok);
  // Exactly zero, not merely within the tolerance: encoding the weights as text and decoding them
  // must not lose a bit. The message then says "nul" instead of giving a figure.
  EXPECT_EQ(checked.check.maxDiff, 0);
  EXPECT_EQ(
      checked.check.message,
      QStringLiteral("Prédictions reproduites : écart maximal nul sur 3 exemples témoins (tolérance 1e-9)."));
}

// A network trained with dropout, its witness outputs computed as the engine computes them
// (on a copy of the trained network): the reloaded run gives them back exactly, since no
// unit is switched off outside the training.
TEST(CheckRun, ARunTrainedWithDropoutReproducesExactly) {
  Fixture f;
  f.data.Y.clear();
  f.data.labels.emplace();
  // Odd rows are class 0 with outputs 1, 0 and even rows class 1 with outputs 0, 1, so Y and the
  // labels agree. Rows 0 to 13 go to training and the last six to the test part.
  for (int r = 0; r < f.data.count; ++r) {
    f.data.Y.push_back(r % 2 ? 1.0 : 0.0);
    f.data.Y.push_back(r % 2 ? 0.0 : 1.0);
    f.data.labels->push_back(r % 2 ? 0 : 1);
    (r < 14 ? f.data.split.train : f.data.split.test).push_back(r);
  }
  // Must come before the network is created from this model, so that training and the later check
  // both see the dropout layer.
  f.run.model.layers.insert(f.run.model.layers.begin() + 1, dropoutLayer(0.5, "abandon"));
  TrainingSettings settings;
  settings.epochs = 3;
  settings.batchSize = 4;
  Rng rng(settings.seed);
  Network network = Network::create(f.run.model, rng);
  Trainer trainer(network, f.data, settings);
  while (!trainer.finished()) trainer.trainEpoch();
  // Taken once training is over; the weights set by the fixture belong to the untrained network.
  f.run.weights = encodeWeights(network.flatten());
  Network copy = network.clone();
  // The fixture already recorded three outputs of its own network. Left in place, they would make
  // six rows for three witnesses.
  f.run.check.outputs.clear();
  for (int i : f.run.check.indices) f.run.check.outputs.push_back(copy.forward(f.data.inputRow(size_t(i))));
  const CheckedRun checked = checkRun(f.run, f.data);
  EXPECT_TRUE(checked.check.ok);
  EXPECT_EQ(checked.check.maxDiff, 0);
}

TEST(CheckRun, EachFailureHasItsMessage) {
  struct Case {
    const char* name;
    // Damages a fresh fixture in one way; the case then expects the outcome given by the next two
    // members.
    std::function<void(Fixture&)> spoil;
    // The expected difference. A negative value is a marker: the run must still pass, with a
    // difference above zero and a message checked only by its beginning.
    double maxDiff;
    QString message;
  };
  const QString differs =
      QStringLiteral("Prédictions différentes de celles enregistrées : écart maximal %1 (tolérance 1e-9).");
  // The tolerance is 1e-9, so a shift of 4e-10 passes and one of 0.4 fails. The data has rows 0 to
  // 19, which puts the indices 20 and -1 just outside at either end; both give an infinite
  // difference instead of an access out of range. Inputs or weights that do not fit the network
  // have messages of their own.
  const Case cases[] = {
      {"an output moved within the tolerance",
       [](Fixture& f) { f.run.check.outputs[1][0] += 4e-10; },
       -1,
       {}},
      {"an output moved beyond it", [](Fixture& f) { f.run.check.outputs[2][1] += 0.4; }, 0.4,
       differs.arg(QStringLiteral("4.00e-1"))},
      {"a witness row missing", [](Fixture& f) { f.run.check.outputs.pop_back(); }, kInf,
       differs.arg(QStringLiteral("Infinity"))},
      {"a witness index outside the data", [](Fixture& f) { f.run.check.indices[0] = 20; }, kInf,
       differs.arg(QStringLiteral("Infinity"))},
      {"an index the document could not read", [](Fixture& f) { f.run.check.indices[0] = -1; }, kInf,
       differs.arg(QStringLiteral("Infinity"))},
      {"another input size", [](Fixture& f) { f.data.inputSize = 3; }, kInf,
       QStringLiteral("L’encodage actuel ne produit plus les mêmes entrées que lors de l’entraînement.")},
      {"weights of another length",
       [](Fixture& f) { f.run.weights = encodeWeights(std::vector<double>(29)); }, kInf,
       QStringLiteral("Poids de l’expérience inutilisables : Nombre de paramètres incohérent")},
      {"weights that are no Base64", [](Fixture& f) { f.run.weights = QStringLiteral("@@@@"); }, kInf,
       QStringLiteral("Poids de l’expérience inutilisables : Poids illisibles (base64 invalide).")},
  };
  for (const Case& c : cases) {
    // A new fixture for each case, since the spoiling functions change it in place.
    Fixture f;
    c.spoil(f);
    const CheckedRun checked = checkRun(f.run, f.data);
    if (c.maxDiff < 0) {
      EXPECT_TRUE(checked.check.ok) << c.name;
      EXPECT_GT(checked.check.maxDiff, 0) << c.name;
      EXPECT_TRUE(
          checked.check.message.startsWith(QStringLiteral("Prédictions reproduites : écart maximal ")))
          << c.name;
      continue;
    }
    EXPECT_FALSE(checked.check.ok) << c.name;
    // An infinite difference is tested for equality, because subtracting two infinities gives NaN
    // and not a small distance. A finite one is allowed 1e-12 for the rounding that comes from
    // adding 0.4 to an output.
    if (std::isinf(c.maxDiff))
      EXPECT_EQ(checked.check.maxDiff, c.maxDiff) << c.name;
    else
      EXPECT_NEAR(checked.check.maxDiff, c.maxDiff, 1e-12) << c.name;
    EXPECT_EQ(checked.check.message, c.message) << c.name;
  }
}

TEST(PickCheckRows, FirstTenOfTheTestPartElseValidationElseTraining) {
  EncodedData data;
  // Deals the rows in turn: remainder 0 to training, 1 to validation, 2 to the test part, ten
  // each. The first number chosen thus tells which part was used.
  for (int i = 0; i < 30; ++i)
    (i % 3 == 0 ? data.split.train : i % 3 == 1 ? data.split.validation : data.split.test).push_back(i);
  EXPECT_EQ(pickCheckRows(data), (std::vector<int32_t>{2, 5, 8, 11, 14, 17, 20, 23, 26, 29}));
  // Emptying the parts one after another walks down the order of preference.
  data.split.test.clear();
  EXPECT_EQ(pickCheckRows(data), (std::vector<int32_t>{1, 4, 7, 10, 13, 16, 19, 22, 25, 28}));
  data.split.validation = {3, 9};
  // A part with fewer than ten rows gives what it has; the choice is not topped up from the next
  // part.
  EXPECT_EQ(pickCheckRows(data), (std::vector<int32_t>{3, 9}));
  data.split.validation.clear();
  EXPECT_EQ(pickCheckRows(data).front(), 0);
}

TEST(MetricsSummary, OneLinePerTask) {
  ClassificationMetrics c;
  c.accuracy = 0.875;
  RegressionMetrics r;
  r.mae = 1234.567;
  r.r2 = 0.91234;
  AutoencoderMetrics a;
  a.mse = 0.000123456;
  EXPECT_EQ(metricsSummary(Metrics(c)), QStringLiteral("87,5 % de bonnes réponses"));
  // Numbers follow French usage: a narrow no-break space (U+202F) groups the thousands and a comma
  // marks the decimals, so 1234.567 becomes 1 234,57.
  EXPECT_EQ(metricsSummary(Metrics(r)), QStringLiteral("MAE 1\u202F234,57 · R² 0,912"));
  // Small errors keep two significant digits; two decimals would have shown 0,00.
  EXPECT_EQ(metricsSummary(Metrics(a)), QStringLiteral("reconstruction 0,00012"));
  // No metrics give a dash, so a table cell is not left blank.
  EXPECT_EQ(metricsSummary(std::nullopt), QStringLiteral("-"));
}

TEST(RunTexts, SettingsSayWhenATrainingWasStopped) {
  // The name is qualified because a TEST body belongs to a class derived from testing::Test, whose
  // own member Run would be found first.
  kelvora::Run run = sampleRun(sampleProject().dataset, QStringLiteral("Essai 2"), 0.9);
  run.training.optimizer = OptimizerKind::sgd;
  run.training.learningRate = 0.00125;
  run.training.batchSize = 16;
  run.training.epochs = 60;
  // Three epochs were done of the 60 planned, and the text shows the number done. The learning
  // rate 0.00125 is rounded to two significant digits, 0,0013.
  run.epochs.resize(3);
  run.completed = false;
  EXPECT_EQ(runSettingsText(run), QStringLiteral("sgd η 0,0013 · lot 16 · 3 ép. (arrêté)"));
  // The flag decides, not the count: with 3 epochs of 60 still there, the mention of a stop
  // disappears.
  run.completed = true;
  EXPECT_EQ(runSettingsText(run), QStringLiteral("sgd η 0,0013 · lot 16 · 3 ép."));
  EXPECT_EQ(runLayerSizes(run, QStringLiteral("-")), QStringLiteral("4-4-2"));
  // Stopped by early stopping: where its weights come from, and the record reads back.
  run.completed = false;
  // The best epoch is stored counting from zero and shown counting from one, so 0 reads as "époque
  // 1". The more precise mention replaces the plain "arrêté".
  run.earlyStop = RunEarlyStop{0, 2};
  EXPECT_EQ(runSettingsText(run),
            QStringLiteral("sgd η 0,0013 · lot 16 · 3 ép. (arrêt anticipé, meilleure époque 1)"));
  EXPECT_EQ(runFromJson(runToJson(run)).earlyStop, run.earlyStop);
  run.earlyStop.reset();
  // Without an early stop the member is left out of the JSON entirely, not written as null.
  EXPECT_FALSE(runToJson(run).contains("earlyStop"));
  // A dropout layer adds no column to the network's sizes.
  run.model.layers.insert(run.model.layers.begin() + 1, dropoutLayer(0.5, "abandon"));
  EXPECT_EQ(runLayerSizes(run, QStringLiteral("-")), QStringLiteral("4-4-2"));
}

TEST(ComparisonRows, FourteenLinesThatTellWhatDiffers) {
  const ProjectDocument project = sampleProject();
  kelvora::Run a = sampleRun(project.dataset, QStringLiteral("Essai 1"), 0.9);
  // Starting from a copy means that only the members changed below can make a line differ.
  kelvora::Run b = a;
  b.training.optimizer = OptimizerKind::sgd;
  b.training.learningRate = 0.05;
  b.training.momentum = 0.8;
  b.transforms.clear();
  b.inputNames << QStringLiteral("e5") << QStringLiteral("e6") << QStringLiteral("e7");
  const std::vector<ComparisonRow> rows = comparisonRows(a, b);
  // Stops here if the count is wrong, since the lines are indexed by position further down.
  ASSERT_EQ(rows.size(), 14u);
  QStringList labels, differing;
  for (const ComparisonRow& r : rows) {
    labels << r.label;
    if (r.differs()) differing << r.label;
  }
  EXPECT_EQ(labels, (QStringList{"Données", "Séparation", "Exemples", "Entrées", "Transformations JS",
                                 "Architecture", "Activations", "Paramètres", "Optimiseur",
                                 "Lot · époques · L2", "Graine", "Durée de calcul", "Test", "Validation"}));
  // Five changes give three lines: the optimizer, its learning rate and its momentum share one.
  EXPECT_EQ(differing, (QStringList{"Entrées", "Transformations JS", "Optimiseur"}));
  EXPECT_EQ(rows[0].a,
            QStringLiteral("manchots.json (") + project.dataset.sha256.left(12) + QStringLiteral("…)"));
  // b now has seven inputs; the line gives the full count but names only the first six before the
  // ellipsis.
  EXPECT_EQ(rows[3].b, QStringLiteral("7 : mesures[0], mesures[1], mesures[2], n, e5, e6…"));
  EXPECT_EQ(rows[4].a, QStringLiteral("Double « n » v3"));
  EXPECT_EQ(rows[4].b, QStringLiteral("aucune"));
  EXPECT_EQ(rows[5].a, QStringLiteral("4 → 4 → 2"));
  // Momentum appears only in the line for the gradient descent with momentum, where the value is
  // used; Adam's line stops at the learning rate.
  EXPECT_EQ(rows[8].a, QStringLiteral("Adam, η = 0,01"));
  EXPECT_EQ(rows[8].b, QStringLiteral("Descente de gradient (SGD + momentum), η = 0,05, μ = 0,8"));
  // Epochs are shown as done over planned, here 2 of 60, between the batch size and the weight
  // decay.
  EXPECT_EQ(rows[9].a, QStringLiteral("16 · 2/60 · 0"));
  EXPECT_EQ(rows[11].a, QStringLiteral("1,2 s"));
  EXPECT_EQ(rows[12].a, QStringLiteral("87,5 % de bonnes réponses"));
}

TEST(SummariseEncoding, OneLinePerStepNamedByColumn) {
  FittedEncoding fitted;
  fitted.task = Task::classification;
  fitted.classes = {QStringLiteral("Adélie"), QStringLiteral("Gentoo")};
  FittedStep standardize;
  standardize.spec.type = StepType::standardize;
  standardize.explanation = QStringLiteral("moyenne 3, écart-type 2");
  FittedStep impute;
  impute.spec.type = StepType::impute;
  impute.explanation = QStringLiteral("valeur 1");
  // The order of the steps gives their numbers, so impute is 1 and standardize 2. The first name
  // of a field is the one shown: the summary says "masse", not the label "Masse (g)".
  fitted.fields = {
      {QStringLiteral("masse"), QStringLiteral("Masse (g)"), FieldRole::input, {impute, standardize}, {}},
      {QStringLiteral("n"), QStringLiteral("n"), FieldRole::input, {}, {}},
      {QStringLiteral("espèce"), QStringLiteral("espèce"), FieldRole::target, {}, {}}};
  // A field without steps still has its line, saying it is used as it is, and the target's line
  // lists the classes held by the encoding as a whole.
  EXPECT_EQ(summariseEncoding(fitted),
            (QStringList{QStringLiteral("masse (entrée), 1. ") + stepLabel(StepType::impute) + " : valeur 1",
                         QStringLiteral("masse (entrée), 2. ") + stepLabel(StepType::standardize) +
                             " : moyenne 3, écart-type 2",
                         QStringLiteral("n (entrée) : utilisé tel quel"),
                         QStringLiteral("espèce (cible) : classes Adélie, Gentoo")}));
}

TEST(RunLogic, TheTestRowsWarningCountsTheSharedRowsAndIsSilentForTheSameRows) {
  // The rows are compared as sets: the same rows in another order evaluate both runs on the same
  // examples, so there is nothing to warn about. Two empty lists count as the same too.
  EXPECT_EQ(testRowsWarning({3, 1, 2}, {1, 2, 3}), QString());
  EXPECT_EQ(testRowsWarning({}, {}), QString());
  // Rows 3 and 4 are shared, which gives 2 in common out of 4 for A and 3 for B.
  EXPECT_EQ(testRowsWarning({1, 2, 3, 4}, {3, 4, 5}),
            QStringLiteral("Ces deux essais ne sont pas évalués sur les mêmes exemples de test : 2 en commun sur 4 "
                           "pour A et 3 pour B. Comparez leurs scores avec prudence."));
}

}  // namespace
}  // namespace kelvora

namespace kelvora {
namespace {

// The report a teacher hands out: the lines of the comparison with what differs in bold, how
// each training ended, the figure beside it, the loss of every epoch of both runs.
TEST(ComparisonReport, MarkdownWithTheSettingsTheFigureAndTheLossPerEpoch) {
  const ProjectDocument project = sampleProject();
  kelvora::Run a = sampleRun(project.dataset, QStringLiteral("Essai 1"), 0.9);
  kelvora::Run b = a;
  // The bar in this name would split a cell of a Markdown table. It must come out escaped in the
  // table's header, but unchanged in the title and in the figure's caption.
  b.name = QStringLiteral("Essai | dropout");
  b.training.learningRate = 0.05;
  // One epoch more than a, so the table of losses has to go on to the longer run's end, where a
  // has no value.
  b.epochs.resize(a.epochs.size() + 1);
  // Both numbers count from zero; the report shows them from one, as epochs 2 and 4.
  b.earlyStop = RunEarlyStop{1, 3};
  const QString md = comparisonReport(QStringLiteral("Manchots"), a, b, QStringLiteral("figure.svg"),
                                      QStringLiteral("figure.png"));
  const QStringList lines = md.split(u'\n');
  EXPECT_EQ(lines[0], QStringLiteral("# Comparaison de deux expériences : Essai 1 et Essai | dropout"));
  EXPECT_TRUE(lines.contains(QStringLiteral("| | A : Essai 1 | B : Essai \\| dropout |")));
  int bold = 0, plain = 0;
  // The expected lines come from comparisonRows itself, so the report must follow the same labels
  // and the same verdict on what differs, with bold marking a difference.
  for (const ComparisonRow& row : comparisonRows(a, b)) {
    const QString label =
        row.differs() ? QStringLiteral("| **%1** |").arg(row.label) : QStringLiteral("| %1 |").arg(row.label);
    bool found = false;
    for (const QString& line : lines) found = found || line.startsWith(label);
    EXPECT_TRUE(found) << row.label.toStdString();
    (row.differs() ? bold : plain) += 1;
  }
  // Both kinds of line must occur; otherwise the loop would have checked only one of the two
  // forms.
  EXPECT_GT(bold, 0);
  EXPECT_GT(plain, 0);
  EXPECT_TRUE(md.contains(QStringLiteral("arrêt anticipé après l’époque 4, poids de l’époque 2")));
  EXPECT_TRUE(
      lines.contains(QStringLiteral("![Perte par époque de Essai 1 et Essai | dropout](figure.svg)")));
  EXPECT_TRUE(md.contains(QStringLiteral("figure.png")));
  // Rows of the loss table are known by a digit as third character, as in "| 1". The lines of the
  // comparison begin with a letter or with the asterisks of bold text and the header with a bar,
  // so they are not counted.
  int epochRows = 0;
  for (const QString& line : lines)
    if (line.startsWith(u'|') && line.size() > 2 && line[2].isDigit()) ++epochRows;
  EXPECT_EQ(epochRows, int(b.epochs.size()));
  EXPECT_TRUE(md.contains(QStringLiteral("## Encodage de B")));
}

}  // namespace
}  // namespace kelvora
