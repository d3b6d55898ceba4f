#include "interface/encoding/encoding_builder.h"

#include <QHash>
#include <algorithm>
#include <cmath>

#include "interface/encoding/sandbox_values.h"
#include "interface/encoding/step_applier.h"
#include "interface/encoding/step_catalogue.h"
#include "interface/encoding/step_values.h"
#include "interface/shell/errors.h"
#include "interface/shell/text.h"

namespace kelvora {

namespace {

const QString kInput = QStringLiteral("input");
const QString kTarget = QStringLiteral("target");
const QString kIgnore = QStringLiteral("ignore");
const QString kClassification = QStringLiteral("classification");
const QString kRegression = QStringLiteral("regression");
const QString kAutoencoder = QStringLiteral("autoencoder");

QString quoted(const QString& text) { return QStringLiteral("« ") + text + QStringLiteral(" »"); }

const CustomTransform* findTransform(const std::vector<CustomTransform>& transforms, const std::optional<QString>& id) {
  const QString wanted = id.value_or(QString());
  for (const CustomTransform& t : transforms)
    if (t.id == wanted) return &t;
  return nullptr;
}

// Ends the build with an error in the report (not a failure of the build itself).
struct BuildStopped {};

std::vector<std::string> utf8List(const QStringList& texts) {
  std::vector<std::string> out;
  out.reserve(size_t(texts.size()));
  for (const QString& t : texts) out.push_back(t.toStdString());
  return out;
}

}  // namespace

QStringList validateEncoding(const Table& table, const EncodingSpec& spec,
                             const std::vector<CustomTransform>& transforms) {
  QStringList errors;
  const auto roleCount = [&spec](const QString& role) {
    return std::count_if(spec.fields.begin(), spec.fields.end(), [&](const FieldSpec& f) { return f.role == role; });
  };
  if (roleCount(kInput) == 0) errors.append(QStringLiteral("Aucune colonne choisie comme entrée."));
  const auto targets = roleCount(kTarget);
  if (spec.task == kAutoencoder) {
    if (targets > 0)
      errors.append(QStringLiteral("Un autoencodeur n’a pas de cible : il reconstruit ses propres entrées. Repassez la "
                                   "colonne cible en entrée ou en « ignorée »."));
  } else if (targets == 0) {
    errors.append(QStringLiteral("Choisissez la colonne à prédire (la cible)."));
  } else if (targets > 1) {
    errors.append(QStringLiteral("Une seule colonne cible est prise en charge."));
  }
  for (const FieldSpec& field : spec.fields) {
    if (table.columnIndex(field.column) < 0)
      errors.append(QStringLiteral("Colonne « %1 » absente des données.").arg(field.column));
    if (field.role == kIgnore) continue;
    const bool regressionTarget = field.role == kTarget && spec.task == kRegression;
    for (const StepSpec& step : field.steps) {
      if (step.type == u"custom" && !findTransform(transforms, step.transformId))
        errors.append(QStringLiteral("Colonne « %1 » : transformation personnalisée introuvable.").arg(field.column));
      const StepTypeInfo* info = findStepType(step.type);
      if (regressionTarget && !(info && info->invertible))
        errors.append(QStringLiteral("Cible « %1 » : « %2 » n’est pas réversible, on ne pourrait plus exprimer les "
                                     "prédictions dans l’unité d’origine.")
                          .arg(field.column, stepLabel(step.type)));
    }
    if (field.role == kTarget && spec.task == kClassification && !field.steps.empty())
      errors.append(QStringLiteral("Cible « %1 » : en classification, chaque valeur distincte devient une classe ; "
                                   "aucune étape n’est appliquée.")
                        .arg(field.column));
  }
  return errors;
}

std::vector<std::vector<TargetStep>> targetInverseSteps(const FittedField& target, int outputSize) {
  std::vector<std::vector<TargetStep>> out(size_t(std::max(outputSize, 0)));
  for (size_t k = 0; k < out.size(); ++k) {
    const auto pick = [k](const std::vector<double>& values) { return k < values.size() ? values[k] : values[0]; };
    for (const FittedStep& step : target.steps) {
      const QString& type = step.spec.type;
      const StepParams& p = step.params;
      if (type == u"standardize" && p.kind == StepParamsKind::affine && !p.mean.empty() && !p.std.empty()) {
        TargetStep t;
        t.type = "standardize";
        t.mean = pick(p.mean);
        t.std = pick(p.std);
        out[k].push_back(t);
      } else if (type == u"minmax" && p.kind == StepParamsKind::range && !p.min.empty() && !p.max.empty()) {
        TargetStep t;
        t.type = "minmax";
        t.min = pick(p.min);
        t.max = pick(p.max);
        out[k].push_back(t);
      } else if (type == u"log1p") {
        TargetStep t;
        t.type = "log1p";
        out[k].push_back(t);
      }
    }
  }
  return out;
}

// ---- The build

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
  std::vector<int32_t> positionOf;    // table row -> position in usable, or -1
  SplitResult split;

  // Drops: the first reason of each row, and each reason's count and examples.
  std::vector<int32_t> dropReason;  // per table row, -1 when kept
  std::vector<DroppedRows> reasons;  // in order of first occurrence
  QHash<QString, int> reasonIndex;
  qsizetype droppedRows = 0;

  // Fitted fields with their numbers: usable.size() x width, row-major.
  struct FieldOutput {
    std::vector<double> block;
    qsizetype width = 0;
  };
  std::vector<FittedField> fittedFields;
  std::vector<FieldOutput> outputs;
  std::map<QString, int> customVersions;

  // The field being encoded.
  size_t fieldPosition = 0;  // into usedFields
  size_t stepIndex = 0;
  bool fieldStarted = false;
  qsizetype column = -1;
  QString label;
  std::vector<CellValue> values;  // per usable position; meaningful where raw is 0
  std::vector<uint8_t> raw;       // the value is still the table's cell
  std::vector<uint8_t> failed;    // failed in this field
  std::vector<FittedStep> steps;

  // A custom step waiting for the sandbox.
  std::vector<size_t> pendingPositions;
  const CustomTransform* pendingTransform = nullptr;
  std::optional<TransformRunResult> answer;

  CellView valueAt(size_t position) const {
    return raw[position] ? table.cell(usable[position], column) : values[position].view();
  }

  void stop(const QString& error) {
    result.report.errors.append(error);
    throw BuildStopped{};
  }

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
  // Returns a request when the current step needs the sandbox.
  std::optional<SandboxRequest> encodeFields();
  void beginField();
  void fitAndApply(const StepSpec& stepSpec);
  std::optional<SandboxRequest> requestCustom(const StepSpec& stepSpec);
  void takeCustomAnswer();
  void finishField();
  void finish();
};

void EncodingBuild::State::start() {
  EncodeReport& report = result.report;
  const qsizetype rowCount = table.rowCount();
  report.totalRows = rowCount;
  report.errors = validateEncoding(table, spec, transforms);
  if (!report.errors.isEmpty()) throw BuildStopped{};

  for (size_t i = 0; i < spec.fields.size(); ++i) {
    if (spec.fields[i].role == kIgnore) continue;
    usedFields.push_back(i);
    if (!targetField && spec.fields[i].role == kTarget) targetField = i;
  }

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
    stop(QStringLiteral("Moins de trois lignes utilisables : impossible de séparer entraînement, validation et test."));

  std::vector<qsizetype> columns;
  for (size_t i : usedFields) columns.push_back(table.columnIndex(spec.fields[i].column));
  std::optional<QStringList> classOf;
  if (spec.task == kClassification && targetField) {
    const qsizetype targetColumn = table.columnIndex(spec.fields[*targetField].column);
    QStringList classes;
    classes.reserve(qsizetype(usable.size()));
    for (qsizetype row : usable) classes.append(cellText(table.cell(row, targetColumn)).value_or(QString()));
    classOf = std::move(classes);
  }
  split = splitRows(table, usable, columns, splitSettings, classOf);  // may fail: not a report error
  report.split = {qsizetype(split.train.size()), qsizetype(split.validation.size()), qsizetype(split.test.size()),
                  split.duplicateRows, split.crossSplitDuplicates};
  if (split.duplicateRows > 0)
    report.warnings.append(
        QStringLiteral("%1 lignes ont un doublon exact : chaque groupe de doublons est resté dans un seul ensemble.")
            .arg(split.duplicateRows));
  if (split.crossSplitDuplicates > 0)
    report.warnings.append(QStringLiteral("%1 doublon(s) exact(s) répartis entre deux ensembles : risque de fuite, "
                                          "l’évaluation sera optimiste.")
                               .arg(split.crossSplitDuplicates));

  QStringList labels;
  for (size_t i : usedFields) {
    const QString l = fieldLabel(spec.fields[i]);
    if (labels.contains(l))
      stop(QStringLiteral("Deux encodages portent le même nom : donnez un libellé distinct à chaque encodage d’une "
                          "même colonne."));
    labels.append(l);
  }
}

void EncodingBuild::State::beginField() {
  const FieldSpec& field = spec.fields[usedFields[fieldPosition]];
  column = table.columnIndex(field.column);
  label = fieldLabel(field);
  stepIndex = 0;
  steps.clear();
  values.assign(usable.size(), CellValue());
  raw.assign(usable.size(), 1);
  failed.assign(usable.size(), 0);
  fieldStarted = true;
}

std::optional<SandboxRequest> EncodingBuild::State::encodeFields() {
  while (fieldPosition < usedFields.size()) {
    const FieldSpec& field = spec.fields[usedFields[fieldPosition]];
    if (spec.task == kClassification && field.role == kTarget) {
      ++fieldPosition;
      continue;
    }
    if (!fieldStarted) beginField();
    if (answer) takeCustomAnswer();
    while (stepIndex < field.steps.size()) {
      const StepSpec& step = field.steps[stepIndex];
      if (step.type == u"custom") return requestCustom(step);
      fitAndApply(step);
      ++stepIndex;
    }
    finishField();
    fieldStarted = false;
    ++fieldPosition;
  }
  return std::nullopt;
}

void EncodingBuild::State::fitAndApply(const StepSpec& stepSpec) {
  std::vector<CellView> training;
  training.reserve(split.train.size());
  for (qsizetype row : split.train) {
    const size_t p = size_t(positionOf[size_t(row)]);
    if (!failed[p]) training.push_back(valueAt(p));
  }
  FittedStep fitted;
  try {
    fitted = fitStep(stepSpec, training, label);
  } catch (const StepError& e) {
    stop(QStringLiteral("Colonne « %1 », étape « %2 » : %3.").arg(label, stepLabel(stepSpec.type), e.message()));
  }
  training.clear();
  for (const QString& warning : fitted.warnings)
    result.report.warnings.append(quoted(label) + QStringLiteral(" : ") + warning);

  const QString reasonStart = quoted(label) + QStringLiteral(", ") + lowerCased(stepLabel(stepSpec.type)) +
                              QStringLiteral(" : ");
  const StepApplier applier(fitted);
  CellValue next;
  QString error;
  for (size_t p = 0; p < usable.size(); ++p) {
    if (failed[p]) continue;
    switch (applier.apply(valueAt(p), next, error)) {
      case StepApplier::Outcome::unchanged: break;
      case StepApplier::Outcome::changed:
        values[p] = std::move(next);
        next = CellValue();
        raw[p] = 0;
        break;
      case StepApplier::Outcome::failed:
        failed[p] = 1;
        drop(usable[p], reasonStart + error);
        break;
    }
  }
  steps.push_back(std::move(fitted));
}

std::optional<SandboxRequest> EncodingBuild::State::requestCustom(const StepSpec& stepSpec) {
  const CustomTransform* transform = findTransform(transforms, stepSpec.transformId);
  if (!transform) throw KelvoraError(QStringLiteral("Transformation personnalisée introuvable."));
  if (!sandboxAvailable) throw KelvoraError(QStringLiteral("Bac à sable JavaScript indisponible."));
  customVersions[transform->id] = transform->version;
  SandboxRequest request;
  request.transform = *transform;
  pendingPositions.clear();
  for (size_t p = 0; p < usable.size(); ++p) {
    if (failed[p]) continue;
    pendingPositions.push_back(p);
    request.items.push_back({sandboxValue(valueAt(p)), sandboxRow(table, usable[p])});
  }
  pendingTransform = transform;
  return request;
}

void EncodingBuild::State::takeCustomAnswer() {
  TransformRunResult run = std::move(*answer);
  answer.reset();
  const CustomTransform& transform = *pendingTransform;
  if (run.outputs.size() != pendingPositions.size() || run.errors.size() != pendingPositions.size())
    throw KelvoraError(QStringLiteral("Réponse du bac à sable incohérente."));
  const QString reasonStart = quoted(label) + QStringLiteral(" : ") + transform.name + QStringLiteral(" a échoué (");
  for (size_t i = 0; i < pendingPositions.size(); ++i) {
    const size_t p = pendingPositions[i];
    if (run.errors[i] || !run.outputs[i]) {
      failed[p] = 1;
      drop(usable[p], reasonStart + run.errors[i].value_or(QString()) + u')');
      continue;
    }
    values[p] = std::holds_alternative<double>(*run.outputs[i])
                    ? CellValue::ofNumber(std::get<double>(*run.outputs[i]))
                    : CellValue::ofVector(std::move(std::get<std::vector<double>>(*run.outputs[i])));
    raw[p] = 0;
  }
  const StepSpec& stepSpec = spec.fields[usedFields[fieldPosition]].steps[stepIndex];
  FittedStep fitted{stepSpec, {}, {}, {}, {}};
  fitted.explanation =
      QStringLiteral("Transformation JavaScript « %1 » (version %2).").arg(transform.name).arg(transform.version);
  steps.push_back(std::move(fitted));
  pendingPositions.clear();
  pendingTransform = nullptr;
  ++stepIndex;
}

void EncodingBuild::State::finishField() {
  const FieldSpec& field = spec.fields[usedFields[fieldPosition]];
  const QString prefix = quoted(label) + QStringLiteral(" : ");
  FieldOutput output;
  qsizetype width = -1;
  for (size_t p = 0; p < usable.size(); ++p) {
    if (failed[p]) continue;
    const qsizetype row = usable[p];
    const CellView value = valueAt(p);
    if (isMissing(value)) {
      drop(row, prefix + QStringLiteral("valeur manquante non traitée (ajoutez « Compléter les valeurs manquantes »)"));
      continue;
    }
    if (value.kind == CellKind::text || value.kind == CellKind::boolean) {
      drop(row, prefix + QStringLiteral("valeur « %1 » non numérique après encodage (ajoutez une étape qui la "
                                        "convertit en nombres)")
                             .arg(plainText(value)));
      continue;
    }
    const bool isVector = value.kind == CellKind::vector;
    const bool finite = isVector ? std::all_of(value.vector.begin(), value.vector.end(),
                                               [](double x) { return std::isfinite(x); })
                                 : std::isfinite(value.number);
    if (!finite) {
      drop(row, prefix + QStringLiteral("valeur non finie après encodage"));
      continue;
    }
    const qsizetype n = isVector ? qsizetype(value.vector.size()) : 1;
    if (width < 0) {
      width = n;
      output.width = n;
      output.block.assign(usable.size() * size_t(n), 0.0);
    } else if (n != width) {
      drop(row, prefix + QStringLiteral("dimension %1 au lieu de %2").arg(n).arg(width));
      continue;
    }
    double* out = output.block.data() + p * size_t(width);
    if (isVector) std::copy(value.vector.begin(), value.vector.end(), out);
    else *out = value.number;
  }
  // The chain's values are no longer needed: only the numbers go on.
  std::vector<CellValue>().swap(values);
  if (width < 0) stop(QStringLiteral("Colonne « %1 » : aucune ligne n’a pu être encodée en nombres.").arg(label));

  QStringList names;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it)
    if (it->names) {
      if (it->names->size() == width) names = *it->names;
      break;
    }
  if (names.isEmpty()) {
    if (width == 1) names.append(label);
    else
      for (qsizetype k = 0; k < width; ++k) names.append(QStringLiteral("%1[%2]").arg(label).arg(k));
  }
  fittedFields.push_back({field.column, label, field.role, std::move(steps), names});
  steps.clear();
  outputs.push_back(std::move(output));
}

void EncodingBuild::State::finish() {
  EncodeReport& report = result.report;
  const bool classification = spec.task == kClassification;
  const bool autoencoder = spec.task == kAutoencoder;

  // Classes: the training rows still kept decide them.
  QStringList classes;
  QHash<QString, int> classIndex;
  qsizetype targetColumn = -1;
  if (classification && targetField) {
    const FieldSpec& target = spec.fields[*targetField];
    targetColumn = table.columnIndex(target.column);
    QHash<QString, bool> seen;
    for (qsizetype row : split.train) {
      if (isDropped(row)) continue;
      const QString c = cellText(table.cell(row, targetColumn)).value_or(QString());
      if (!seen.contains(c)) {
        seen.insert(c, true);
        classes.append(c);
      }
    }
    std::sort(classes.begin(), classes.end(),
              [](const QString& a, const QString& b) { return frenchCompare(a, b, true) < 0; });
    if (classes.size() < 2) stop(QStringLiteral("Il faut au moins deux classes différentes dans le jeu d’entraînement."));
    for (qsizetype i = 0; i < classes.size(); ++i) classIndex.insert(classes[i], int(i));
    for (qsizetype row : usable)
      if (!classIndex.contains(cellText(table.cell(row, targetColumn)).value_or(QString())))
        drop(row, QStringLiteral("classe absente du jeu d’entraînement"));
    fittedFields.push_back({target.column, target.column, kTarget, {}, classes});
    outputs.push_back({});
  }

  std::vector<DroppedRows> dropped = reasons;
  std::stable_sort(dropped.begin(), dropped.end(),
                   [](const DroppedRows& a, const DroppedRows& b) { return a.count > b.count; });
  report.dropped = std::move(dropped);

  std::vector<size_t> kept;  // usable positions
  for (size_t p = 0; p < usable.size(); ++p)
    if (!isDropped(usable[p])) kept.push_back(p);
  if (spec.onRowError == u"block" && droppedRows > 0)
    stop(QStringLiteral("%1 ligne(s) ne peuvent pas être encodées et le plan demande de ne rien écarter.").arg(droppedRows));

  // Assembly.
  QStringList inputNames, outputNames;
  std::vector<size_t> inputFields;
  std::optional<size_t> targetFitted;
  for (size_t f = 0; f < fittedFields.size(); ++f) {
    if (fittedFields[f].role == kInput) {
      inputFields.push_back(f);
      inputNames += fittedFields[f].names;
    } else if (fittedFields[f].role == kTarget && !targetFitted) {
      targetFitted = f;
    }
  }
  if (autoencoder) outputNames = inputNames;
  else if (targetFitted) outputNames = fittedFields[*targetFitted].names;

  EncodedData data;
  data.task = spec.task.toStdString();
  const size_t n = kept.size(), d = size_t(inputNames.size()), k = size_t(outputNames.size());
  data.count = int(n);
  data.inputSize = int(d);
  data.outputSize = int(k);
  data.X.resize(n * d);
  data.Y.resize(n * k);
  if (classification) data.labels.emplace(n);
  std::vector<int32_t> exampleOf(usable.size(), -1);
  for (size_t i = 0; i < n; ++i) {
    const size_t p = kept[i];
    exampleOf[p] = int32_t(i);
    double* x = data.X.data() + i * d;
    for (size_t f : inputFields) {
      const FieldOutput& o = outputs[f];
      const double* from = o.block.data() + p * size_t(o.width);
      x = std::copy(from, from + o.width, x);
    }
    double* y = data.Y.data() + i * k;
    if (autoencoder) {
      std::copy(data.X.data() + i * d, data.X.data() + (i + 1) * d, y);
    } else if (classification) {
      const int c = classIndex.value(cellText(table.cell(usable[p], targetColumn)).value_or(QString()));
      y[c] = 1;
      (*data.labels)[i] = c;
    } else if (targetFitted) {
      const FieldOutput& o = outputs[*targetFitted];
      const double* from = o.block.data() + p * size_t(o.width);
      std::copy(from, from + std::min(size_t(o.width), k), y);
    }
  }
  std::vector<FieldOutput>().swap(outputs);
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
  report.usedRows = qsizetype(n);
  report.split.train = qsizetype(data.split.train.size());
  report.split.validation = qsizetype(data.split.validation.size());
  report.split.test = qsizetype(data.split.test.size());

  if (data.split.train.empty()) stop(QStringLiteral("Le jeu d’entraînement est vide après encodage."));
  if (data.split.test.empty())
    report.warnings.append(QStringLiteral("Le jeu de test est vide : l’évaluation finale sera impossible."));

  if (spec.task == kRegression && targetFitted)
    data.targetSteps = targetInverseSteps(fittedFields[*targetFitted], int(k));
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

  result.sourceRows.reserve(n);
  for (size_t p : kept) result.sourceRows.push_back(int32_t(usable[p]));
  result.data = std::move(data);
  result.fitted = std::move(fitted);
}

EncodingBuild::EncodingBuild(Table table, EncodingSpec spec, SplitSettings split,
                             std::vector<CustomTransform> transforms, bool sandboxAvailable)
    : state_(std::make_unique<State>()) {
  state_->table = std::move(table);
  state_->spec = std::move(spec);
  state_->splitSettings = split;
  state_->transforms = std::move(transforms);
  state_->sandboxAvailable = sandboxAvailable;
}

EncodingBuild::~EncodingBuild() = default;

std::optional<SandboxRequest> EncodingBuild::advance() {
  State& s = *state_;
  try {
    if (s.phase == State::Phase::start) {
      s.start();
      s.phase = State::Phase::fields;
    }
    if (s.phase == State::Phase::fields) {
      if (auto request = s.encodeFields()) return request;
      s.phase = State::Phase::finish;
    }
    if (s.phase == State::Phase::finish) {
      s.finish();
      s.phase = State::Phase::done;
    }
  } catch (const BuildStopped&) {
    s.phase = State::Phase::done;
  }
  return std::nullopt;
}

void EncodingBuild::provide(TransformRunResult result) { state_->answer = std::move(result); }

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

QFuture<EncodeResult> buildEncoding(const Table& table, const EncodingSpec& spec, const SplitSettings& split,
                                    const std::vector<CustomTransform>& transforms, SandboxClient* sandbox) {
  auto build = std::make_shared<EncodingBuild>(table, spec, split, transforms, sandbox != nullptr);
  return runSandboxJob<EncodeResult>(std::move(build), sandbox, true);
}

}  // namespace kelvora
