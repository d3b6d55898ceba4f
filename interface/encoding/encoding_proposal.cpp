/*
 * Builds a first plan from the column profiles and resets chains when the task or a role changes.
 * proposeEncoding settles the target first, because the target decides the task and the task in
 * turn decides the chains. All the chains come from defaultSteps, so a proposed plan and an edited
 * one follow the same rules.
 */
#include "interface/encoding/encoding_proposal.h"

#include "interface/encoding/step_catalogue.h"
#include "interface/shell/core/text.h"

namespace kelvora {

namespace {

StepSpec impute(ImputeStrategy strategy) {
  StepSpec step = defaultStep(StepType::impute);
  step.strategy = strategy;
  return step;
}

}  // namespace

// Only a regression target has steps: the targets of other tasks keep an empty chain, and so does
// an ignored field.
std::vector<StepSpec> defaultSteps(ColumnKind kind, FieldRole role, Task task) {
  if (role == FieldRole::target) {
    if (task == Task::regression) return {defaultStep(StepType::number), defaultStep(StepType::standardize)};
    return {};
  }
  if (role != FieldRole::input) return {};
  switch (kind) {
    case ColumnKind::number:
      // Imputing comes before the second step so that the scaling works on completed cells. An
      // autoencoder gets minmax here, the other tasks standardize.
      return {impute(ImputeStrategy::median),
              defaultStep(task == Task::autoencoder ? StepType::minmax : StepType::standardize)};
    case ColumnKind::boolean:
      return {impute(ImputeStrategy::mode), defaultStep(StepType::boolean)};
    case ColumnKind::category: {
      StepSpec oneHot = defaultStep(StepType::oneHot);
      // Replaces the catalogue's value for this proposal only; a step made by defaultStep
      // elsewhere keeps its own.
      oneHot.maxCategories = 20;
      return {impute(ImputeStrategy::mode), oneHot};
    }
    case ColumnKind::text: {
      StepSpec words = defaultStep(StepType::bagOfWords);
      words.vocabSize = 50;
      return {words};
    }
    case ColumnKind::vector:
      return {defaultStep(StepType::vector)};
    case ColumnKind::empty:
      return {};
  }
  return {};
}

// The first profile with that name wins when two columns share a name.
ColumnKind columnKindOf(const std::vector<ColumnProfile>& profiles, const QString& column) {
  for (const ColumnProfile& p : profiles)
    if (p.name == column) return p.kind;
  return ColumnKind::number;
}

EncodingSpec proposeEncoding(const Table& table, const std::vector<ColumnProfile>& profiles) {
  // Compared with the lower-cased column name, so "Label" matches but "label_1" does not. Entries
  // added here must be in lower case.
  static const QStringList targetNames{QStringLiteral("label"),     QStringLiteral("etiquette"),
                                       QStringLiteral("étiquette"), QStringLiteral("classe"),
                                       QStringLiteral("class"),     QStringLiteral("categorie"),
                                       QStringLiteral("catégorie"), QStringLiteral("target"),
                                       QStringLiteral("cible"),     QStringLiteral("y")};
  const qsizetype columns = table.columnCount();
  const auto kindAt = [&](qsizetype c) {
    // A column beyond the profiles counts as a number, the same fallback as columnKindOf.
    return size_t(c) < profiles.size() ? profiles[size_t(c)].kind : ColumnKind::number;
  };

  // -1 means that no target is found yet, and each search stops once it is set. Names are searched
  // from the left, kinds from the right: with "age", "Class" and "y", the target is "Class", at
  // index 1.
  qsizetype target = -1;
  for (qsizetype c = 0; c < columns && target < 0; ++c)
    if (targetNames.contains(lowerCased(table.columns[c]))) target = c;
  if (target < 0)
    for (qsizetype c = columns - 1; c >= 0 && target < 0; --c)
      if (kindAt(c) == ColumnKind::category || kindAt(c) == ColumnKind::boolean) target = c;

  EncodingSpec spec;
  if (target >= 0) {
    // A column chosen by its name leads here whatever its kind, so a number column called "y" is
    // proposed as classes.
    spec.task = Task::classification;
  } else {
    for (qsizetype c = columns - 1; c >= 0 && target < 0; --c)
      if (kindAt(c) == ColumnKind::number) target = c;
    spec.task = target >= 0 ? Task::regression : Task::autoencoder;
  }

  for (qsizetype c = 0; c < columns; ++c) {
    FieldSpec field;
    field.column = table.columns[c];
    const ColumnKind kind = kindAt(c);
    // A text column whose values all differ, such as 150 distinct out of 150, is taken for an
    // identifier. The target is tested before this, so a named target is kept even when its values
    // are all different.
    const bool identifier = kind == ColumnKind::text && size_t(c) < profiles.size() &&
                            profiles[size_t(c)].distinct == profiles[size_t(c)].count;
    if (c == target)
      field.role = FieldRole::target;
    else if (kind == ColumnKind::empty || identifier)
      field.role = FieldRole::ignore;
    else
      field.role = FieldRole::input;
    if (field.role != FieldRole::ignore) field.steps = defaultSteps(kind, field.role, spec.task);
    spec.fields.push_back(std::move(field));
  }
  spec.onRowError = RowErrorPolicy::drop;
  return spec;
}

// Chains edited by hand are replaced too, since every target and input field goes back to its
// defaults.
void changeTask(EncodingSpec& spec, Task task, const std::vector<ColumnProfile>& profiles) {
  spec.task = task;
  for (FieldSpec& field : spec.fields) {
    if (task == Task::autoencoder && field.role == FieldRole::target) {
      // Going back to another task later does not restore the target: ignored fields are skipped
      // below, so a role change has to choose it again.
      field.role = FieldRole::ignore;
      continue;
    }
    if (field.role == FieldRole::target || field.role == FieldRole::input)
      field.steps = defaultSteps(columnKindOf(profiles, field.column), field.role, task);
  }
}

void changeRole(EncodingSpec& spec, size_t fieldIndex, FieldRole role,
                const std::vector<ColumnProfile>& profiles) {
  // An index past the end leaves the plan untouched.
  if (fieldIndex >= spec.fields.size()) return;
  // The former target is demoted before the field takes its role, which keeps at most one target
  // after a change to that role.
  if (role == FieldRole::target)
    for (size_t i = 0; i < spec.fields.size(); ++i)
      if (i != fieldIndex && spec.fields[i].role == FieldRole::target) {
        spec.fields[i].role = FieldRole::input;
        spec.fields[i].steps =
            defaultSteps(columnKindOf(profiles, spec.fields[i].column), FieldRole::input, spec.task);
      }
  FieldSpec& field = spec.fields[fieldIndex];
  field.role = role;
  field.steps = role == FieldRole::ignore
                    ? std::vector<StepSpec>{}
                    : defaultSteps(columnKindOf(profiles, field.column), role, spec.task);
}

}  // namespace kelvora
