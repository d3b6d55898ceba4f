#include "interface/encoding/encoding_spec.h"

namespace kelvora {

namespace {

std::string utf8(const QString& text) { return text.toStdString(); }

std::optional<QString> textMember(const Json& json, const char* name) {
  const auto it = json.find(name);
  if (it == json.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

std::optional<double> numberMember(const Json& json, const char* name) {
  const auto it = json.find(name);
  if (it == json.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

}  // namespace

QString fieldLabel(const FieldSpec& field) {
  return field.label && !field.label->isEmpty() ? *field.label : field.column;
}

Json stepSpecToJson(const StepSpec& step) {
  Json json = Json::object();
  json["type"] = utf8(step.type);
  if (step.strategy) json["strategy"] = utf8(*step.strategy);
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
  json["role"] = utf8(field.role);
  if (field.label) json["label"] = utf8(*field.label);
  Json steps = Json::array();
  for (const StepSpec& step : field.steps) steps.push_back(stepSpecToJson(step));
  json["steps"] = std::move(steps);
  return json;
}

Json encodingSpecToJson(const EncodingSpec& spec) {
  Json json = Json::object();
  json["task"] = utf8(spec.task);
  Json fields = Json::array();
  for (const FieldSpec& field : spec.fields) fields.push_back(fieldSpecToJson(field));
  json["fields"] = std::move(fields);
  json["onRowError"] = utf8(spec.onRowError);
  return json;
}

StepSpec stepSpecFromJson(const Json& json) {
  StepSpec step;
  if (!json.is_object()) return step;
  step.type = textMember(json, "type").value_or(QString());
  step.strategy = textMember(json, "strategy");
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
  if (!json.is_object()) return field;
  field.column = textMember(json, "column").value_or(QString());
  field.role = textMember(json, "role").value_or(QString());
  field.label = textMember(json, "label");
  const auto steps = json.find("steps");
  if (steps != json.end() && steps->is_array())
    for (const Json& step : *steps) field.steps.push_back(stepSpecFromJson(step));
  return field;
}

EncodingSpec encodingSpecFromJson(const Json& json) {
  EncodingSpec spec;
  if (!json.is_object()) return spec;
  spec.task = textMember(json, "task").value_or(QString());
  spec.onRowError = textMember(json, "onRowError").value_or(QString());
  const auto fields = json.find("fields");
  if (fields != json.end() && fields->is_array())
    for (const Json& field : *fields) spec.fields.push_back(fieldSpecFromJson(field));
  return spec;
}

}  // namespace kelvora
