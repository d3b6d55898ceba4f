// Each guided path checked against what its guide tells the learner: the example loaded as its
// card loads it, encoded with its preset (custom steps in the real sandbox process), its network
// trained to the last epoch by the engine's trainer with the preset's settings, then every claim
// of a step that can be measured is measured: a count the data step quotes, the inputs the
// encoding gives, a loss that goes down, a score above a trivial baseline, a transform whose
// removal changes a score in the stated direction, the trap file's warnings. A change to a
// generator, a shipped file or a preset that breaks a lesson fails here.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "engine/diagnostics.h"
#include "engine/metrics.h"
#include "engine/network.h"
#include "engine/rng.h"
#include "engine/trainer.h"
#include "interface/encoding/sandbox_client.h"
#include "interface/guide/dvf_preparation.h"
#include "interface/guide/example_catalogue.h"
#include "interface/guide/example_files.h"
#include "interface/shell/workspace/encoding_actions.h"
#include "interface/shell/workspace/example_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace_derived.h"
#include "interface/shell/workspace/workspace_writer.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

const QString kWorker = QStringLiteral(KELVORA_BIN_DIR "/kelvora-sandbox");

template <class Done>
bool waitUntil(Done done, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// What a learner has after the encoding step of one example.
struct Session {
  Workspace workspace;
  UiState ui;
  std::shared_ptr<const EncodedData> data;

  const ColumnProfile& profile(const char* column) const {
    for (const ColumnProfile& p : *workspace.profiles())
      if (p.name == QLatin1String(column)) return p;
    throw std::runtime_error(std::string("no column ") + column);
  }
  qsizetype topCount(const char* column, const char* value) const {
    for (const TopValue& t : profile(column).top)
      if (t.value == QString::fromUtf8(value)) return t.count;
    return 0;
  }
  // The rows dropped for a reason that mentions `reason`.
  qsizetype dropped(const QString& reason) const {
    qsizetype n = 0;
    for (const DroppedRows& d : workspace.encode().result->report.dropped)
      if (d.reason.contains(reason)) n += d.count;
    return n;
  }
};

// A finished training and its test evaluation.
struct Trained {
  std::vector<EpochRecord> epochs;
  Evaluation test;
  std::vector<std::vector<double>> codes;  // autoencoder: the bottleneck's values on each test row
};

class GuidedPaths : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sandbox_ = new SandboxClient(kWorker); }
  static void TearDownTestSuite() {
    delete sandbox_;
    sandbox_ = nullptr;
  }

  // Loaded from the card, the preset changed by `edit` as the learner would, then "Appliquer
  // l’encodage".
  static std::unique_ptr<Session> open(const char* id, const std::function<void(Workspace&)>& edit = {}) {
    auto session = std::make_unique<Session>();
    const ExampleEntry* entry = findExample(QString::fromLatin1(id));
    EXPECT_TRUE(entry);
    if (!entry) return nullptr;
    loadExample(session->workspace, session->ui, *entry);
    EXPECT_TRUE(session->workspace.table()) << session->workspace.importError().toStdString();
    if (!session->workspace.table()) return nullptr;
    if (edit) edit(session->workspace);
    QFuture<bool> encoded = applyEncoding(session->workspace, sandbox_);
    EXPECT_TRUE(waitUntil([&] { return encoded.isFinished(); }, 120000));
    EXPECT_TRUE(encoded.result()) << session->workspace.encode().error.toStdString();
    session->data = currentEncodedData(session->workspace);
    EXPECT_TRUE(session->data && session->workspace.model());
    if (!session->data || !session->workspace.model()) return nullptr;
    return session;
  }

  // The workspace's network trained to the end with the workspace's settings (or `settings`).
  static Trained train(const Session& s, std::optional<TrainingSettings> settings = std::nullopt) {
    const TrainingSettings config = settings.value_or(s.workspace.training());
    Rng rng(config.seed);
    Network network = Network::create(*s.workspace.model(), rng);
    Trainer trainer(network, *s.data, config);
    while (!trainer.finished()) trainer.trainEpoch();
    Trained out{trainer.epochs, evaluateSplit(network, *s.data, s.data->split.test, false), {}};
    if (s.data->task == Task::autoencoder) {
      // The code layer: the narrowest but the last.
      size_t code = 0;
      for (size_t l = 0; l + 1 < network.layers.size(); ++l)
        if (network.layers[l].units < network.layers[code].units) code = l;
      for (int32_t row : s.data->split.test) {
        std::span<const double> x = s.data->inputRow(size_t(row));
        for (size_t l = 0; l <= code; ++l) x = network.forwardLayer(l, x);
        out.codes.emplace_back(x.begin(), x.end());
      }
    }
    return out;
  }

  static SandboxClient* sandbox_;
};

SandboxClient* GuidedPaths::sandbox_ = nullptr;

const ClassificationMetrics& classification(const Trained& t) {
  return std::get<ClassificationMetrics>(t.test.metrics);
}
const RegressionMetrics& regression(const Trained& t) { return std::get<RegressionMetrics>(t.test.metrics); }

double majorityRate(const EncodedData& data) {
  std::map<int, int> counts;
  for (int32_t row : data.split.train) ++counts[(*data.labels)[size_t(row)]];
  const int majority = std::max_element(counts.begin(), counts.end(), [](auto a, auto b) {
                         return a.second < b.second;
                       })->first;
  int hits = 0;
  for (int32_t row : data.split.test) hits += (*data.labels)[size_t(row)] == majority;
  return double(hits) / double(data.split.test.size());
}

// The MAE of predicting the training mean, in source units (the first target).
double meanPredictionMae(const EncodedData& data) {
  const auto& steps = (*data.targetSteps)[0];
  const auto source = [&](int32_t row) { return invertTarget(steps, data.targetRow(size_t(row))[0]); };
  double mean = 0;
  for (int32_t row : data.split.train) mean += source(row);
  mean /= double(data.split.train.size());
  double absolute = 0;
  for (int32_t row : data.split.test) absolute += std::abs(source(row) - mean);
  return absolute / double(data.split.test.size());
}

double recallOf(const Trained& t, const EncodedData& data, const char* cls) {
  const auto at = std::find(data.classes.begin(), data.classes.end(), std::string(cls));
  return classification(t).perClass[size_t(at - data.classes.begin())].recall;
}

// The share of test rows whose nearest other test row in the code space has the same value of
// the column: how well the latent map groups what the network never saw.
double neighbourAgreement(const Session& s, const Trained& t, const char* column) {
  const qsizetype c = s.workspace.table()->columnIndex(QString::fromLatin1(column));
  const auto& sourceRows = s.workspace.encode().result->sourceRows;
  std::vector<QString> value;
  for (int32_t row : s.data->split.test)
    value.push_back(cellText(s.workspace.table()->cell(sourceRows[size_t(row)], c)).value_or(QString()));
  int agree = 0;
  for (size_t i = 0; i < t.codes.size(); ++i) {
    double best = INFINITY;
    size_t nearest = i;
    for (size_t j = 0; j < t.codes.size(); ++j) {
      if (j == i) continue;
      double d = 0;
      for (size_t k = 0; k < t.codes[i].size(); ++k)
        d += (t.codes[i][k] - t.codes[j][k]) * (t.codes[i][k] - t.codes[j][k]);
      if (d < best) best = d, nearest = j;
    }
    agree += value[i] == value[nearest];
  }
  return double(agree) / double(t.codes.size());
}

bool lossFell(const Trained& t) { return t.epochs.back().trainLoss < 0.8 * t.epochs.front().trainLoss; }

int fieldIndex(const Workspace& w, const char* column, const std::optional<QString>& label = std::nullopt) {
  for (size_t i = 0; i < w.encoding().fields.size(); ++i)
    if (w.encoding().fields[i].column == QLatin1String(column) &&
        (!label || w.encoding().fields[i].label == label))
      return int(i);
  return -1;
}

void ignoreField(Workspace& w, int index) {
  ASSERT_GE(index, 0);
  writable(w).encoding().fields[size_t(index)].role = FieldRole::ignore;
  writable(w).encoding().fields[size_t(index)].steps.clear();
}

TEST_F(GuidedPaths, Fruits) {
  const auto s = open("fruits");
  ASSERT_TRUE(s);
  // Data: the import reports the invalid cells.
  EXPECT_GE(s->profile("sucre_brix").invalid + s->profile("sucre_brix").missing, 3);
  EXPECT_GE(s->profile("acidite_ph").invalid + s->profile("acidite_ph").missing, 1);
  // Encoding: two inputs, three classes; the network of 51 parameters.
  EXPECT_EQ(s->data->inputSize, 2);
  EXPECT_EQ(s->data->classes.size(), 3u);
  EXPECT_EQ(Network(*s->workspace.model()).parameterCount(), 51u);
  const Trained t = train(*s);
  EXPECT_TRUE(lossFell(t));
  EXPECT_GT(classification(t).accuracy, majorityRate(*s->data) + 0.4);
  // "Passez le taux d’apprentissage de 0,1 à 2, puis à 0,001 : la perte s’emballe, ou n’avance
  // presque plus."
  for (double rate : {2.0, 0.001}) {
    TrainingSettings settings = s->workspace.training();
    settings.learningRate = rate;
    EXPECT_GT(train(*s, settings).epochs.back().trainLoss, 1.5 * t.epochs.back().trainLoss) << rate;
  }
}

TEST_F(GuidedPaths, Logements) {
  const auto s = open("logements");
  ASSERT_TRUE(s);
  EXPECT_GE(s->workspace.table()->columnIndex(QStringLiteral("adresse.quartier")), 0);
  EXPECT_GE(s->workspace.table()->columnIndex(QStringLiteral("adresse.ville")), 0);
  EXPECT_EQ(s->data->task, Task::regression);
  // A proposed network with one linear output for the price.
  EXPECT_EQ(s->workspace.model()->layers.back().units, 1);
  EXPECT_EQ(s->workspace.model()->layers.back().activation, "linear");
  EXPECT_EQ(s->profile("etage").missing, 17);
  const Trained t = train(*s);
  EXPECT_TRUE(lossFell(t));
  // The error in euros, and well below predicting the mean price.
  EXPECT_TRUE(regression(t).originalUnits);
  EXPECT_LT(regression(t).mae, 0.5 * meanPredictionMae(*s->data));
  EXPECT_GT(regression(t).r2, 0.7);
}

TEST_F(GuidedPaths, Glyphes) {
  const auto s = open("glyphes");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->data->task, Task::autoencoder);
  EXPECT_EQ(s->data->inputSize, 36);
  EXPECT_EQ(s->workspace.model()->layers[1].units, 2);
  const Trained t = train(*s);
  EXPECT_TRUE(lossFell(t));
  // Similar images fall near each other: the nearest code mostly has the same shape (chance 1/5).
  EXPECT_GT(neighbourAgreement(*s, t, "forme"), 0.6);
  // "Passez la couche « code » à 1 neurone, puis à 8": a wider code reconstructs better.
  const auto withCode = [&](int units) {
    const auto other =
        open("glyphes", [units](Workspace& w) { writable(w).model()->layers[1].units = units; });
    return std::get<AutoencoderMetrics>(train(*other).test.metrics).mse;
  };
  const double two = std::get<AutoencoderMetrics>(t.test.metrics).mse;
  EXPECT_GT(withCode(1), two);
  EXPECT_LT(withCode(8), two);
}

TEST_F(GuidedPaths, Spam) {
  const auto s = open("spam");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->topCount("categorie", "spam"), 476);
  EXPECT_EQ(s->topCount("categorie", "legitime"), 724);
  // "Un réseau à près de 90 entrées".
  EXPECT_GE(s->data->inputSize, 85);
  EXPECT_LE(s->data->inputSize, 95);
  const Trained t = train(*s);
  // Training is not over after a few epochs: validation still improves after the fourth.
  double early = INFINITY, later = INFINITY;
  for (const EpochRecord& e : t.epochs)
    (e.epoch < 4 ? early : later) = std::min(e.epoch < 4 ? early : later, *e.valLoss);
  EXPECT_LT(later, early - 0.01);
  EXPECT_GT(classification(t).accuracy, majorityRate(*s->data) + 0.2);
  // The spam indices carry the signal: without them, fewer spams are found.
  const auto without = open("spam", [](Workspace& w) {
    ignoreField(w, fieldIndex(w, "message", QStringLiteral("message (indices)")));
  });
  ASSERT_TRUE(without);
  EXPECT_EQ(without->data->inputSize, s->data->inputSize - 4);
  EXPECT_LT(recallOf(train(*without), *without->data, "spam"), recallOf(t, *s->data, "spam") - 0.05);
}

TEST_F(GuidedPaths, SmsReels) {
  const auto s = open("sms-reels");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->topCount("etiquette", "ham"), 4827);
  EXPECT_EQ(s->topCount("etiquette", "spam"), 747);
  EXPECT_EQ(s->data->inputSize, 155);
  const Trained t = train(*s);
  EXPECT_TRUE(lossFell(t));
  // Above the share of legitimate messages, and most spams found.
  EXPECT_GT(classification(t).accuracy, majorityRate(*s->data) + 0.05);
  EXPECT_GT(recallOf(t, *s->data, "spam"), 0.8);
  // "Réentraînez sans le second encodage de « texte », puis comparez le rappel".
  const auto without = open("sms-reels", [](Workspace& w) {
    ignoreField(w, fieldIndex(w, "texte", QStringLiteral("texte (signes)")));
  });
  ASSERT_TRUE(without);
  EXPECT_LT(recallOf(train(*without), *without->data, "spam"), recallOf(t, *s->data, "spam"));
}

TEST_F(GuidedPaths, Manchots) {
  const auto s = open("manchots");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->profile("longueur_bec_mm").missing, 2);
  EXPECT_EQ(s->profile("sexe").missing, 11);
  // The two penguins without beak measures are dropped with the transform's reason; the other
  // gaps are completed.
  EXPECT_EQ(s->dropped(QStringLiteral("mesure du bec manquante")), 2);
  EXPECT_EQ(s->workspace.encode().result->report.usedRows, 342);
  // One input per measure, per category (island 3, sex 2) and the beak's shape.
  EXPECT_EQ(s->data->inputSize, 10);
  const Trained t = train(*s);
  EXPECT_TRUE(lossFell(t));
  EXPECT_GT(classification(t).accuracy, 0.9);
  // Two species share an island and close measures: the errors, if any, are between them (with
  // the preset the test part has none).
  const auto& confusion = classification(t).confusion;
  const auto at = [&](const char* name) {
    return size_t(std::find(s->data->classes.begin(), s->data->classes.end(), std::string(name)) -
                  s->data->classes.begin());
  };
  const size_t adelie = at("Adelie"), chinstrap = at("Chinstrap");
  int between = 0, others = 0;
  for (size_t i = 0; i < confusion.size(); ++i)
    for (size_t j = 0; j < confusion.size(); ++j)
      if (i != j)
        ((i == adelie && j == chinstrap) || (i == chinstrap && j == adelie) ? between : others) +=
            confusion[i][j];
  EXPECT_GE(between, others);
  // "retirez « forme du bec », et regardez combien de lignes restent": all 344.
  const auto without = open("manchots", [](Workspace& w) {
    ignoreField(w, fieldIndex(w, "longueur_bec_mm", QStringLiteral("forme du bec")));
  });
  ASSERT_TRUE(without);
  EXPECT_EQ(without->workspace.encode().result->report.usedRows, 344);
}

TEST_F(GuidedPaths, Chiffres8x8) {
  const auto s = open("chiffres-8x8");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->data->inputSize, 67);
  EXPECT_EQ(s->data->classes.size(), 10u);
  const Trained t = train(*s);
  EXPECT_GT(*t.epochs.back().valMetric, *t.epochs.front().valMetric);
  EXPECT_GT(classification(t).accuracy, 0.9);
}

TEST_F(GuidedPaths, ChiffresLatents) {
  const auto s = open("chiffres-latents");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ui.view(), ViewId::architecture);
  EXPECT_EQ(s->data->inputSize, 64);
  EXPECT_EQ(s->workspace.model(), findExample(QStringLiteral("chiffres-latents"))->model);
  const Trained t = train(*s);
  EXPECT_TRUE(lossFell(t));
  // Without the labels, images of one digit lie close in the code: chance would be 1/10.
  EXPECT_GT(neighbourAgreement(*s, t, "chiffre"), 0.5);
  // "Passez la couche « code » de 2 à 8 neurones : la reconstruction s’améliore".
  const auto wider = open("chiffres-latents", [](Workspace& w) { writable(w).model()->layers[1].units = 8; });
  ASSERT_TRUE(wider);
  EXPECT_LT(std::get<AutoencoderMetrics>(train(*wider).test.metrics).mse,
            std::get<AutoencoderMetrics>(t.test.metrics).mse);
}

TEST_F(GuidedPaths, Vins) {
  const auto s = open("vins");
  ASSERT_TRUE(s);
  EXPECT_NE(
      std::find(s->data->inputNames.begin(), s->data->inputNames.end(), std::string("part de SO₂ libre")),
      s->data->inputNames.end());
  const Trained t = train(*s);
  EXPECT_TRUE(regression(t).originalUnits);  // in points of mark
  EXPECT_LT(regression(t).mae, meanPredictionMae(*s->data));
  EXPECT_GT(regression(t).r2, 0.2);
  // "la perte baisse régulièrement": validation loss lower at the end than after the first epoch.
  EXPECT_LT(*t.epochs.back().valLoss, *t.epochs.front().valLoss);
  // The marks are whole numbers (the points stand in columns), and the predictions are drawn
  // towards the middle: they spread less than the marks.
  Network network = [&] {
    Rng rng(s->workspace.training().seed);
    Network n = Network::create(*s->workspace.model(), rng);
    Trainer trainer(n, *s->data, s->workspace.training());
    while (!trainer.finished()) trainer.trainEpoch();
    return n;
  }();
  const Evaluation detailed = evaluateSplit(network, *s->data, s->data->split.test, true);
  double meanActual = 0, meanPredicted = 0;
  for (const Prediction& p : *detailed.predictions) {
    EXPECT_EQ(p.actual[0], std::round(p.actual[0]));
    meanActual += p.actual[0];
    meanPredicted += p.output[0];
  }
  const double n = double(detailed.predictions->size());
  meanActual /= n;
  meanPredicted /= n;
  double spreadActual = 0, spreadPredicted = 0;
  for (const Prediction& p : *detailed.predictions) {
    spreadActual += (p.actual[0] - meanActual) * (p.actual[0] - meanActual);
    spreadPredicted += (p.output[0] - meanPredicted) * (p.output[0] - meanPredicted);
  }
  EXPECT_LT(spreadPredicted, spreadActual);
}

TEST_F(GuidedPaths, Revenus) {
  const auto s = open("revenus");
  ASSERT_TRUE(s);
  // The "?" are read as missing.
  EXPECT_EQ(s->profile("statut_emploi").missing, 350);
  EXPECT_EQ(s->profile("profession").missing, 352);
  EXPECT_EQ(s->profile("pays").missing, 94);
  // At most 8 countries and "(autre)".
  int countries = 0;
  for (const std::string& name : s->data->inputNames) countries += name.rfind("pays = ", 0) == 0;
  EXPECT_EQ(countries, 9);
  const Trained t = train(*s);
  EXPECT_GT(classification(t).accuracy, majorityRate(*s->data) + 0.05);
}

// The Annecy sales are not shipped. The path is checked on a small file in the DVF layout,
// made up here, prepared as the home view's button does and read from the data folder; the
// claims about the real market (the price histogram, the badly estimated sales) need the real
// file and are not checked.
TEST_F(GuidedPaths, AnnecyOnAPreparedFile) {
  QTemporaryDir folder;
  const QString before = preparedExampleFolder();
  setPreparedExampleFolder(folder.path());
  QByteArray dvf =
      "id_mutation,date_mutation,nature_mutation,valeur_fonciere,code_commune,type_local,surface_reelle_bati,"
      "nombre_pieces_principales,surface_terrain,longitude,latitude\n";
  Rng rng(74010);
  for (int i = 0; i < 300; ++i) {
    const bool house = i % 9 == 0;
    const double surface = house ? 80 + 120 * rng.next() : 20 + 90 * rng.next();
    const double lat = 45.86 + 0.08 * rng.next(), lon = 6.08 + 0.08 * rng.next();
    const double price = surface * (4500 + 3000 * (lat - 45.86) / 0.08) * (0.9 + 0.2 * rng.next());
    dvf += QStringLiteral("m%1,2024-%2-10,Vente,%3,74010,%4,%5,%6,%7,%8,%9\n")
               .arg(i)
               .arg(1 + i % 12, 2, 10, QChar(u'0'))
               .arg(std::round(price))
               .arg(house ? "Maison" : "Appartement")
               .arg(std::round(surface))
               .arg(1 + int(surface / 25))
               .arg(house ? QString::number(std::round(200 + 800 * rng.next())) : QString())
               .arg(lon, 0, 'f', 5)
               .arg(lat, 0, 'f', 5)
               .toUtf8();
  }
  const PreparedDvf prepared = prepareDvf(dvf);
  QDir().mkpath(folder.filePath(QStringLiteral("reels")));
  QFile out(preparedExamplePath(QString::fromLatin1(annecySalesFile)));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(prepared.csv);
  out.close();
  ASSERT_TRUE(exampleFileAvailable(QString::fromLatin1(annecySalesFile)));

  const auto s = open("annecy");
  setPreparedExampleFolder(before);
  ASSERT_TRUE(s);
  // The month on a circle, in two numbers; the price through ln(1 + x), brought back in euros.
  int season = 0;
  for (const std::string& name : s->data->inputNames)
    season += QString::fromStdString(name).startsWith(QStringLiteral("saison"));
  EXPECT_EQ(season, 2);
  const Trained t = train(*s);
  EXPECT_TRUE(lossFell(t));
  EXPECT_TRUE(regression(t).originalUnits);
  EXPECT_LT(regression(t).mae, meanPredictionMae(*s->data));
}

TEST_F(GuidedPaths, AtelierPieges) {
  const auto s = open("atelier-pieges");
  ASSERT_TRUE(s);
  // The import's warnings name the malformed lines; the profile counts what cannot be read.
  EXPECT_GE(s->workspace.table()->warnings.size(), 2);
  EXPECT_GE(s->profile("temperature_c").missing + s->profile("temperature_c").invalid +
                s->profile("temperature_c").nonFinite,
            30);
  EXPECT_GE(s->topCount("boutique", "Nord") + s->topCount("boutique", "nord"), 2);
  // The rows that cannot be repaired are dropped with their reason.
  EXPECT_FALSE(s->workspace.encode().result->report.dropped.empty());
  const Trained t = train(*s);
  EXPECT_TRUE(lossFell(t));
  EXPECT_TRUE(regression(t).originalUnits);  // in coffees sold
  EXPECT_LT(regression(t).mae, 0.7 * meanPredictionMae(*s->data));
}

// Every entry of the catalogue has its path check above.
TEST_F(GuidedPaths, CoverTheWholeCatalogue) {
  const QStringList checked = {"fruits",    "logements", "glyphes",      "spam",
                               "sms-reels", "manchots",  "chiffres-8x8", "chiffres-latents",
                               "vins",      "revenus",   "annecy",       "atelier-pieges"};
  QStringList ids;
  for (const ExampleEntry& entry : exampleCatalogue()) ids << entry.id;
  EXPECT_EQ(ids, checked);
}

}  // namespace
}  // namespace kelvora
