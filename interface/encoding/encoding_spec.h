// The encoding plan: what to learn, which column is the answer, which columns are inputs,
// and through which chain of steps each used column passes. Saved in projects, experiments
// and example presets; its JSON form is also the plan's part of the encoding signature.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "interface/encoding/encoding_kinds.h"
#include "interface/shell/core/json_text.h"

namespace kelvora {

// One step of a chain: its type and the parameters of that type. A parameter left absent
// takes the default of the step catalogue (a plan read from a document may omit some).
struct StepSpec {
  StepType type = StepType::impute;
  std::optional<ImputeStrategy> strategy;  // impute
  std::optional<QString> value;         // impute with constant: the fill, as text
  std::optional<double> min;            // clip
  std::optional<double> max;            // clip
  std::optional<double> maxCategories;  // oneHot
  std::optional<double> vocabSize;      // bagOfWords
  std::optional<QString> transformId;   // custom: the id of a CustomTransform

  bool operator==(const StepSpec&) const = default;
};

struct FieldSpec {
  QString column;                // the table column it reads
  FieldRole role = FieldRole::ignore;
  std::optional<QString> label;  // set when a column is encoded more than once
  std::vector<StepSpec> steps;   // applied in order

  bool operator==(const FieldSpec&) const = default;
};

struct EncodingSpec {
  Task task = Task::classification;
  std::vector<FieldSpec> fields;  // input order is the network's input order
  RowErrorPolicy onRowError = RowErrorPolicy::drop;

  bool operator==(const EncodingSpec&) const = default;
};

// The field's label when it is not empty, else its column: the name in every message.
QString fieldLabel(const FieldSpec& field);

// Members in declared order, absent parameters left out.
Json stepSpecToJson(const StepSpec& step);
Json fieldSpecToJson(const FieldSpec& field);
Json encodingSpecToJson(const EncodingSpec& spec);

// Lenient readers for documents: members of the wrong type are left at their absent or
// initial value, and the encoding reports what then does not work. Kinds are the exception:
// a kind a document names and this program does not know (a task, role, step type, impute
// strategy or onRowError) fails with a DocumentFormatError naming it, such as "Type d’étape
// inconnu : « xyz ».", rather than being replaced by another; so do a field without a role
// and a step without a type. An absent task or onRowError keeps its initial value.
StepSpec stepSpecFromJson(const Json& json);
FieldSpec fieldSpecFromJson(const Json& json);
EncodingSpec encodingSpecFromJson(const Json& json);

}  // namespace kelvora
