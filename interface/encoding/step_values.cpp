#include "interface/encoding/step_values.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <string_view>
#include <unordered_map>

#include "interface/encoding/step_applier.h"
#include "interface/shell/errors.h"
#include "interface/shell/number_text.h"
#include "interface/shell/text.h"

namespace kelvora {

QString plainText(const CellView& value) {
  switch (value.kind) {
    case CellKind::missing: return QString();
    case CellKind::number: return canonicalNumber(value.number);
    case CellKind::text: return value.text.toString();
    case CellKind::boolean: return value.boolean ? QStringLiteral("true") : QStringLiteral("false");
    case CellKind::vector: {
      QString out;
      for (size_t i = 0; i < value.vector.size(); ++i) {
        if (i) out += u',';
        out += canonicalNumber(value.vector[i]);
      }
      return out;
    }
  }
  return QString();
}

QString stepShortName(const QString& type) {
  if (type == u"number") return QStringLiteral("lire comme un nombre");
  if (type == u"standardize") return QStringLiteral("standardiser");
  if (type == u"minmax") return QStringLiteral("ramener entre 0 et 1");
  if (type == u"log1p") return QStringLiteral("logarithme");
  if (type == u"clip") return QStringLiteral("borner");
  if (type == u"impute") return QStringLiteral("compléter");
  return type;
}

NumberOrVector toNumberOrVector(const CellView& value, const QString& stepName) {
  NumberOrVector out;
  if (value.kind == CellKind::vector) {
    out.isVector = true;
    out.vector = value.vector;
    return out;
  }
  const ReadNumber read = readNumber(value);
  switch (read.reading) {
    case NumberReading::missing:
      throw StepError(QStringLiteral("valeur manquante avant « %1 » (ajoutez « Compléter les valeurs manquantes »)")
                          .arg(stepName));
    case NumberReading::notANumber:
      throw StepError(QStringLiteral("« %1 » n’est pas un nombre").arg(plainText(value)));
    case NumberReading::number:
      if (!std::isfinite(read.value))
        throw StepError(QStringLiteral("valeur non finie (%1)").arg(plainText(value)));
      out.number = read.value;
      return out;
  }
  return out;
}

std::vector<std::vector<double>> numericComponents(std::span<const CellView> values, const QString& stepName) {
  size_t width = 1;
  for (const CellView& v : values)
    if (v.kind == CellKind::vector) {
      width = v.vector.size();
      break;
    }
  std::vector<std::vector<double>> components(width);
  for (const CellView& v : values) {
    if (isMissing(v)) continue;
    NumberOrVector read;
    try {
      read = toNumberOrVector(v, stepName);
    } catch (const StepError&) {
      continue;
    }
    if (read.isVector) {
      const size_t n = std::min(width, read.vector.size());
      for (size_t k = 0; k < n; ++k)
        if (std::isfinite(read.vector[k])) components[k].push_back(read.vector[k]);
    } else if (width > 0) {
      components[0].push_back(read.number);
    }
  }
  return components;
}

namespace {

struct CountEntry {
  QStringView text;
  qsizetype count = 0;
};

// Counts the texts without copying those that are table or chain texts already.
std::vector<CountEntry> countEntries(std::span<const CellView> values, std::deque<QString>& owned) {
  std::vector<CountEntry> entries;
  std::unordered_map<std::u16string_view, size_t, UnitsHash> index;
  for (const CellView& v : values) {
    if (isMissing(v)) continue;
    QStringView text;
    if (v.kind == CellKind::text) {
      text = trimmedView(v.text);
    } else {
      owned.push_back(*cellText(v));
      text = owned.back();
    }
    const auto [it, added] = index.try_emplace(unitsOf(text), entries.size());
    if (added) entries.push_back({text, 0});
    ++entries[it->second].count;
  }
  return entries;
}

bool countThenCollation(const CountEntry& a, const CountEntry& b) {
  if (a.count != b.count) return a.count > b.count;
  return frenchCompare(a.text, b.text) < 0;
}

}  // namespace

std::vector<ValueCount> mostFrequent(std::span<const CellView> values, qsizetype limit, qsizetype* distinct) {
  std::deque<QString> owned;
  std::vector<CountEntry> entries = countEntries(values, owned);
  if (distinct) *distinct = qsizetype(entries.size());
  const size_t kept = limit < 0 ? entries.size() : std::min(entries.size(), size_t(limit));
  // Only the kept entries need their French order: collation is the costly comparison.
  std::partial_sort(entries.begin(), entries.begin() + long(kept), entries.end(), countThenCollation);
  std::vector<ValueCount> out;
  out.reserve(kept);
  for (size_t i = 0; i < kept; ++i) out.push_back({entries[i].text.toString(), entries[i].count});
  return out;
}

std::vector<ValueCount> countValues(std::span<const CellView> values) { return mostFrequent(values, -1, nullptr); }

QStringList tokenize(const QString& text) {
  const QString lowered = lowerCased(text);
  QStringList words;
  forEachWord(lowered, [&words](QStringView word) { words.append(word.toString()); });
  return words;
}

double mean(std::span<const double> values) {
  double sum = 0;
  for (double v : values) sum += v;
  return sum / double(std::max<size_t>(values.size(), 1));
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  const size_t n = values.size();
  std::sort(values.begin(), values.end());
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString formatStepNumber(double x) {
  if (!std::isfinite(x)) return canonicalNumber(x);
  const double magnitude = std::fabs(x);
  QString text;
  if (magnitude >= 100000 || (magnitude < 0.001 && x != 0)) {
    int exponent = 0;
    const DecimalDigits d = roundedSignificant(x, 4, &exponent);
    text = QString::fromLatin1(x < 0 ? "-" : "") + QChar(d.digits[0]) + u',' +
           QString::fromLatin1(d.digits.substr(1, 3)) + u'e' + (exponent < 0 ? u'-' : u'+') +
           QString::number(std::abs(exponent));
    return text;
  }
  // Rounded to 4 decimals on the exact binary value, then written as the shortest number.
  const DecimalDigits d = roundedFixed(x, 4);
  std::string decimal = x < 0 ? "-" : "";
  if (d.pointPosition <= 0) {
    decimal += "0.";
    decimal.append(size_t(-d.pointPosition), '0');
    decimal += d.digits;
  } else {
    std::string digits = d.digits;
    if (digits.size() < size_t(d.pointPosition)) digits.resize(size_t(d.pointPosition), '0');
    decimal += digits.substr(0, size_t(d.pointPosition));
    if (digits.size() > size_t(d.pointPosition)) {
      decimal += '.';
      decimal.append(digits, size_t(d.pointPosition));
    }
  }
  text = canonicalNumber(std::strtod(decimal.c_str(), nullptr));
  text.replace(u'.', u',');
  return text;
}

}  // namespace kelvora
