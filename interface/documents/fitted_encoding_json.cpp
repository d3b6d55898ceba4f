/*
 * A fitted encoding is written to JSON and read back by pairs of functions that follow its
 * nesting: the encoding holds fields, a field holds steps, and a step holds its parameters, which
 * may contain a cell value. Target steps form a separate branch, with one list per output. Writing
 * emits just the parameters that belong to a step's kind, while reading takes whatever is present
 * and leaves the rest at its absent value. A kind that cannot be recognized throws through all the
 * levels, so the caller gets either a whole encoding or a DocumentFormatError.
 */
#include "interface/documents/fitted_encoding_json.h"

#include <cmath>
#include <limits>

#include "interface/documents/document_records.h"
#include "interface/encoding/encoding_kinds.h"
#include "interface/shell/core/errors.h"

namespace kelvora {

namespace {

using namespace json_read;

std::string utf8(const QString& text) { return text.toStdString(); }

// paramsFromJson searches this list by name. A kind left out of it could still be written by
// paramsToJson but would be refused on reading.
constexpr StepParamsKind kParamsKinds[] = {
    StepParamsKind::none,       StepParamsKind::fill,  StepParamsKind::affine, StepParamsKind::range,
    StepParamsKind::categories, StepParamsKind::vocab, StepParamsKind::length};

// With "Rôle inconnu" and the text "abc", the message is "Rôle inconnu : « abc ».".
[[noreturn]] void unknownKind(const char16_t* what, const QString& written) {
  throw DocumentFormatError(QString::fromUtf16(what) + QStringLiteral(" : « ") + written +
                            QStringLiteral(" »."));
}

Json numbersToJson(const std::vector<double>& values) {
  Json out = Json::array();
  for (double v : values) out.push_back(v);
  return out;
}

// Numbers of a list; null (a value that was not finite) reads as NaN, anything else too.
std::vector<double> numbers(const Json& json, const char* name) {
  // A member that is absent or not an array gives an empty list. Bad elements keep their place, so
  // [1, null, 4] gives 1, NaN, 4 and later values keep their index.
  std::vector<double> out;
  const Json& list = member(json, name);
  if (!list.is_array()) return out;
  out.reserve(list.size());
  for (const Json& v : list)
    out.push_back(v.is_number() ? v.get<double>() : std::numeric_limits<double>::quiet_NaN());
  return out;
}

// The kind is not written beside the value: cellFromJson finds it again from the JSON type alone,
// so each kind needs a distinct JSON form. A missing cell leaves the switch and becomes null.
Json cellToJson(const CellValue& cell) {
  switch (cell.kind()) {
    case CellKind::number:
      return cell.number();
    case CellKind::text:
      return utf8(cell.text());
    case CellKind::boolean:
      return cell.boolean();
    case CellKind::vector:
      return numbersToJson(cell.vector());
    case CellKind::missing:
      break;
  }
  return nullptr;
}

// Null and objects match none of the tests and give a default cell. In an array, an element that
// is not a number becomes NaN, so the vector keeps its length.
CellValue cellFromJson(const Json& json) {
  if (json.is_number()) return CellValue::ofNumber(json.get<double>());
  if (json.is_string()) return CellValue::ofText(QString::fromStdString(json.get_ref<const std::string&>()));
  if (json.is_boolean()) return CellValue::ofBoolean(json.get<bool>());
  if (json.is_array()) {
    std::vector<double> values;
    for (const Json& v : json)
      values.push_back(v.is_number() ? v.get<double>() : std::numeric_limits<double>::quiet_NaN());
    return CellValue::ofVector(std::move(values));
  }
  return CellValue();
}

// The kind decides which other members are written, and paramsFromJson must read them under the
// same names.
Json paramsToJson(const StepParams& p) {
  Json json = Json::object();
  json["kind"] = utf8(stepParamsKindName(p.kind));
  switch (p.kind) {
    case StepParamsKind::fill:
      json["value"] = cellToJson(p.fill);
      break;
    case StepParamsKind::affine:
      json["mean"] = numbersToJson(p.mean);
      json["std"] = numbersToJson(p.std);
      break;
    case StepParamsKind::range:
      json["min"] = numbersToJson(p.min);
      json["max"] = numbersToJson(p.max);
      break;
    case StepParamsKind::categories:
      json["categories"] = textsToJson(p.categories);
      json["other"] = p.other;
      break;
    case StepParamsKind::vocab:
      json["words"] = textsToJson(p.words);
      break;
    case StepParamsKind::length:
      json["length"] = p.length;
      break;
    case StepParamsKind::none:
      break;
  }
  return json;
}

StepParams paramsFromJson(const Json& json) {
  StepParams p;
  // An absent kind leaves the default one in place; a kind that is present must match a name in
  // kParamsKinds exactly.
  if (const std::optional<QString> written = kindText(json, "kind")) {
    bool known = false;
    for (StepParamsKind kind : kParamsKinds)
      if (stepParamsKindName(kind) == *written) {
        p.kind = kind;
        known = true;
      }
    if (!known) unknownKind(u"Paramètres d’étape inconnus", *written);
  }
  // Everything is read whatever the kind, since members of the other kinds are simply absent and
  // give empty lists or a default cell.
  p.fill = cellFromJson(member(json, "value"));
  p.mean = numbers(json, "mean");
  p.std = numbers(json, "std");
  p.min = numbers(json, "min");
  p.max = numbers(json, "max");
  p.categories = texts(json, "categories");
  p.other = boolean(json, "other");
  p.words = texts(json, "words");
  const double length = number(json, "length", 0);
  // The range is tested before the cast because converting NaN or a value too large for int is
  // undefined. NaN fails both comparisons and gives 0, as do -1 and 2e9, while 12.7 is cut to 12.
  p.length = length >= 0 && length <= 1e9 ? int(length) : 0;
  return p;
}

Json stepToJson(const FittedStep& step) {
  Json json = Json::object();
  json["spec"] = stepSpecToJson(step.spec);
  json["params"] = paramsToJson(step.params);
  json["explanation"] = utf8(step.explanation);
  json["warnings"] = textsToJson(step.warnings);
  // Null means that the step has no names of its own, which differs from an empty array.
  json["names"] = step.names ? textsToJson(*step.names) : Json(nullptr);
  return json;
}

FittedStep stepFromJson(const Json& json) {
  FittedStep step;
  step.spec = stepSpecFromJson(member(json, "spec"));
  step.params = paramsFromJson(member(json, "params"));
  step.explanation = text(json, "explanation");
  step.warnings = texts(json, "warnings");
  // Tested here because texts() alone could not tell null from an empty list; an empty array gives
  // an engaged, empty list.
  if (member(json, "names").is_array()) step.names = texts(json, "names");
  return step;
}

Json fieldToJson(const FittedField& field) {
  Json json = Json::object();
  json["column"] = utf8(field.column);
  json["label"] = utf8(field.label);
  json["role"] = utf8(fieldRoleName(field.role));
  Json steps = Json::array();
  for (const FittedStep& step : field.steps) steps.push_back(stepToJson(step));
  json["steps"] = std::move(steps);
  json["names"] = textsToJson(field.names);
  return json;
}

FittedField fieldFromJson(const Json& json) {
  FittedField field;
  field.column = text(json, "column");
  field.label = text(json, "label");
  // An absent role keeps the field's default, but one that parseFieldRole does not know refuses
  // the document.
  if (const std::optional<QString> written = kindText(json, "role")) {
    const std::optional<FieldRole> role = parseFieldRole(*written);
    if (!role) unknownKind(u"Rôle inconnu", *written);
    field.role = *role;
  }
  if (const Json& steps = member(json, "steps"); steps.is_array())
    for (const Json& step : steps) field.steps.push_back(stepFromJson(step));
  field.names = texts(json, "names");
  return field;
}

// Types other than standardize and minmax are written as their type alone.
Json targetStepToJson(const TargetStep& step) {
  Json json = Json::object();
  json["type"] = std::string(targetStepTypeName(step.type));
  if (step.type == TargetStepType::standardize) {
    json["mean"] = step.mean;
    json["std"] = step.std;
  } else if (step.type == TargetStepType::minmax) {
    json["min"] = step.min;
    json["max"] = step.max;
  }
  return json;
}

TargetStep targetStepFromJson(const Json& json) {
  TargetStep step;
  const std::optional<QString> written = kindText(json, "type");
  const std::optional<TargetStepType> type =
      written ? parseTargetStepType(written->toStdString()) : std::optional<TargetStepType>();
  // Stricter than the step parameters and the role: an absent type is refused too, and the message
  // then shows an empty name.
  if (!type) unknownKind(u"Étape de cible inconnue", written.value_or(QString()));
  step.type = *type;
  // The step's own initial values serve as the absent ones, so a type written without numbers
  // keeps them. A null still reads as NaN.
  step.mean = number(json, "mean", step.mean);
  step.std = number(json, "std", step.std);
  step.min = number(json, "min", step.min);
  step.max = number(json, "max", step.max);
  return step;
}

}  // namespace

Json fittedEncodingToJson(const FittedEncoding& fitted) {
  Json json = Json::object();
  json["task"] = std::string(taskName(fitted.task));
  Json fields = Json::array();
  for (const FittedField& field : fitted.fields) fields.push_back(fieldToJson(field));
  json["fields"] = std::move(fields);
  json["classes"] = textsToJson(fitted.classes);
  json["targetColumn"] = fitted.targetColumn ? Json(utf8(*fitted.targetColumn)) : Json(nullptr);
  json["inputNames"] = textsToJson(fitted.inputNames);
  json["outputNames"] = textsToJson(fitted.outputNames);
  // The outer array has one list per output, and an output without steps keeps an empty list. Two
  // outputs with a single step on the first give [[{...}], []]; no target steps at all gives null.
  if (fitted.targetSteps) {
    Json outputs = Json::array();
    for (const std::vector<TargetStep>& steps : *fitted.targetSteps) {
      Json list = Json::array();
      for (const TargetStep& step : steps) list.push_back(targetStepToJson(step));
      outputs.push_back(std::move(list));
    }
    json["targetSteps"] = std::move(outputs);
  } else {
    json["targetSteps"] = nullptr;
  }
  Json versions = Json::object();
  for (const auto& [id, version] : fitted.customVersions) versions[utf8(id)] = version;
  json["customVersions"] = std::move(versions);
  return json;
}

FittedEncoding fittedEncodingFromJson(const Json& json) {
  FittedEncoding fitted;
  // The default task is kept only when the member is absent; an unknown task throws before
  // anything else is read.
  fitted.task = task(json, "task").value_or(fitted.task);
  if (const Json& fields = member(json, "fields"); fields.is_array())
    for (const Json& field : fields) fitted.fields.push_back(fieldFromJson(field));
  fitted.classes = texts(json, "classes");
  if (const Json& column = member(json, "targetColumn"); column.is_string())
    fitted.targetColumn = QString::fromStdString(column.get_ref<const std::string&>());
  fitted.inputNames = texts(json, "inputNames");
  fitted.outputNames = texts(json, "outputNames");
  if (const Json& outputs = member(json, "targetSteps"); outputs.is_array()) {
    // Engaged before the loop, so an empty array reads back as an empty list of outputs and not as
    // none.
    fitted.targetSteps.emplace();
    for (const Json& list : outputs) {
      // An entry that is not an array still adds an empty list, so the outputs after it keep their
      // position.
      std::vector<TargetStep> steps;
      if (list.is_array())
        for (const Json& step : list) steps.push_back(targetStepFromJson(step));
      fitted.targetSteps->push_back(std::move(steps));
    }
  }
  // A version that is not a finite number below 2e9 in magnitude is skipped and its id gets no
  // entry. The bound lies under the largest 32-bit int, 2147483647, which keeps the cast defined;
  // 3.7 is cut to 3.
  if (const Json& versions = member(json, "customVersions"); versions.is_object())
    for (const auto& [id, version] : versions.items())
      if (version.is_number() && std::isfinite(version.get<double>()) &&
          std::abs(version.get<double>()) < 2e9)
        fitted.customVersions[QString::fromStdString(id)] = int(version.get<double>());
  return fitted;
}

}  // namespace kelvora
