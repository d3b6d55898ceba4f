/*
 * Writes the plan to JSON and reads it back. Both directions nest the same way, plan to fields to
 * steps, and take the text of each kind from encoding_kinds. The readers rely on three small
 * helpers: text and number members of the wrong type become absent, while an unknown kind throws.
 * Such an exception passes through every level, so one bad step refuses the whole plan.
 */
#include "interface/encoding/encoding_spec.h"

#include "interface/shell/core/errors.h"

namespace kelvora {

namespace {

std::string utf8(const QString& text) { return text.toStdString(); }

// Absent, null and wrongly typed members all give none, so callers cannot tell these cases apart.
std::optional<QString> textMember(const Json& json, const char* name) {
  const auto it = json.find(name);
  if (it == json.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

// A kind member: none when absent; its kind when it names one; otherwise a failure with
// "{what} : « {text} ».", the text as written (or the JSON of a member that is not a text).
template <typename Kind>
std::optional<Kind> kindMember(const Json& json, const char* name, std::optional<Kind> (*parse)(QStringView),
                               const char16_t* what) {
  const auto it = json.find(name);
  // Only a missing member counts as absent. A member that is present but null goes on to the
  // parser as the text "null" and fails.
  if (it == json.end()) return std::nullopt;
  // For a "type" of 3, dump() gives the text 3 and the message ends with « 3 ».
  const QString text = QString::fromStdString(it->is_string() ? it->get<std::string>() : it->dump());
  if (const auto kind = parse(text)) return kind;
  throw DocumentFormatError(QString::fromUtf16(what) + QStringLiteral(" : « ") + text +
                            QStringLiteral(" »."));
}

// Integers and decimals are both read as double; a number written as text, such as "20", is left
// absent.
std::optional<double> numberMember(const Json& json, const char* name) {
  const auto it = json.find(name);
  if (it == json.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

}  // namespace

QString fieldLabel(const FieldSpec& field) {
  return field.label && !field.label->isEmpty() ? *field.label : field.column;
}

// Parameters are written whenever they are set, whatever the step's type, so one that the type
// does not use still survives a save and a reload.
Json stepSpecToJson(const StepSpec& step) {
  Json json = Json::object();
  json["type"] = utf8(stepTypeName(step.type));
  if (step.strategy) json["strategy"] = utf8(imputeStrategyName(*step.strategy));
  if (step.value) json["value"] = utf8(*step.value);
  if (step.min) json["min"] = *step.min;
  if (step.max) json["max"] = *step.max;
  if (step.maxCategories) json["maxCategories"] = *step.maxCategories;
  if (step.vocabSize) json["vocabSize"] = *step.vocabSize;
  if (step.transformId) json["transformId"] = utf8(*step.transformId);
  return json;
}

Json fieldSpecToJson(const FieldSpec& field) {
  Json json = Json::object();
  json["column"] = utf8(field.column);
  json["role"] = utf8(fieldRoleName(field.role));
  // Tests presence, not content: an empty label is written and read back as empty, which keeps the
  // reloaded field equal to the saved one.
  if (field.label) json["label"] = utf8(*field.label);
  Json steps = Json::array();
  for (const StepSpec& step : field.steps) steps.push_back(stepSpecToJson(step));
  json["steps"] = std::move(steps);
  return json;
}

Json encodingSpecToJson(const EncodingSpec& spec) {
  Json json = Json::object();
  json["task"] = std::string(taskName(spec.task));
  Json fields = Json::array();
  for (const FieldSpec& field : spec.fields) fields.push_back(fieldSpecToJson(field));
  json["fields"] = std::move(fields);
  json["onRowError"] = utf8(rowErrorPolicyName(spec.onRowError));
  return json;
}

StepSpec stepSpecFromJson(const Json& json) {
  StepSpec step;
  // A value that is not an object is treated like a step without a type. An unknown type does not
  // reach the next check, because kindMember has already thrown with its own message.
  const auto type =
      json.is_object() ? kindMember(json, "type", parseStepType, u"Type d’étape inconnu") : std::nullopt;
  if (!type) throw DocumentFormatError(QStringLiteral("Étape sans type."));
  step.type = *type;
  step.strategy = kindMember(json, "strategy", parseImputeStrategy, u"Stratégie de complétion inconnue");
  step.value = textMember(json, "value");
  step.min = numberMember(json, "min");
  step.max = numberMember(json, "max");
  step.maxCategories = numberMember(json, "maxCategories");
  step.vocabSize = numberMember(json, "vocabSize");
  step.transformId = textMember(json, "transformId");
  return step;
}

FieldSpec fieldSpecFromJson(const Json& json) {
  FieldSpec field;
  // The column is read before the role so that the error below can name it; without a usable
  // column the name between the quotes is empty.
  if (json.is_object()) field.column = textMember(json, "column").value_or(QString());
  const auto role =
      json.is_object() ? kindMember(json, "role", parseFieldRole, u"Rôle inconnu") : std::nullopt;
  if (!role) throw DocumentFormatError(QStringLiteral("Colonne « %1 » sans rôle.").arg(field.column));
  field.role = *role;
  field.label = textMember(json, "label");
  // Missing steps, or steps that are not an array, give an empty chain rather than an error.
  const auto steps = json.find("steps");
  if (steps != json.end() && steps->is_array())
    for (const Json& step : *steps) field.steps.push_back(stepSpecFromJson(step));
  return field;
}

EncodingSpec encodingSpecFromJson(const Json& json) {
  EncodingSpec spec;
  // Anything but an object gives the initial plan: classification, no fields, and rows with errors
  // dropped.
  if (!json.is_object()) return spec;
  // value_or covers only an absent task; an unknown one has already thrown.
  spec.task = kindMember(json, "task", parseTaskText, u"Tâche inconnue").value_or(spec.task);
  spec.onRowError =
      kindMember(json, "onRowError", parseRowErrorPolicy, u"Traitement des lignes non encodables inconnu")
          .value_or(spec.onRowError);
  const auto fields = json.find("fields");
  if (fields != json.end() && fields->is_array())
    for (const Json& field : *fields) spec.fields.push_back(fieldSpecFromJson(field));
  return spec;
}

}  // namespace kelvora
