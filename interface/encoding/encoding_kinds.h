// The kinds an encoding plan names by text: a field's role, a step's type, the impute
// strategy and what to do with a row that cannot be encoded. Each text form is written here
// once; plans read from documents or chosen in the interface are parsed into these enums
// where they enter, and the code compares enums. The task is the engine's (engine/task.h).
#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

#include "engine/task.h"

namespace kelvora {

enum class FieldRole { input, target, ignore };
inline constexpr std::array<FieldRole, 3> kFieldRoles{FieldRole::input, FieldRole::target, FieldRole::ignore};

// The twelve step types, in the order the encoding view offers them.
enum class StepType {
  impute,
  number,
  boolean,
  standardize,
  minmax,
  log1p,
  clip,
  oneHot,
  bagOfWords,
  textStats,
  vector,
  custom,
};
inline constexpr std::array<StepType, 12> kStepTypes{
    StepType::impute,     StepType::number,    StepType::boolean, StepType::standardize,
    StepType::minmax,     StepType::log1p,     StepType::clip,    StepType::oneHot,
    StepType::bagOfWords, StepType::textStats, StepType::vector,  StepType::custom};

enum class ImputeStrategy { mean, median, mode, constant };
inline constexpr std::array<ImputeStrategy, 4> kImputeStrategies{
    ImputeStrategy::mean, ImputeStrategy::median, ImputeStrategy::mode, ImputeStrategy::constant};

// drop: rows that cannot be encoded are left out and counted; block: any such row refuses
// the whole encoding.
enum class RowErrorPolicy { drop, block };
inline constexpr std::array<RowErrorPolicy, 2> kRowErrorPolicies{RowErrorPolicy::drop, RowErrorPolicy::block};

// The texts documents and the encoding signature use: "input", "oneHot", "median", "drop"...
QString fieldRoleName(FieldRole role);
QString stepTypeName(StepType type);
QString imputeStrategyName(ImputeStrategy strategy);
QString rowErrorPolicyName(RowErrorPolicy policy);
QString taskText(Task task);  // taskName as a QString

// None for a text that names no kind of that family.
std::optional<FieldRole> parseFieldRole(QStringView text);
std::optional<StepType> parseStepType(QStringView text);
std::optional<ImputeStrategy> parseImputeStrategy(QStringView text);
std::optional<RowErrorPolicy> parseRowErrorPolicy(QStringView text);
std::optional<Task> parseTaskText(QStringView text);

}  // namespace kelvora
