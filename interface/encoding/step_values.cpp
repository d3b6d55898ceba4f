#include "interface/encoding/step_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <string_view>
#include <unordered_map>

#include "interface/encoding/step_applier.h"
#include "interface/encoding/step_family.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/number_text.h"
#include "interface/shell/core/text.h"

namespace kelvora {

QString plainText(const CellView& value) {
  switch (value.kind) {
    case CellKind::missing:
      return QString();
    case CellKind::number:
      return canonicalNumber(value.number);
    case CellKind::text:
      return value.text.toString();
    case CellKind::boolean:
      return value.boolean ? QStringLiteral("true") : QStringLiteral("false");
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

QString stepShortName(StepType type) {
  // The steps that never read a value as a number go by their type's name.
  const QString& name = stepFamily(type).shortName;
  return name.isEmpty() ? stepTypeName(type) : name;
}

NumberOrVector toNumberOrVector(const CellView& value, const QString& stepName) {
  NumberOrVector out;
  if (value.kind == CellKind::vector) {
    out.isVector = true;
    // Only a view is stored, so the numbers behind the value must outlive the result. Elements are
    // passed on as they are; the finiteness check below concerns single numbers.
    out.vector = value.vector;
    return out;
  }
  const ReadNumber read = readNumber(value);
  switch (read.reading) {
    case NumberReading::missing:
      throw StepError(
          QStringLiteral("valeur manquante avant « %1 » (ajoutez « Compléter les valeurs manquantes »)")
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

// A first pass fixes the width, a second distributes the numbers. For the values 3, [1, 2], [4, 5,
// 6] the width is 2 and the result is [3, 1, 4] and [2, 5]. Lists can differ in length, so equal
// positions in two components need not come from the same row.
std::vector<std::vector<double>> numericComponents(const ValueList& values,
                                                   [[maybe_unused]] const QString& stepName) {
  size_t width = 1;
  for (size_t i = 0; i < values.size(); ++i)
    if (const CellView v = values[i]; v.kind == CellKind::vector) {
      width = v.vector.size();
      break;
    }
  std::vector<std::vector<double>> components(width);
  if (width == 1) components[0].reserve(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const CellView v = values[i];
    if (v.kind == CellKind::vector) {
      const size_t n = std::min(width, v.vector.size());
      for (size_t k = 0; k < n; ++k)
        if (std::isfinite(v.vector[k])) components[k].push_back(v.vector[k]);
      continue;
    }
    // Missing values, texts that are not numbers and infinities are all skipped.
    const ReadNumber read = readNumber(v);
    // When the first vector is empty the width is 0 and there is no component 0 to receive a
    // number.
    if (read.isFinite() && width > 0) components[0].push_back(read.value);
  }
  return components;
}

namespace {

struct CountEntry {
  QAnyStringView text;  // Latin-1 or UTF-16
  qsizetype count = 0;
};

// Counts the texts without copying those that are table or chain texts already.
std::vector<CountEntry> countEntries(const ValueList& values, std::deque<QString>& owned) {
  std::vector<CountEntry> entries;
  // The keys are views, and the hash and equality work across Latin-1 and UTF-16, so one word held
  // in both encodings gets a single entry.
  std::unordered_map<QAnyStringView, size_t, CellTextHash, CellTextEqual> index;
  for (size_t i = 0; i < values.size(); ++i) {
    const CellView v = values[i];
    if (isMissing(v)) continue;
    QAnyStringView text;
    if (v.kind == CellKind::text) {
      text = trimmedCellText(v.text);
    } else {
      // A deque leaves its existing strings in place as it grows, so views taken earlier stay
      // valid. The caller supplies it because the returned entries still point into it.
      owned.push_back(*cellText(v));
      text = owned.back();
    }
    // A new text is mapped to entries.size(), the position its entry takes on the next line; a
    // repeated text finds its earlier position and only raises the count.
    const auto [it, added] = index.try_emplace(text, entries.size());
    if (added) entries.push_back({text, 0});
    ++entries[it->second].count;
  }
  return entries;
}

bool countThenCollation(const CountEntry& a, const CountEntry& b) {
  if (a.count != b.count) return a.count > b.count;
  Utf16Buffer x, y;
  return frenchCompare(utf16Text(a.text, x), utf16Text(b.text, y)) < 0;
}

}  // namespace

std::vector<ValueCount> mostFrequent(const ValueList& values, qsizetype limit, qsizetype* distinct) {
  std::deque<QString> owned;
  std::vector<CountEntry> entries = countEntries(values, owned);
  if (distinct) *distinct = qsizetype(entries.size());
  // A negative limit keeps everything; with 5 distinct texts, a limit of 3 keeps 3 and a limit of
  // 10 keeps 5.
  const size_t kept = limit < 0 ? entries.size() : std::min(entries.size(), size_t(limit));
  // Only the kept entries need their French order: collation is the costly comparison.
  std::partial_sort(entries.begin(), entries.begin() + long(kept), entries.end(), countThenCollation);
  std::vector<ValueCount> out;
  out.reserve(kept);
  // The texts are copied here because the views may point into `owned`, which ends with this
  // function.
  for (size_t i = 0; i < kept; ++i) out.push_back({entries[i].text.toString(), entries[i].count});
  return out;
}

std::vector<ValueCount> countValues(const ValueList& values) { return mostFrequent(values, -1, nullptr); }

QStringList tokenize(const QString& text) {
  const QString lowered = lowerCased(text);
  QStringList words;
  forEachWord(lowered, [&words](QStringView word) { words.append(word.toString()); });
  return words;
}

QStringView loweredPlainText(const CellView& value, QString& buffer) {
  if (value.kind == CellKind::text) {
    // Lower-cased here when no unit needs the full Unicode rules: Latin-1 letters (whose lower
    // case is one unit, 32 further), and units that are no capital and have no lower case of
    // their own. Anything else (a surrogate, Σ and its final form, İ...) goes to the full mapping.
    Utf16Buffer wide;
    const QStringView text = utf16Text(value.text, wide);
    buffer.resize(text.size());
    char16_t* out = reinterpret_cast<char16_t*>(buffer.data());
    bool simple = true;
    // Each unit maps to exactly one unit, so the output keeps the input length. The loop stops at
    // the first unit that needs the full mapping, and the half-written buffer is then replaced
    // below.
    for (qsizetype i = 0; i < text.size() && simple; ++i) {
      const char16_t c = text[i].unicode();
      if (c < 0x80) {
        out[i] = c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
      } else if (c < 0x100) {
        // É (0xC9) becomes é (0xE9); 0xD7 is the multiplication sign, which sits among the
        // capitals but has no lower case.
        out[i] = c >= 0xC0 && c <= 0xDE && c != 0xD7 ? char16_t(c + 32) : c;
      } else if (!QChar::isSurrogate(c) && QChar::toLower(char32_t(c)) == c && !QChar::isUpper(char32_t(c)) &&
                 !QChar::isTitleCase(char32_t(c))) {
        out[i] = c;
      } else {
        simple = false;
      }
    }
    if (simple) return buffer;
  }
  buffer = lowerCased(plainText(value));
  return buffer;
}

double mean(std::span<const double> values) {
  double sum = 0;
  for (double v : values) sum += v;
  return sum / double(std::max<size_t>(values.size(), 1));
}

// Takes its own copy because nth_element reorders it. The values must not contain NaN, which would
// break the ordering.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  const size_t n = values.size();
  // The middle of the sorted list without sorting it all: the value at n/2, and for an even
  // count the largest of the values before it.
  const auto middle = values.begin() + long(n / 2);
  std::nth_element(values.begin(), middle, values.end());
  if (n % 2) return *middle;
  // For 7, 1, 5, 3 the middle element is 5 and the largest before it is 3, giving 4. An even count
  // here is at least 2, so the range before the middle is never empty.
  return (*std::max_element(values.begin(), middle) + *middle) / 2;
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
  // from_chars reads the point whatever the C library's locale (strtod would stop at it under a French one).
  double rounded = 0;
  std::from_chars(decimal.data(), decimal.data() + decimal.size(), rounded);
  text = canonicalNumber(rounded);
  text.replace(u'.', u',');
  return text;
}

}  // namespace kelvora
