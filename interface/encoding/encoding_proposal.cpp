#include "interface/encoding/encoding_proposal.h"

#include "interface/encoding/step_catalogue.h"
#include "interface/shell/core/text.h"

namespace kelvora {

namespace {

const QString kInput = QStringLiteral("input");
const QString kTarget = QStringLiteral("target");
const QString kIgnore = QStringLiteral("ignore");

StepSpec impute(const char16_t* strategy) {
  StepSpec step = defaultStep(QStringLiteral("impute"));
  step.strategy = QString::fromUtf16(strategy);
  return step;
}

}  // namespace

std::vector<StepSpec> defaultSteps(ColumnKind kind, const QString& role, const QString& task) {
  if (role == kTarget) {
    if (task == u"regression")
      return {defaultStep(QStringLiteral("number")), defaultStep(QStringLiteral("standardize"))};
    return {};
  }
  if (role != kInput) return {};
  switch (kind) {
    case ColumnKind::number:
      return {impute(u"median"),
              defaultStep(task == u"autoencoder" ? QStringLiteral("minmax") : QStringLiteral("standardize"))};
    case ColumnKind::boolean:
      return {impute(u"mode"), defaultStep(QStringLiteral("boolean"))};
    case ColumnKind::category: {
      StepSpec oneHot = defaultStep(QStringLiteral("oneHot"));
      oneHot.maxCategories = 20;
      return {impute(u"mode"), oneHot};
    }
    case ColumnKind::text: {
      StepSpec words = defaultStep(QStringLiteral("bagOfWords"));
      words.vocabSize = 50;
      return {words};
    }
    case ColumnKind::vector:
      return {defaultStep(QStringLiteral("vector"))};
    case ColumnKind::empty:
      return {};
  }
  return {};
}

ColumnKind columnKindOf(const std::vector<ColumnProfile>& profiles, const QString& column) {
  for (const ColumnProfile& p : profiles)
    if (p.name == column) return p.kind;
  return ColumnKind::number;
}

EncodingSpec proposeEncoding(const Table& table, const std::vector<ColumnProfile>& profiles) {
  static const QStringList targetNames{QStringLiteral("label"),     QStringLiteral("etiquette"),
                                       QStringLiteral("étiquette"), QStringLiteral("classe"),
                                       QStringLiteral("class"),     QStringLiteral("categorie"),
                                       QStringLiteral("catégorie"), QStringLiteral("target"),
                                       QStringLiteral("cible"),     QStringLiteral("y")};
  const qsizetype columns = table.columnCount();
  const auto kindAt = [&](qsizetype c) {
    return size_t(c) < profiles.size() ? profiles[size_t(c)].kind : ColumnKind::number;
  };

  qsizetype target = -1;
  for (qsizetype c = 0; c < columns && target < 0; ++c)
    if (targetNames.contains(lowerCased(table.columns[c]))) target = c;
  if (target < 0)
    for (qsizetype c = columns - 1; c >= 0 && target < 0; --c)
      if (kindAt(c) == ColumnKind::category || kindAt(c) == ColumnKind::boolean) target = c;

  EncodingSpec spec;
  if (target >= 0) {
    spec.task = QStringLiteral("classification");
  } else {
    for (qsizetype c = columns - 1; c >= 0 && target < 0; --c)
      if (kindAt(c) == ColumnKind::number) target = c;
    spec.task = target >= 0 ? QStringLiteral("regression") : QStringLiteral("autoencoder");
  }

  for (qsizetype c = 0; c < columns; ++c) {
    FieldSpec field;
    field.column = table.columns[c];
    const ColumnKind kind = kindAt(c);
    const bool identifier = kind == ColumnKind::text && size_t(c) < profiles.size() &&
                            profiles[size_t(c)].distinct == profiles[size_t(c)].count;
    if (c == target)
      field.role = kTarget;
    else if (kind == ColumnKind::empty || identifier)
      field.role = kIgnore;
    else
      field.role = kInput;
    if (field.role != kIgnore) field.steps = defaultSteps(kind, field.role, spec.task);
    spec.fields.push_back(std::move(field));
  }
  spec.onRowError = QStringLiteral("drop");
  return spec;
}

void changeTask(EncodingSpec& spec, const QString& task, const std::vector<ColumnProfile>& profiles) {
  spec.task = task;
  for (FieldSpec& field : spec.fields) {
    if (task == u"autoencoder" && field.role == kTarget) {
      field.role = kIgnore;
      continue;
    }
    if (field.role == kTarget || field.role == kInput)
      field.steps = defaultSteps(columnKindOf(profiles, field.column), field.role, task);
  }
}

void changeRole(EncodingSpec& spec, size_t fieldIndex, const QString& role,
                const std::vector<ColumnProfile>& profiles) {
  if (fieldIndex >= spec.fields.size()) return;
  if (role == kTarget)
    for (size_t i = 0; i < spec.fields.size(); ++i)
      if (i != fieldIndex && spec.fields[i].role == kTarget) {
        spec.fields[i].role = kInput;
        spec.fields[i].steps = defaultSteps(columnKindOf(profiles, spec.fields[i].column), kInput, spec.task);
      }
  FieldSpec& field = spec.fields[fieldIndex];
  field.role = role;
  field.steps = role == kIgnore ? std::vector<StepSpec>{}
                                : defaultSteps(columnKindOf(profiles, field.column), role, spec.task);
}

}  // namespace kelvora
