/*
 * Turns the members of a run into the short French texts people read. The helpers at the top each
 * produce one cell of the comparison, and comparisonRows applies them to both runs through a fixed
 * table, so both sides are worded alike. The public functions also give one-line summaries of
 * scores, settings, layer sizes and date. Nothing here changes a run.
 */
#include "interface/documents/run_texts.h"

#include <algorithm>
#include <iterator>

#include <QDateTime>
#include <QTimeZone>

#include "engine/model_spec.h"
#include "interface/shell/core/format.h"
#include "interface/shell/core/number_text.h"

namespace kelvora {

namespace {

// The length is passed explicitly because a string_view need not end with a zero.
QString utf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QString optimizerId(const TrainingSettings& t) { return utf8(optimizerName(t.optimizer)); }

// The first 12 characters of the fingerprint set apart datasets that share a name but not their
// content.
QString dataText(const Run& r) {
  return QStringLiteral("%1 (%2…)").arg(r.datasetName, r.datasetSha256.left(12));
}

QString splitText(const Run& r) {
  return QStringLiteral("%1 / %2 / %3, graine %4")
      .arg(formatPercent(r.split.train, 0), formatPercent(r.split.validation, 0),
           formatPercent(r.split.test, 0), canonicalNumber(r.split.seed));
}

QString examplesText(const Run& r) {
  return QStringLiteral("%1 / %2 / %3")
      .arg(formatCount(r.splitSizes.train), formatCount(r.splitSizes.validation),
           formatCount(r.splitSizes.test));
}

// The count covers the whole list while the names stop at six: eight inputs a to h give "8 : a, b,
// c, d, e, f…". For a shorter list, mid returns what there is.
QString inputsText(const Run& r) {
  const QStringList first = r.inputNames.mid(0, 6);
  QString names = first.join(QStringLiteral(", "));
  if (r.inputNames.size() > 6) names += QStringLiteral("…");
  return QStringLiteral("%1 : %2").arg(r.inputNames.size()).arg(names);
}

// The version is part of the text, so two runs that used the same transform before and after an
// edit to version 3 show "v2" and "v3".
QString transformsText(const Run& r) {
  if (r.transforms.empty()) return QStringLiteral("aucune");
  QStringList parts;
  for (const CustomTransform& t : r.transforms) parts << QStringLiteral("%1 v%2").arg(t.name).arg(t.version);
  return parts.join(QStringLiteral(", "));
}

QString activationsText(const Run& r) {
  QStringList labels;
  for (const LayerSpec& layer : r.model.layers) {
    // A dropout layer has no activation: its rate tells the two runs apart.
    if (isDropout(layer)) {
      labels << QStringLiteral("dropout %1").arg(formatNumber(layer.rate, 2));
      continue;
    }
    // An identifier that findActivation does not know is shown as stored, so the layer keeps its
    // place in the list.
    const ActivationInfo* info = findActivation(layer.activation);
    labels << (info ? utf8(info->label) : QString::fromStdString(layer.activation));
  }
  return labels.join(QStringLiteral(", "));
}

QString optimizerText(const Run& r) {
  const TrainingSettings& t = r.training;
  QString text = QStringLiteral("%1, η = %2")
                     .arg(utf8(optimizerInfo(t.optimizer).label), formatNumber(t.learningRate, 5));
  // Momentum is shown for SGD alone. A value left in the settings of another optimizer therefore
  // does not make two runs look different.
  if (t.optimizer == OptimizerKind::sgd) text += QStringLiteral(", μ = ") + formatNumber(t.momentum);
  return text;
}

// The middle part sets recorded epochs against planned ones: a batch of 32 stopped after 12 of 50
// epochs starts "32 · 12/50", and the weight decay follows.
QString batchEpochsText(const Run& r) {
  return QStringLiteral("%1 · %2/%3 · %4")
      .arg(formatNumber(r.training.batchSize))
      .arg(r.epochs.size())
      .arg(formatNumber(r.training.epochs), formatNumber(r.training.weightDecay, 6));
}

}  // namespace

QString metricsSummary(const std::optional<Metrics>& metrics) {
  if (!metrics) return QStringLiteral("-");
  if (const auto* c = std::get_if<ClassificationMetrics>(&*metrics))
    return formatPercent(c->accuracy, 1) + QStringLiteral(" de bonnes réponses");
  if (const auto* r = std::get_if<RegressionMetrics>(&*metrics))
    return QStringLiteral("MAE %1 · R² %2").arg(formatNumber(r->mae, 2), formatNumber(r->r2, 3));
  // std::get throws if the variant holds something else, so a new kind of metrics needs its own
  // branch before this line.
  const auto& a = std::get<AutoencoderMetrics>(*metrics);
  return QStringLiteral("reconstruction ") + formatNumber(a.mse, 5);
}

// The caller chooses the separator; the comparison's architecture row passes an arrow, giving for
// instance "4 → 8 → 3".
QString runLayerSizes(const Run& run, const QString& separator) {
  QStringList sizes;
  for (double size : layerSizes(run.model)) sizes << canonicalNumber(size);
  return sizes.join(separator);
}

QString runSettingsText(const Run& run) {
  QString text = QStringLiteral("%1 η %2 · lot %3 · %4 ép.")
                     .arg(optimizerId(run.training), formatNumber(run.training.learningRate, 4),
                          formatNumber(run.training.batchSize))
                     .arg(run.epochs.size());
  // The order of the tests matters: a run stopped early may also be incomplete, and it should show
  // its best epoch, not the plain "arrêté". The stored epoch counts from 0, hence the + 1.
  if (run.earlyStop)
    text += QStringLiteral(" (arrêt anticipé, meilleure époque %1)").arg(run.earlyStop->bestEpoch + 1);
  else if (!run.completed)
    text += QStringLiteral(" (arrêté)");
  return text;
}

QString runDateText(const Run& run) {
  QDateTime moment = QDateTime::fromString(run.createdAt, Qt::ISODateWithMs);
  // A date that cannot be parsed is shown as it was saved. A valid one moves from UTC to the
  // machine's time zone, which can change the day: 22:30 becomes 00:30 the next day two hours
  // further east.
  if (!moment.isValid()) return run.createdAt;
  return moment.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

std::vector<ComparisonRow> comparisonRows(const Run& a, const Run& b) {
  using Text = QString (*)(const Run&);
  // The text is a plain function pointer, so the lambdas in the table cannot capture anything;
  // what they need must come from the run they are given.
  struct Line {
    const char16_t* label;
    Text text;
  };
  // The order of this table is the order of the rows returned, and so of the report's table. A new
  // line needs only a label and a function from a run to its text.
  static const Line lines[] = {
      {u"Données", dataText},
      {u"Séparation", splitText},
      {u"Exemples", examplesText},
      {u"Entrées", inputsText},
      {u"Transformations JS", transformsText},
      {u"Architecture", [](const Run& r) { return runLayerSizes(r, QStringLiteral(" → ")); }},
      {u"Activations", activationsText},
      {u"Paramètres", [](const Run& r) { return formatCount(double(r.parameterCount)); }},
      {u"Optimiseur", optimizerText},
      {u"Lot · époques · L2", batchEpochsText},
      {u"Graine", [](const Run& r) { return canonicalNumber(r.training.seed); }},
      {u"Durée de calcul", [](const Run& r) { return formatDuration(r.durationMs); }},
      {u"Test", [](const Run& r) { return metricsSummary(r.test); }},
      {u"Validation", [](const Run& r) { return metricsSummary(r.validation); }},
  };
  std::vector<ComparisonRow> rows;
  for (const Line& line : lines) rows.push_back({QString::fromUtf16(line.label), line.text(a), line.text(b)});
  return rows;
}

QString testRowsWarning(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  // The copies are sorted for two reasons: the same rows in another order must count as equal, and
  // set_intersection requires sorted ranges.
  std::vector<int32_t> sortedA = a, sortedB = b;
  std::sort(sortedA.begin(), sortedA.end());
  std::sort(sortedB.begin(), sortedB.end());
  if (sortedA == sortedB) return {};
  std::vector<int32_t> shared;
  std::set_intersection(sortedA.begin(), sortedA.end(), sortedB.begin(), sortedB.end(),
                        std::back_inserter(shared));
  // With test rows 5, 2, 9 for A and 9, 5, 7, 1 for B, the shared rows are 5 and 9, and the
  // message says 2 in common out of 3 for A and 4 for B.
  return QStringLiteral(
             "Ces deux essais ne sont pas évalués sur les mêmes exemples de test : %1 en commun sur %2 pour A "
             "et %3 pour B. Comparez leurs scores avec prudence.")
      .arg(formatCount(double(shared.size())), formatCount(double(a.size())), formatCount(double(b.size())));
}

}  // namespace kelvora
