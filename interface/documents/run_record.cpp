/*
 * Gathers the state at the end of a training into one Run that no longer depends on its sources.
 * buildRun copies the settings and scores, and uses the helpers here for the id, the shortened
 * loss curve and the encoding summary. It does not choose the witness rows: pickCheckRows does
 * that, and the rows and their outputs must already be in the sources when buildRun is called.
 */
#include "interface/documents/run_record.h"

#include "interface/documents/project_document.h"
#include "interface/documents/weights_text.h"
#include "interface/encoding/step_catalogue.h"

namespace kelvora {

namespace {

QStringList qtTexts(const std::vector<std::string>& texts) {
  QStringList out;
  out.reserve(qsizetype(texts.size()));
  for (const std::string& t : texts) out << QString::fromStdString(t);
  return out;
}

}  // namespace

QString runId(qint64 msSinceEpoch) { return QStringLiteral("essai-") + QString::number(msSinceEpoch, 36); }

std::vector<int32_t> pickCheckRows(const EncodedData& data) {
  const std::vector<int32_t>& part = !data.split.test.empty()         ? data.split.test
                                     : !data.split.validation.empty() ? data.split.validation
                                                                      : data.split.train;
  // A part of 4 rows gives those 4, and when the three parts are empty the result is empty.
  return {part.begin(), part.begin() + std::ptrdiff_t(std::min(part.size(), kWitnessRows))};
}

std::vector<LossPoint> downsampleCurve(const std::vector<LossPoint>& points, size_t limit) {
  const size_t count = points.size();
  // The small cases go first because the formula below divides by limit - 1: a limit of 1 would
  // divide by zero and a limit of 0 would wrap around.
  if (count <= limit) return points;
  if (limit == 0) return {};
  if (limit == 1) return {points.front()};
  std::vector<LossPoint> kept;
  kept.reserve(limit);
  // round(k·(L−1)/(limit−1)) with halves upwards, in whole numbers so that no rounding of a
  // double can move a point.
  const unsigned long long span = count - 1, steps = limit - 1;
  // With 11 points and a limit of 5, span is 10 and steps is 4, so the kept indices are 0, 3, 5, 8
  // and 10; 2.5 goes up to 3 and 7.5 to 8. As span is larger than steps here, no point is taken
  // twice.
  for (unsigned long long k = 0; k < limit; ++k)
    kept.push_back(points[size_t((2 * k * span + steps) / (2 * steps))]);
  return kept;
}

QStringList summariseEncoding(const FittedEncoding& fitted) {
  QStringList lines;
  for (const FittedField& field : fitted.fields) {
    const bool target = field.role == FieldRole::target;
    const QString head = QStringLiteral("%1 (%2)").arg(
        field.column, target ? QStringLiteral("cible") : QStringLiteral("entrée"));
    // A field without steps still gets a line. A classification target lists its classes there,
    // and other fields are said to be used as they are.
    if (field.steps.empty()) {
      const QString what = target && fitted.task == Task::classification
                               ? QStringLiteral("classes ") + fitted.classes.join(QStringLiteral(", "))
                               : QStringLiteral("utilisé tel quel");
      lines << head + QStringLiteral(" : ") + what;
      continue;
    }
    for (size_t k = 0; k < field.steps.size(); ++k) {
      const FittedStep& step = field.steps[k];
      lines << QStringLiteral("%1, %2. %3 : %4")
                   .arg(head)
                   .arg(k + 1)
                   .arg(stepLabel(step.spec.type), step.explanation);
    }
  }
  return lines;
}

// Both pointers are dereferenced straight away, so neither may be null.
Run buildRun(const RunSources& s) {
  const EncodedData& data = *s.data;
  const FittedEncoding& fitted = *s.fitted;
  Run run;
  run.id = runId(s.recordedAtMs);
  // Numbered from the count of runs in the project: with 2 already there, the new one is "Essai
  // 3".
  run.name = QStringLiteral("Essai %1").arg(s.runsBefore + 1);
  run.createdAt = documentTimestamp(s.recordedAtMs);
  run.task = data.task;
  run.datasetName = s.datasetName;
  run.datasetSha256 = s.datasetSha256;
  run.split = s.split;
  run.encoding = s.encoding;
  // The transforms the encoding really ran, in the project's order.
  for (const CustomTransform& t : s.projectTransforms)
    if (fitted.customVersions.count(t.id)) run.transforms.push_back(t);
  run.inputNames = qtTexts(data.inputNames);
  run.outputNames = qtTexts(data.outputNames);
  // Left empty for the other tasks.
  if (data.task == Task::classification) run.classes = qtTexts(data.classes);
  run.encodingSummary = summariseEncoding(fitted);
  run.model = s.model;
  // Taken from the same vector that is encoded as the weights below, so the count and the saved
  // text agree.
  run.parameterCount = qint64(s.parameters.size());
  run.training = s.training;
  run.epochs = s.epochs;
  run.lossCurve = downsampleCurve(s.lossPoints, kRunCurveLimit);
  run.validation = s.validation;
  run.test = s.test;
  run.weights = encodeWeights(s.parameters);
  run.check.indices.assign(s.witnessRows.begin(), s.witnessRows.end());
  run.check.outputs = s.witnessOutputs;
  run.durationMs = s.elapsedMs;
  run.samplesSeen = s.samplesSeen;
  // A training that stopped early at epoch 12 of 50 is not completed, so code that describes the
  // ending has to look at earlyStop before this flag.
  run.completed = s.finishedEpochs >= s.training.epochs;
  run.earlyStop = s.earlyStop;
  // The sizes are cast explicitly because brace initialisation refuses a narrowing from size_t to
  // int.
  run.splitSizes = {int(data.split.train.size()), int(data.split.validation.size()),
                    int(data.split.test.size())};
  return run;
}

}  // namespace kelvora
