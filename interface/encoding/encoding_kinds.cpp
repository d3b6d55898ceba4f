/*
 * Translates the plan's enums to their texts and back. The switch functions hold the texts, and
 * each parse function passes parseKind the matching name function and the enum's list of values,
 * so reading searches the very texts that writing produces. A new enumerator needs both a case
 * here and an entry in its array in the header: without the entry it would still be written, but
 * its text would not be read back.
 */
#include "interface/encoding/encoding_kinds.h"

namespace kelvora {

namespace {

// A linear search that compares the exact text, case included: "oneHot" gives StepType::oneHot,
// while "onehot" or " oneHot" gives none.
template <typename Kind, size_t N>
std::optional<Kind> parseKind(const std::array<Kind, N>& kinds, QString (*name)(Kind), QStringView text) {
  for (const Kind kind : kinds)
    if (name(kind) == text) return kind;
  return std::nullopt;
}

}  // namespace

QString fieldRoleName(FieldRole role) {
  switch (role) {
    case FieldRole::input:
      return QStringLiteral("input");
    case FieldRole::target:
      return QStringLiteral("target");
    case FieldRole::ignore:
      return QStringLiteral("ignore");
  }
  // Reached only by a value outside the enumerators. With no default case in the switch, a
  // compiler can warn when a new enumerator has no text.
  return {};
}

QString stepTypeName(StepType type) {
  switch (type) {
    case StepType::impute:
      return QStringLiteral("impute");
    case StepType::number:
      return QStringLiteral("number");
    case StepType::boolean:
      return QStringLiteral("boolean");
    case StepType::standardize:
      return QStringLiteral("standardize");
    case StepType::minmax:
      return QStringLiteral("minmax");
    case StepType::log1p:
      return QStringLiteral("log1p");
    case StepType::clip:
      return QStringLiteral("clip");
    case StepType::oneHot:
      return QStringLiteral("oneHot");
    case StepType::bagOfWords:
      return QStringLiteral("bagOfWords");
    case StepType::textStats:
      return QStringLiteral("textStats");
    case StepType::vector:
      return QStringLiteral("vector");
    case StepType::custom:
      return QStringLiteral("custom");
  }
  return {};
}

QString imputeStrategyName(ImputeStrategy strategy) {
  switch (strategy) {
    case ImputeStrategy::mean:
      return QStringLiteral("mean");
    case ImputeStrategy::median:
      return QStringLiteral("median");
    case ImputeStrategy::mode:
      return QStringLiteral("mode");
    case ImputeStrategy::constant:
      return QStringLiteral("constant");
  }
  return {};
}

QString rowErrorPolicyName(RowErrorPolicy policy) {
  switch (policy) {
    case RowErrorPolicy::drop:
      return QStringLiteral("drop");
    case RowErrorPolicy::block:
      return QStringLiteral("block");
  }
  return {};
}

QString taskText(Task task) {
  const std::string_view name = taskName(task);
  // The length goes along with the pointer because a string_view need not end with a null
  // character.
  return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

std::optional<FieldRole> parseFieldRole(QStringView text) {
  return parseKind(kFieldRoles, fieldRoleName, text);
}

std::optional<StepType> parseStepType(QStringView text) { return parseKind(kStepTypes, stepTypeName, text); }

std::optional<ImputeStrategy> parseImputeStrategy(QStringView text) {
  return parseKind(kImputeStrategies, imputeStrategyName, text);
}

std::optional<RowErrorPolicy> parseRowErrorPolicy(QStringView text) {
  return parseKind(kRowErrorPolicies, rowErrorPolicyName, text);
}

std::optional<Task> parseTaskText(QStringView text) { return parseKind(kTasks, taskText, text); }

}  // namespace kelvora
