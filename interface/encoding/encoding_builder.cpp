#include "interface/encoding/encoding_builder.h"

#include <QHash>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cmath>
#include <memory>

#include "interface/encoding/sandbox_values.h"
#include "interface/encoding/step_applier.h"
#include "interface/encoding/step_catalogue.h"
#include "interface/encoding/step_values.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/large_pages.h"
#include "interface/shell/core/text.h"

namespace kelvora {

namespace {

QString quoted(const QString& text) { return QStringLiteral("« ") + text + QStringLiteral(" »"); }

const CustomTransform* findTransform(const std::vector<CustomTransform>& transforms,
                                     const std::optional<QString>& id) {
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
  const auto roleCount = [&spec](FieldRole role) {
    return std::count_if(spec.fields.begin(), spec.fields.end(),
                         [&](const FieldSpec& f) { return f.role == role; });
  };
  if (roleCount(FieldRole::input) == 0) errors.append(QStringLiteral("Aucune colonne choisie comme entrée."));
  const auto targets = roleCount(FieldRole::target);
  if (spec.task == Task::autoencoder) {
    if (targets > 0)
      errors.append(
          QStringLiteral("Un autoencodeur n’a pas de cible : il reconstruit ses propres entrées. Repassez la "
                         "colonne cible en entrée ou en « ignorée »."));
  } else if (targets == 0) {
    errors.append(QStringLiteral("Choisissez la colonne à prédire (la cible)."));
  } else if (targets > 1) {
    errors.append(QStringLiteral("Une seule colonne cible est prise en charge."));
  }
  for (const FieldSpec& field : spec.fields) {
    if (table.columnIndex(field.column) < 0)
      errors.append(QStringLiteral("Colonne « %1 » absente des données.").arg(field.column));
    if (field.role == FieldRole::ignore) continue;
    const bool regressionTarget = field.role == FieldRole::target && spec.task == Task::regression;
    for (const StepSpec& step : field.steps) {
      if (step.type == StepType::custom && !findTransform(transforms, step.transformId))
        errors.append(
            QStringLiteral("Colonne « %1 » : transformation personnalisée introuvable.").arg(field.column));
      if (regressionTarget && !stepTypeInfo(step.type).invertible)
        errors.append(
            QStringLiteral("Cible « %1 » : « %2 » n’est pas réversible, on ne pourrait plus exprimer les "
                           "prédictions dans l’unité d’origine.")
                .arg(field.column, stepLabel(step.type)));
    }
    if (field.role == FieldRole::target && spec.task == Task::classification && !field.steps.empty())
      errors.append(
          QStringLiteral("Cible « %1 » : en classification, chaque valeur distincte devient une classe ; "
                         "aucune étape n’est appliquée.")
              .arg(field.column));
  }
  return errors;
}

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

// What every field's encoding reads and never writes.
struct BuildContext {
  const Table& table;
  const std::vector<qsizetype>& usable;     // table rows, ascending
  const std::vector<int32_t>& positionOf;   // table row -> position in usable, or -1
  const std::vector<qsizetype>& trainRows;  // table rows of the training part, ascending
  const std::vector<CustomTransform>& transforms;
  bool sandboxAvailable;
};

// A field's numbers for every usable row, row-major (rows that failed are never read).
struct FieldOutput {
  std::unique_ptr<double[]> block;
  qsizetype width = 0;
};

// The encoding of one field, on its own: fields never depend on each other (a row dropped by
// one field still goes through the others), so each keeps its drops in the order it makes
// them and the build replays them field after field, as if the fields had run in turn.
class FieldEncoder {
 public:
  FieldEncoder(const BuildContext& context, const FieldSpec& field)
      : c_(context),
        field_(field),
        column_(context.table.columnIndex(field.column)),
        label_(fieldLabel(field)) {}

  // Runs the chain until the field is done (none) or a custom step needs the sandbox.
  // A report error ends the field with `error` set.
  std::optional<SandboxRequest> run() {
    if (done_) return std::nullopt;
    try {
      if (!started_) begin();
      if (answer_) takeCustomAnswer();
      while (stepIndex_ < field_.steps.size()) {
        const StepSpec& step = field_.steps[stepIndex_];
        if (step.type == StepType::custom) return requestCustom(step);
        fitAndApply(step);
        ++stepIndex_;
      }
      finish();
    } catch (const BuildStopped&) {
    }
    done_ = true;
    return std::nullopt;
  }

  void provide(TransformRunResult result) { answer_ = std::move(result); }

  // Results, in the order they were made.
  std::vector<std::pair<qsizetype, QString>> drops;  // table row, reason
  QStringList warnings;
  std::optional<QString> error;
  std::map<QString, int> customVersions;
  FittedField fitted;
  FieldOutput output;

 private:
  // Where a row's current value lives: still the table's cell, a plain number, or a value of
  // its own (a text or a vector made by a step). Numbers, the most common result, then cost
  // no value record.
  enum Holder : uint8_t { inTable, inNumbers, inValues };

  CellView valueAt(size_t p) const {
    switch (holder_[p]) {
      case inTable:
        return c_.table.cell(c_.usable[p], column_);
      case inNumbers:
        return CellView::ofNumber(numbers_[p]);
      default:
        return values_[p].view();
    }
  }

  // For steps that only ever read a value as a number: a table text that reads as a finite
  // number is handed over as that number, read once per row for the whole chain (the steps
  // would read the same number from the text; any other value goes as it is, so that messages
  // quote it).
  CellView numericValueAt(size_t p) {
    if (holder_[p] != inTable) return valueAt(p);
    const CellView cell = c_.table.cell(c_.usable[p], column_);
    if (cell.kind != CellKind::text) return cell;
    if (reading_[p] == unread) {
      const ReadNumber read = readNumber(cell);
      if (read.isFinite()) {
        numbers_[p] = read.value;
        reading_[p] = finite;
      } else {
        reading_[p] = notFinite;
      }
    }
    return reading_[p] == finite ? CellView::ofNumber(numbers_[p]) : cell;
  }

  static bool readsNumbersOnly(const StepSpec& spec) {
    switch (spec.type) {
      case StepType::standardize:
      case StepType::minmax:
      case StepType::log1p:
      case StepType::clip:
        return true;
      case StepType::impute: {
        // Filling with the mean or the median reads numbers to fit; applying it looks only
        // for missing values, which a number read from a text never is.
        const ImputeStrategy strategy = spec.strategy.value_or(ImputeStrategy::median);
        return strategy == ImputeStrategy::mean || strategy == ImputeStrategy::median;
      }
      default:
        return false;
    }
  }

  void setValue(size_t p, CellValue&& value) {
    if (value.kind() == CellKind::number) {
      numbers_[p] = value.number();
      holder_[p] = inNumbers;
      return;
    }
    if (values_.empty()) values_.resize(c_.usable.size());
    values_[p] = std::move(value);
    holder_[p] = inValues;
  }

  void stop(const QString& message) {
    error = message;
    throw BuildStopped{};
  }

  void begin() {
    numbers_.resize(c_.usable.size());
    holder_.assign(c_.usable.size(), inTable);
    reading_.assign(c_.usable.size(), unread);
    failed_.assign(c_.usable.size(), 0);
    started_ = true;
  }

  void fail(size_t p, QString reason) {
    failed_[p] = 1;
    drops.emplace_back(c_.usable[p], std::move(reason));
  }

  void fitAndApply(const StepSpec& spec) {
    const bool numeric = readsNumbersOnly(spec);
    std::vector<CellView> training;
    training.reserve(c_.trainRows.size());
    for (qsizetype row : c_.trainRows) {
      const size_t p = size_t(c_.positionOf[size_t(row)]);
      if (!failed_[p]) training.push_back(numeric ? numericValueAt(p) : valueAt(p));
    }
    FittedStep fitted;
    try {
      fitted = fitStep(spec, training, label_);
    } catch (const StepError& e) {
      stop(QStringLiteral("Colonne « %1 », étape « %2 » : %3.")
               .arg(label_, stepLabel(spec.type), e.message()));
    }
    std::vector<CellView>().swap(training);
    for (const QString& warning : fitted.warnings)
      warnings.append(quoted(label_) + QStringLiteral(" : ") + warning);

    const QString reasonStart =
        quoted(label_) + QStringLiteral(", ") + lowerCased(stepLabel(spec.type)) + QStringLiteral(" : ");
    const StepApplier applier(fitted);
    QString message;
    const qsizetype width = applier.fixedWidth();
    if (width > 0 && stepIndex_ + 1 == field_.steps.size()) {
      // The chain ends with a step whose results are all finite vectors of one width: they
      // pass the final check as they are, so they go straight to the field's numbers.
      output.width = width;
      output.block = std::make_unique_for_overwrite<double[]>(c_.usable.size() * size_t(width));
      for (size_t p = 0; p < c_.usable.size(); ++p)
        if (!failed_[p] && !applier.applyInto(valueAt(p), output.block.get() + p * size_t(width), message))
          fail(p, reasonStart + message);
      direct_ = true;
    } else {
      CellValue next;
      for (size_t p = 0; p < c_.usable.size(); ++p) {
        if (failed_[p]) continue;
        switch (applier.apply(numeric ? numericValueAt(p) : valueAt(p), next, message)) {
          case StepApplier::Outcome::unchanged:
            break;
          case StepApplier::Outcome::changed:
            setValue(p, std::move(next));
            break;
          case StepApplier::Outcome::failed:
            fail(p, reasonStart + message);
            break;
        }
      }
    }
    steps_.push_back(std::move(fitted));
  }

  std::optional<SandboxRequest> requestCustom(const StepSpec& spec) {
    const CustomTransform* transform = findTransform(c_.transforms, spec.transformId);
    if (!transform) throw KelvoraError(QStringLiteral("Transformation personnalisée introuvable."));
    if (!c_.sandboxAvailable) throw KelvoraError(QStringLiteral("Bac à sable JavaScript indisponible."));
    customVersions[transform->id] = transform->version;
    SandboxRequest request;
    request.transform = *transform;
    pending_.clear();
    for (size_t p = 0; p < c_.usable.size(); ++p) {
      if (failed_[p]) continue;
      pending_.push_back(p);
      request.items.push_back({sandboxValue(valueAt(p)), sandboxRow(c_.table, c_.usable[p])});
    }
    pendingTransform_ = transform;
    return request;
  }

  void takeCustomAnswer() {
    TransformRunResult run = std::move(*answer_);
    answer_.reset();
    const CustomTransform& transform = *pendingTransform_;
    if (run.outputs.size() != pending_.size() || run.errors.size() != pending_.size())
      throw KelvoraError(QStringLiteral("Réponse du bac à sable incohérente."));
    const QString reasonStart =
        quoted(label_) + QStringLiteral(" : ") + transform.name + QStringLiteral(" a échoué (");
    for (size_t i = 0; i < pending_.size(); ++i) {
      const size_t p = pending_[i];
      if (run.errors[i] || !run.outputs[i]) {
        fail(p, reasonStart + run.errors[i].value_or(QString()) + u')');
        continue;
      }
      TransformOutput& result = *run.outputs[i];
      setValue(p, std::holds_alternative<double>(result)
                      ? CellValue::ofNumber(std::get<double>(result))
                      : CellValue::ofVector(std::move(std::get<std::vector<double>>(result))));
    }
    FittedStep fitted{field_.steps[stepIndex_], {}, {}, {}, {}};
    fitted.explanation = QStringLiteral("Transformation JavaScript « %1 » (version %2).")
                             .arg(transform.name)
                             .arg(transform.version);
    steps_.push_back(std::move(fitted));
    pending_.clear();
    pendingTransform_ = nullptr;
    ++stepIndex_;
  }

  // The final check of every value still alive, then the field's numbers and names.
  void finish() {
    const QString prefix = quoted(label_) + QStringLiteral(" : ");
    qsizetype width = -1;
    if (direct_ && std::find(failed_.begin(), failed_.end(), 0) != failed_.end()) width = output.width;
    for (size_t p = 0; p < c_.usable.size() && !direct_; ++p) {
      if (failed_[p]) continue;
      const CellView value = valueAt(p);
      if (isMissing(value)) {
        fail(p, prefix + QStringLiteral(
                             "valeur manquante non traitée (ajoutez « Compléter les valeurs manquantes »)"));
        continue;
      }
      if (value.kind == CellKind::text || value.kind == CellKind::boolean) {
        fail(p,
             prefix + QStringLiteral("valeur « %1 » non numérique après encodage (ajoutez une étape qui la "
                                     "convertit en nombres)")
                          .arg(plainText(value)));
        continue;
      }
      const bool isVector = value.kind == CellKind::vector;
      const bool finite = isVector ? std::all_of(value.vector.begin(), value.vector.end(),
                                                 [](double x) { return std::isfinite(x); })
                                   : std::isfinite(value.number);
      if (!finite) {
        fail(p, prefix + QStringLiteral("valeur non finie après encodage"));
        continue;
      }
      const qsizetype n = isVector ? qsizetype(value.vector.size()) : 1;
      if (width < 0) {
        width = n;
        output.width = n;
        output.block = std::make_unique_for_overwrite<double[]>(c_.usable.size() * size_t(n));
      } else if (n != width) {
        fail(p, prefix + QStringLiteral("dimension %1 au lieu de %2").arg(n).arg(width));
        continue;
      }
      double* out = output.block.get() + p * size_t(width);
      if (isVector)
        std::copy(value.vector.begin(), value.vector.end(), out);
      else
        *out = value.number;
    }
    // The chain's values are no longer needed: only the numbers go on.
    std::vector<CellValue>().swap(values_);
    std::vector<double>().swap(numbers_);
    std::vector<uint8_t>().swap(holder_);
    std::vector<uint8_t>().swap(reading_);
    std::vector<uint8_t>().swap(failed_);
    if (width < 0)
      stop(QStringLiteral("Colonne « %1 » : aucune ligne n’a pu être encodée en nombres.").arg(label_));

    QStringList names;
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it)
      if (it->names) {
        if (it->names->size() == width) names = *it->names;
        break;
      }
    if (names.isEmpty()) {
      if (width == 1)
        names.append(label_);
      else
        for (qsizetype k = 0; k < width; ++k) names.append(QStringLiteral("%1[%2]").arg(label_).arg(k));
    }
    fitted = {field_.column, label_, field_.role, std::move(steps_), names};
  }

  const BuildContext& c_;
  const FieldSpec& field_;
  qsizetype column_;
  QString label_;
  bool started_ = false;
  bool done_ = false;
  size_t stepIndex_ = 0;
  enum Reading : uint8_t { unread, finite, notFinite };
  std::vector<uint8_t> holder_;    // per usable position: where its value is
  std::vector<double> numbers_;    // per usable position: the value where holder_ says inNumbers, or
                                   // the table text read as a number where reading_ says finite
  std::vector<uint8_t> reading_;   // per usable position: the table text read as a number yet?
  std::vector<CellValue> values_;  // per usable position, where holder_ says inValues (made on first use)
  std::vector<uint8_t> failed_;    // failed in this field
  bool direct_ = false;            // the last step wrote the numbers into output
  std::vector<FittedStep> steps_;
  std::vector<size_t> pending_;  // positions sent to the sandbox
  const CustomTransform* pendingTransform_ = nullptr;
  std::optional<TransformRunResult> answer_;
};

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
  size_t nextEncoder = 0;
  std::vector<FittedField> fittedFields;
  std::vector<FieldOutput> outputs;
  std::map<QString, int> customVersions;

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
  std::optional<SandboxRequest> encodeFields();
  void takeField(FieldEncoder& encoder);
  void finish();
};

void EncodingBuild::State::start() {
  EncodeReport& report = result.report;
  const qsizetype rowCount = table.rowCount();
  report.totalRows = rowCount;
  report.errors = validateEncoding(table, spec, transforms);
  if (!report.errors.isEmpty()) throw BuildStopped{};

  for (size_t i = 0; i < spec.fields.size(); ++i) {
    if (spec.fields[i].role == FieldRole::ignore) continue;
    usedFields.push_back(i);
    if (!targetField && spec.fields[i].role == FieldRole::target) targetField = i;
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
    stop(QStringLiteral(
        "Moins de trois lignes utilisables : impossible de séparer entraînement, validation et test."));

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

  QStringList labels;
  for (size_t i : usedFields) {
    const QString l = fieldLabel(spec.fields[i]);
    if (labels.contains(l))
      stop(QStringLiteral(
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
  }
}

std::optional<SandboxRequest> EncodingBuild::State::encodeFields() {
  // Without custom steps nothing waits: the fields run side by side, each on its own data. With
  // them, one after the other, as the sandbox answers. The side-by-side fields get threads of
  // their own: this build itself may hold a thread of the global pool, and builds that overlap
  // would otherwise each wait for pool threads the others hold.
  const bool custom = std::any_of(usedFields.begin(), usedFields.end(), [this](size_t i) {
    const auto& steps = spec.fields[i].steps;
    return std::any_of(steps.begin(), steps.end(),
                       [](const StepSpec& s) { return s.type == StepType::custom; });
  });
  if (!custom && nextEncoder == 0 && encoders.size() > 1) {
    std::vector<std::exception_ptr> failures(encoders.size());
    QThreadPool pool;
    pool.setMaxThreadCount(std::min(int(encoders.size()), QThread::idealThreadCount()));
    QtConcurrent::blockingMap(&pool, encoders,
                              [&failures, first = encoders.data()](std::unique_ptr<FieldEncoder>& e) {
                                try {
                                  e->run();
                                } catch (...) {
                                  failures[size_t(&e - first)] = std::current_exception();
                                }
                              });
    for (const auto& failure : failures)
      if (failure) std::rethrow_exception(failure);
  }
  while (nextEncoder < encoders.size()) {
    FieldEncoder& encoder = *encoders[nextEncoder];
    if (auto request = encoder.run()) return request;
    takeField(encoder);
    encoders[nextEncoder].reset();
    ++nextEncoder;
  }
  return std::nullopt;
}

void EncodingBuild::State::takeField(FieldEncoder& encoder) {
  for (auto& [row, reason] : encoder.drops) drop(row, reason);
  result.report.warnings += encoder.warnings;
  for (const auto& [id, version] : encoder.customVersions) customVersions[id] = version;
  if (encoder.error) stop(*encoder.error);
  fittedFields.push_back(std::move(encoder.fitted));
  outputs.push_back(std::move(encoder.output));
}

void EncodingBuild::State::finish() {
  EncodeReport& report = result.report;
  const bool classification = spec.task == Task::classification;
  const bool autoencoder = spec.task == Task::autoencoder;

  // Classes: the training rows still kept decide them.
  QStringList classes;
  QHash<QString, int> classIndex;
  if (classification && targetField) {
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
    if (classes.size() < 2)
      stop(QStringLiteral("Il faut au moins deux classes différentes dans le jeu d’entraînement."));
    for (qsizetype i = 0; i < classes.size(); ++i) classIndex.insert(classes[i], int(i));
    for (size_t p = 0; p < usable.size(); ++p)
      if (!classIndex.contains(classOfPosition[qsizetype(p)]))
        drop(usable[p], QStringLiteral("classe absente du jeu d’entraînement"));
    fittedFields.push_back({target.column, target.column, FieldRole::target, {}, classes});
    outputs.push_back({});
  }

  std::vector<DroppedRows> dropped = reasons;
  std::stable_sort(dropped.begin(), dropped.end(),
                   [](const DroppedRows& a, const DroppedRows& b) { return a.count > b.count; });
  report.dropped = std::move(dropped);

  std::vector<size_t> kept;  // usable positions
  for (size_t p = 0; p < usable.size(); ++p)
    if (!isDropped(usable[p])) kept.push_back(p);
  if (spec.onRowError == RowErrorPolicy::block && droppedRows > 0)
    stop(QStringLiteral("%1 ligne(s) ne peuvent pas être encodées et le plan demande de ne rien écarter.")
             .arg(droppedRows));

  // Assembly.
  QStringList inputNames, outputNames;
  std::vector<size_t> inputFields;
  std::optional<size_t> targetFitted;
  for (size_t f = 0; f < fittedFields.size(); ++f) {
    if (fittedFields[f].role == FieldRole::input) {
      inputFields.push_back(f);
      inputNames += fittedFields[f].names;
    } else if (fittedFields[f].role == FieldRole::target && !targetFitted) {
      targetFitted = f;
    }
  }
  if (autoencoder)
    outputNames = inputNames;
  else if (targetFitted)
    outputNames = fittedFields[*targetFitted].names;

  EncodedData data;
  data.task = spec.task;
  const size_t n = kept.size(), d = size_t(inputNames.size()), k = size_t(outputNames.size());
  data.count = int(n);
  data.inputSize = int(d);
  data.outputSize = int(k);
  // The inputs of 200 000 rows fill tens of megabytes.
  data.X.reserve(n * d);
  preferLargePages(data.X.data(), n * d * sizeof(double));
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
      const double* from = o.block.get() + p * size_t(o.width);
      x = std::copy(from, from + o.width, x);
    }
    double* y = data.Y.data() + i * k;
    if (autoencoder) {
      std::copy(data.X.data() + i * d, data.X.data() + (i + 1) * d, y);
    } else if (classification) {
      const int c = classIndex.value(classOfPosition[qsizetype(p)]);
      y[c] = 1;
      (*data.labels)[i] = c;
    } else if (targetFitted) {
      const FieldOutput& o = outputs[*targetFitted];
      const double* from = o.block.get() + p * size_t(o.width);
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

  if (spec.task == Task::regression && targetFitted)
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

QFuture<EncodeResult> buildEncoding(const Table& table, const EncodingSpec& spec, const SplitSettings& split,
                                    const std::vector<CustomTransform>& transforms, SandboxClient* sandbox) {
  auto build = std::make_shared<EncodingBuild>(table, spec, split, transforms, sandbox != nullptr);
  return runSandboxJob<EncodeResult>(std::move(build), sandbox, true);
}

}  // namespace kelvora
