#include "interface/encoding/encoding_builder.h"

#include <QHash>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <memory>

#include "base/large_pages.h"
#include "base/parallel.h"
#include "interface/encoding/field_encoder.h"
#include "interface/encoding/field_encoding_reference.h"
#include "interface/encoding/sandbox_values.h"
#include "interface/encoding/step_applier.h"
#include "interface/encoding/step_catalogue.h"
#include "interface/encoding/step_values.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/text.h"

namespace kelvora {

namespace {

std::vector<std::string> utf8List(const QStringList& texts) {
  std::vector<std::string> out;
  out.reserve(size_t(texts.size()));
  for (const QString& t : texts) out.push_back(t.toStdString());
  return out;
}

}  // namespace

std::vector<std::vector<TargetStep>> targetInverseSteps(const FittedField& target, int outputSize) {
  std::vector<std::vector<TargetStep>> out(size_t(std::max(outputSize, 0)));
  for (size_t k = 0; k < out.size(); ++k) {
    const auto pick = [k](const std::vector<double>& values) {
      return k < values.size() ? values[k] : values[0];
    };
    for (const FittedStep& step : target.steps) {
      const StepType type = step.spec.type;
      const StepParams& p = step.params;
      if (type == StepType::standardize && p.kind == StepParamsKind::affine && !p.mean.empty() &&
          !p.std.empty()) {
        TargetStep t;
        t.type = TargetStepType::standardize;
        t.mean = pick(p.mean);
        t.std = pick(p.std);
        out[k].push_back(t);
      } else if (type == StepType::minmax && p.kind == StepParamsKind::range && !p.min.empty() &&
                 !p.max.empty()) {
        TargetStep t;
        t.type = TargetStepType::minmax;
        t.min = pick(p.min);
        t.max = pick(p.max);
        out[k].push_back(t);
      } else if (type == StepType::log1p) {
        TargetStep t;
        t.type = TargetStepType::log1p;
        out[k].push_back(t);
      }
    }
  }
  return out;
}

// ---- The build

namespace {

// fn(0) ... fn(count - 1) through the program's parallel loop, on as many threads as the
// processor has. The steps keep Qt per-thread objects (PerThread), so the calling thread is
// made known to Qt first: without an application yet (a tool that encodes before making its
// window), Qt takes the first thread that asks for its thread data as the main one, which
// must never be a worker.
template <class Fn>
void sideBySide(size_t count, const Fn& fn) {
  QThread::currentThread();
  parallel::forEach(int(count), parallel::hardwareThreads(), fn);
}

}  // namespace

struct EncodingBuild::State {
  enum class Phase { start, fields, finish, done };

  // Copies taken at the start.
  Table table;
  EncodingSpec spec;
  SplitSettings splitSettings;
  std::vector<CustomTransform> transforms;
  bool sandboxAvailable = false;

  EncodeResult result;
  Phase phase = Phase::start;

  std::vector<size_t> usedFields;     // indices into spec.fields, plan order
  std::optional<size_t> targetField;  // index into spec.fields
  std::vector<qsizetype> usable;      // table rows, ascending
  QStringList classOfPosition;        // classification: the target's cellText per usable row
  std::vector<int32_t> positionOf;    // table row -> position in usable, or -1
  SplitResult split;
  std::unique_ptr<BuildContext> context;

  // Drops: the first reason of each row, and each reason's count and examples.
  std::vector<int32_t> dropReason;   // per table row, -1 when kept
  std::vector<DroppedRows> reasons;  // in order of first occurrence
  QHash<QString, int> reasonIndex;
  qsizetype droppedRows = 0;

  // The fields to encode (every used field but a classification target), in plan order, and
  // the next one whose results are taken in.
  std::vector<std::unique_ptr<FieldEncoder>> encoders;
  std::vector<const FieldSpec*> encodedFields;  // the field each encoder encodes
  // The reference build: each field by encodeFieldReference instead of its encoder.
  bool reference = false;
  std::vector<FieldOutcome> outcomes;
  size_t nextEncoder = 0;
  std::vector<FittedField> fittedFields;
  std::map<QString, int> customVersions;

  // The numbers of every usable row (rows in usable order until finish() keeps the rows that
  // passed): the inputs side by side in plan order, and a regression target's.
  std::vector<double> inputs, targets;
  size_t inputWidth = 0, targetWidth = 0;

  // A build stops with an error in its report (not a failure of the build itself): each
  // phase returns once stopped() holds, and the build goes no further.
  void stop(const QString& error) { result.report.errors.append(error); }
  bool stopped() const { return !result.report.errors.isEmpty(); }

  void drop(qsizetype row, const QString& reason) {
    if (dropReason[size_t(row)] >= 0) return;
    auto it = reasonIndex.constFind(reason);
    int index;
    if (it == reasonIndex.constEnd()) {
      index = int(reasons.size());
      reasons.push_back({reason, 0, {}});
      reasonIndex.insert(reason, index);
    } else {
      index = *it;
    }
    dropReason[size_t(row)] = index;
    ++droppedRows;
    DroppedRows& r = reasons[size_t(index)];
    ++r.count;
    if (r.examples.size() < 8) r.examples.push_back(row + 1);
  }

  bool isDropped(qsizetype row) const { return dropReason[size_t(row)] >= 0; }

  void start();
  void findUsableRows();
  void splitUsableRows();
  std::optional<SandboxRequest> encodeFields();
  void takeField(FieldEncoder& encoder);
  void writeNumbers();
  void finish();
  QStringList decideClasses(QHash<QString, int>& classIndex);
  std::vector<size_t> keptPositions();
  EncodedData assemble(const std::vector<size_t>& kept, const QStringList& classes,
                       const QHash<QString, int>& classIndex, std::optional<size_t> targetFitted,
                       const QStringList& inputNames, const QStringList& outputNames);
};

void EncodingBuild::State::start() {
  EncodeReport& report = result.report;
  report.totalRows = table.rowCount();
  report.errors = validateEncoding(table, spec, transforms);
  if (stopped()) return;
  for (size_t i = 0; i < spec.fields.size(); ++i) {
    if (spec.fields[i].role == FieldRole::ignore) continue;
    usedFields.push_back(i);
    if (!targetField && spec.fields[i].role == FieldRole::target) targetField = i;
  }
  findUsableRows();
  if (stopped()) return;
  splitUsableRows();

  QStringList labels;
  for (size_t i : usedFields) {
    const QString l = fieldLabel(spec.fields[i]);
    if (labels.contains(l))
      return stop(QStringLiteral(
          "Deux encodages portent le même nom : donnez un libellé distinct à chaque encodage d’une "
          "même colonne."));
    labels.append(l);
  }

  context = std::make_unique<BuildContext>(
      BuildContext{table, usable, positionOf, split.train, transforms, sandboxAvailable});
  for (size_t i : usedFields) {
    const FieldSpec& field = spec.fields[i];
    if (spec.task == Task::classification && field.role == FieldRole::target) continue;
    encoders.push_back(std::make_unique<FieldEncoder>(*context, field));
    encodedFields.push_back(&field);
  }
}

// The rows whose target is not missing, in table order.
void EncodingBuild::State::findUsableRows() {
  const qsizetype rowCount = table.rowCount();
  dropReason.assign(size_t(rowCount), -1);
  if (targetField) {
    const FieldSpec& target = spec.fields[*targetField];
    const qsizetype targetColumn = table.columnIndex(target.column);
    const QString reason = QStringLiteral("cible « %1 » manquante").arg(target.column);
    table.cells().forEachInColumn(targetColumn, [&](qsizetype row, const CellView& cell) {
      if (isMissing(cell)) drop(row, reason);
    });
  }
  positionOf.assign(size_t(rowCount), -1);
  for (qsizetype row = 0; row < rowCount; ++row)
    if (!isDropped(row)) {
      positionOf[size_t(row)] = int32_t(usable.size());
      usable.push_back(row);
    }
  if (usable.size() < 3)
    stop(QStringLiteral(
        "Moins de trois lignes utilisables : impossible de séparer entraînement, validation et test."));
}

// Training, validation and test parts of the usable rows, with the duplicates' warnings.
void EncodingBuild::State::splitUsableRows() {
  EncodeReport& report = result.report;
  std::vector<qsizetype> columns;
  for (size_t i : usedFields) columns.push_back(table.columnIndex(spec.fields[i].column));
  std::optional<QStringList> classOf;
  if (spec.task == Task::classification && targetField) {
    const qsizetype targetColumn = table.columnIndex(spec.fields[*targetField].column);
    classOfPosition.reserve(qsizetype(usable.size()));
    for (qsizetype row : usable)
      classOfPosition.append(cellText(table.cell(row, targetColumn)).value_or(QString()));
    classOf = classOfPosition;
  }
  split = splitRows(table, usable, columns, splitSettings, classOf);  // may fail: not a report error
  report.split = {qsizetype(split.train.size()), qsizetype(split.validation.size()),
                  qsizetype(split.test.size()), split.duplicateRows, split.crossSplitDuplicates};
  if (split.duplicateRows > 0)
    report.warnings.append(
        QStringLiteral(
            "%1 lignes ont un doublon exact : chaque groupe de doublons est resté dans un seul ensemble.")
            .arg(split.duplicateRows));
  if (split.crossSplitDuplicates > 0)
    report.warnings.append(
        QStringLiteral("%1 doublon(s) exact(s) répartis entre deux ensembles : risque de fuite, "
                       "l’évaluation sera optimiste.")
            .arg(split.crossSplitDuplicates));
}

std::optional<SandboxRequest> EncodingBuild::State::encodeFields() {
  if (reference) {
    for (const FieldSpec* field : encodedFields) {
      outcomes.push_back(encodeFieldReference(*context, *field));
      const FieldOutcome& outcome = outcomes.back();
      result.report.warnings += outcome.warnings;
      if (outcome.error) {
        stop(*outcome.error);
        return std::nullopt;
      }
      fittedFields.push_back(outcome.fitted);
    }
    return std::nullopt;
  }
  // Without custom steps nothing waits: the fields run side by side, each on its own data. With
  // them, one after the other, as the sandbox answers.
  const bool custom = std::any_of(usedFields.begin(), usedFields.end(), [this](size_t i) {
    const auto& steps = spec.fields[i].steps;
    return std::any_of(steps.begin(), steps.end(),
                       [](const StepSpec& s) { return s.type == StepType::custom; });
  });
  if (!custom && nextEncoder == 0 && encoders.size() > 1)
    sideBySide(encoders.size(), [this](int i) { encoders[size_t(i)]->run(); });
  while (nextEncoder < encoders.size()) {
    FieldEncoder& encoder = *encoders[nextEncoder];
    if (auto request = encoder.run()) return request;
    takeField(encoder);
    if (stopped()) return std::nullopt;
    ++nextEncoder;
  }
  return std::nullopt;
}

void EncodingBuild::State::takeField(FieldEncoder& encoder) {
  result.report.warnings += encoder.warnings;
  for (const auto& [id, version] : encoder.customVersions) customVersions[id] = version;
  if (encoder.error) return stop(*encoder.error);
  fittedFields.push_back(std::move(encoder.fitted));
}

void EncodingBuild::State::writeNumbers() {
  // Where each field's numbers go: inputs one after the other, the target (regression only:
  // a class is not encoded by steps) in its own matrix.
  std::vector<double*> destination(encoders.size(), nullptr);
  std::vector<size_t> offset(encoders.size(), 0);
  std::optional<size_t> target;
  for (size_t f = 0; f < encoders.size(); ++f) {
    const size_t width = size_t(reference ? outcomes[f].width : encoders[f]->width());
    if (fittedFields[f].role == FieldRole::input) {
      offset[f] = inputWidth;
      inputWidth += width;
    } else if (fittedFields[f].role == FieldRole::target && !target) {
      target = f;
      targetWidth = width;
    }
  }
  resizeLarge(inputs, usable.size() * inputWidth);
  resizeLarge(targets, usable.size() * targetWidth);
  for (size_t f = 0; f < encoders.size(); ++f) {
    if (fittedFields[f].role == FieldRole::input) destination[f] = inputs.data() + offset[f];
    if (target == f) destination[f] = targets.data();
  }

  if (reference) {
    for (size_t f = 0; f < encoders.size(); ++f) {
      const size_t stride = target == f ? targetWidth : inputWidth;
      if (destination[f])
        for (size_t p = 0; p < usable.size(); ++p)
          std::copy(outcomes[f].numbers[p].begin(), outcomes[f].numbers[p].end(),
                    destination[f] + p * stride);
      for (const auto& [row, reason] : outcomes[f].drops) drop(row, reason);
    }
    return;
  }

  // Rows in parts that threads take in turn; inside a part, a few hundred rows at a time go
  // through every field, so that a row's numbers are written while it is in the cache.
  constexpr size_t kPart = 8192, kBatch = 256;
  const size_t parts = (usable.size() + kPart - 1) / kPart;
  std::vector<std::vector<WriteDrops>> failures(parts, std::vector<WriteDrops>(encoders.size()));
  const auto writePart = [&](int p) {
    const size_t part = size_t(p);
    const size_t end = std::min(usable.size(), (part + 1) * kPart);
    for (size_t first = part * kPart; first < end; first += kBatch) {
      const size_t last = std::min(end, first + kBatch);
      for (size_t f = 0; f < encoders.size(); ++f)
        if (destination[f])
          encoders[f]->write(first, last, destination[f], target == f ? targetWidth : inputWidth,
                             failures[part][f]);
    }
  };
  sideBySide(parts, writePart);

  // The drops, field after field, in the order the fields made them.
  for (size_t f = 0; f < encoders.size(); ++f) {
    FieldEncoder& encoder = *encoders[f];
    for (const auto& part : failures) encoder.addWriteDrops(part[f]);
    encoder.endWriteDrops();
    for (auto& [row, reason] : encoder.drops) drop(row, reason);
    encoders[f].reset();
  }
}

void EncodingBuild::State::finish() {
  EncodeReport& report = result.report;
  QHash<QString, int> classIndex;
  const QStringList classes = decideClasses(classIndex);
  if (stopped()) return;

  std::vector<DroppedRows> dropped = reasons;
  std::stable_sort(dropped.begin(), dropped.end(),
                   [](const DroppedRows& a, const DroppedRows& b) { return a.count > b.count; });
  report.dropped = std::move(dropped);
  const std::vector<size_t> kept = keptPositions();
  if (spec.onRowError == RowErrorPolicy::block && droppedRows > 0)
    return stop(
        QStringLiteral("%1 ligne(s) ne peuvent pas être encodées et le plan demande de ne rien écarter.")
            .arg(droppedRows));

  QStringList inputNames, outputNames;
  std::optional<size_t> targetFitted;
  for (size_t f = 0; f < fittedFields.size(); ++f) {
    if (fittedFields[f].role == FieldRole::input)
      inputNames += fittedFields[f].names;
    else if (fittedFields[f].role == FieldRole::target && !targetFitted)
      targetFitted = f;
  }
  if (spec.task == Task::autoencoder)
    outputNames = inputNames;
  else if (targetFitted)
    outputNames = fittedFields[*targetFitted].names;

  EncodedData data = assemble(kept, classes, classIndex, targetFitted, inputNames, outputNames);
  report.usedRows = qsizetype(kept.size());
  report.split.train = qsizetype(data.split.train.size());
  report.split.validation = qsizetype(data.split.validation.size());
  report.split.test = qsizetype(data.split.test.size());
  if (data.split.train.empty()) return stop(QStringLiteral("Le jeu d’entraînement est vide après encodage."));
  if (data.split.test.empty())
    report.warnings.append(QStringLiteral("Le jeu de test est vide : l’évaluation finale sera impossible."));
  if (spec.task == Task::regression && targetFitted)
    data.targetSteps = targetInverseSteps(fittedFields[*targetFitted], int(outputNames.size()));
  data.inputNames = utf8List(inputNames);
  data.outputNames = utf8List(outputNames);

  FittedEncoding fitted;
  fitted.task = spec.task;
  fitted.fields = std::move(fittedFields);
  fitted.classes = classes;
  if (targetField) fitted.targetColumn = spec.fields[*targetField].column;
  fitted.inputNames = inputNames;
  fitted.outputNames = outputNames;
  fitted.targetSteps = data.targetSteps;
  fitted.customVersions = customVersions;

  result.sourceRows.reserve(kept.size());
  for (size_t p : kept) result.sourceRows.push_back(int32_t(usable[p]));
  result.data = std::move(data);
  result.fitted = std::move(fitted);
}

// Classification: the classes the training rows still kept hold, in French order, and the
// rows of other classes dropped; the target's record joins the fitted fields.
QStringList EncodingBuild::State::decideClasses(QHash<QString, int>& classIndex) {
  QStringList classes;
  if (spec.task != Task::classification || !targetField) return classes;
  const FieldSpec& target = spec.fields[*targetField];
  QHash<QString, bool> seen;
  for (qsizetype row : split.train) {
    if (isDropped(row)) continue;
    const QString& c = classOfPosition[positionOf[size_t(row)]];
    if (!seen.contains(c)) {
      seen.insert(c, true);
      classes.append(c);
    }
  }
  std::sort(classes.begin(), classes.end(),
            [](const QString& a, const QString& b) { return frenchCompare(a, b, true) < 0; });
  if (classes.size() < 2) {
    stop(QStringLiteral("Il faut au moins deux classes différentes dans le jeu d’entraînement."));
    return classes;
  }
  for (qsizetype i = 0; i < classes.size(); ++i) classIndex.insert(classes[i], int(i));
  for (size_t p = 0; p < usable.size(); ++p)
    if (!classIndex.contains(classOfPosition[qsizetype(p)]))
      drop(usable[p], QStringLiteral("classe absente du jeu d’entraînement"));
  fittedFields.push_back({target.column, target.column, FieldRole::target, {}, classes});
  return classes;
}

// The usable positions of the rows no field dropped.
std::vector<size_t> EncodingBuild::State::keptPositions() {
  std::vector<size_t> kept;
  for (size_t p = 0; p < usable.size(); ++p)
    if (!isDropped(usable[p])) kept.push_back(p);
  return kept;
}

// The engine's dataset: the kept rows move up in place in the matrices the fields wrote, the
// outputs of a class or an autoencoder are filled in, and the parts become example indices.
EncodedData EncodingBuild::State::assemble(const std::vector<size_t>& kept, const QStringList& classes,
                                           const QHash<QString, int>& classIndex,
                                           std::optional<size_t> targetFitted, const QStringList& inputNames,
                                           const QStringList& outputNames) {
  const bool classification = spec.task == Task::classification;
  const bool autoencoder = spec.task == Task::autoencoder;
  EncodedData data;
  data.task = spec.task;
  const size_t n = kept.size(), d = size_t(inputNames.size()), k = size_t(outputNames.size());
  data.count = int(n);
  data.inputSize = int(d);
  data.outputSize = int(k);
  const bool encodedTarget = !autoencoder && !classification && targetFitted;
  data.X = std::move(inputs);
  if (encodedTarget)
    data.Y = std::move(targets);
  else
    resizeLarge(data.Y, n * k);
  if (classification) data.labels.emplace(n);
  std::vector<int32_t> exampleOf(usable.size(), -1);
  for (size_t i = 0; i < n; ++i) {
    const size_t p = kept[i];
    exampleOf[p] = int32_t(i);
    if (p != i) {
      std::copy_n(data.X.data() + p * d, d, data.X.data() + i * d);  // p > i: the row moves up
      if (encodedTarget) std::copy_n(data.Y.data() + p * k, k, data.Y.data() + i * k);
    }
    double* y = data.Y.data() + i * k;
    if (autoencoder) {
      std::copy(data.X.data() + i * d, data.X.data() + (i + 1) * d, y);
    } else if (classification) {
      const int c = classIndex.value(classOfPosition[qsizetype(p)]);
      y[c] = 1;
      (*data.labels)[i] = c;
    }
  }
  data.X.resize(n * d);
  data.Y.resize(n * k);
  // Many dropped rows would leave their room behind.
  for (std::vector<double>* m : {&data.X, &data.Y})
    if (m->capacity() - m->size() > m->size() / 8) m->shrink_to_fit();
  data.classes = utf8List(classes);
  const auto examples = [&](const std::vector<qsizetype>& rows) {
    std::vector<int32_t> out;
    for (qsizetype row : rows) {
      const int32_t p = positionOf[size_t(row)];
      if (p >= 0 && exampleOf[size_t(p)] >= 0) out.push_back(exampleOf[size_t(p)]);
    }
    return out;
  };
  data.split.train = examples(split.train);
  data.split.validation = examples(split.validation);
  data.split.test = examples(split.test);
  return data;
}

EncodingBuild::EncodingBuild(Table table, EncodingSpec spec, SplitSettings split,
                             std::vector<CustomTransform> transforms, bool sandboxAvailable, BuildPath path)
    : state_(std::make_unique<State>()) {
  state_->reference = path == BuildPath::reference;
  state_->table = std::move(table);
  state_->spec = std::move(spec);
  state_->splitSettings = split;
  state_->transforms = std::move(transforms);
  state_->sandboxAvailable = sandboxAvailable;
}

EncodingBuild::~EncodingBuild() = default;

std::optional<SandboxRequest> EncodingBuild::advance() {
  State& s = *state_;
  if (s.phase == State::Phase::start) {
    s.start();
    s.phase = s.stopped() ? State::Phase::done : State::Phase::fields;
  }
  if (s.phase == State::Phase::fields) {
    if (auto request = s.encodeFields()) return request;
    s.phase = s.stopped() ? State::Phase::done : State::Phase::finish;
  }
  if (s.phase == State::Phase::finish) {
    s.writeNumbers();
    s.finish();
    s.phase = State::Phase::done;
  }
  return std::nullopt;
}

void EncodingBuild::provide(TransformRunResult result) {
  State& s = *state_;
  s.encoders[s.nextEncoder]->provide(std::move(result));
}

EncodeResult EncodingBuild::takeResult() {
  State& s = *state_;
  EncodeResult out = std::move(s.result);
  if (!out.report.errors.isEmpty()) {
    // A stopped build gives no data, no fitted encoding and no source rows.
    out.data.reset();
    out.fitted.reset();
    out.sourceRows.clear();
  }
  return out;
}

EncodeResult buildEncodingNow(const Table& table, const EncodingSpec& spec, const SplitSettings& split,
                              const std::vector<CustomTransform>& transforms, const TransformRunner& runner) {
  EncodingBuild build(table, spec, split, transforms, bool(runner));
  return runSandboxJobNow<EncodeResult>(build, runner);
}

EncodeResult buildEncodingReference(const Table& table, const EncodingSpec& spec,
                                    const SplitSettings& split) {
  EncodingBuild build(table, spec, split, {}, false, EncodingBuild::BuildPath::reference);
  return runSandboxJobNow<EncodeResult>(build, {});
}

QFuture<EncodeResult> buildEncoding(const Table& table, const EncodingSpec& spec, const SplitSettings& split,
                                    const std::vector<CustomTransform>& transforms, SandboxClient* sandbox) {
  auto build = std::make_shared<EncodingBuild>(table, spec, split, transforms, sandbox != nullptr);
  return runSandboxJob<EncodeResult>(std::move(build), sandbox, true);
}

}  // namespace kelvora
