/*
 * Converts JSON values and transform outputs to Qt types for one shared formatter, so a number
 * reads the same whether it was expected or returned.
 */
#include "interface/encoding/transform_value_text.h"

#include <QVariant>

#include "interface/shell/core/format.h"

namespace kelvora {

namespace {

QVariant toVariant(const Json& v) {
  switch (v.type()) {
    case Json::value_t::boolean:
      return v.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      // Integers become doubles too, so 3 and 3.0 give the same text; beyond 2^53 an integer may
      // be rounded.
      return v.get<double>();
    case Json::value_t::string:
      return QString::fromStdString(v.get<std::string>());
    case Json::value_t::array: {
      QVariantList list;
      // Recursion keeps nesting: [1, [2]] becomes a list holding a list.
      for (const auto& e : v) list.append(toVariant(e));
      return list;
    }
    case Json::value_t::object:
      return writeJsonText(v);
    default:
      // Null ends up here, as an invalid QVariant.
      return QVariant();
  }
}

}  // namespace

QString formatJsonValue(const Json& value) { return formatValue(toVariant(value)); }

QString formatTransformOutput(const TransformOutput& output) {
  if (const double* number = std::get_if<double>(&output)) return formatValue(*number);
  QVariantList list;
  for (double x : std::get<std::vector<double>>(output)) list.append(x);
  return formatValue(list);
}

}  // namespace kelvora
