// Small helpers shared by the writers of the generated example files: draws from the
// program's own seeded generator, number texts in the two decimal conventions, CSV quoting.
// Every writer starts its own generator from a fixed seed, so each file can be regenerated
// alone and comes out byte for byte the same.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/rng.h"

namespace kelvora::examples {

// One generated file: its path inside the example folder and its exact bytes.
struct GeneratedFile {
  QString path;
  QByteArray bytes;
};

inline double uniform(Rng& rng, double low, double high) { return low + (high - low) * rng.next(); }

inline double gaussian(Rng& rng, double mean, double sigma) { return mean + sigma * rng.normal(); }

inline double clamp(double x, double low, double high) { return std::min(high, std::max(low, x)); }

template <typename T>
const T& pick(Rng& rng, const std::vector<T>& list) {
  return list[size_t(rng.integer(int64_t(list.size())))];
}

// `count` flags of which exactly `set` are true, in a seeded order.
// (chars rather than bools: a vector<bool> cannot be shuffled in place by swapping)
inline std::vector<char> shuffledFlags(Rng& rng, int count, int set) {
  std::vector<char> flags(static_cast<size_t>(count), 0);
  std::fill(flags.begin(), flags.begin() + set, 1);
  rng.shuffle(flags);
  return flags;
}

// `count` distinct indices among [0, size), in ascending order.
inline std::vector<int> distinctIndices(Rng& rng, int size, int count) {
  std::vector<int> all(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) all[size_t(i)] = i;
  rng.shuffle(all);
  all.resize(size_t(count));
  std::sort(all.begin(), all.end());
  return all;
}

// Fixed decimals with a point, never "-0.0".
inline QString pointDecimal(double x, int decimals) {
  QString text = QString::number(x, 'f', decimals);
  if (text.startsWith(u'-') && text.count(u'0') == text.size() - 2) text.remove(0, 1);
  return text;
}

// The same with a comma, as a French spreadsheet writes it.
inline QString commaDecimal(double x, int decimals) { return pointDecimal(x, decimals).replace(u'.', u','); }

// Rounded to the nearest multiple of `step` (halves away from zero).
inline double roundTo(double x, double step) { return std::round(x / step) * step; }

// Maps the smallest value to `low` and the largest to `high`, affinely, then rounds to
// multiples of `step`: the file then shows exactly the range its description gives.
inline void stretchToRange(std::vector<double>& values, double low, double high, double step) {
  const auto [minIt, maxIt] = std::minmax_element(values.begin(), values.end());
  const double min = *minIt;
  const double scale = (high - low) / (*maxIt - min);
  for (double& v : values) v = clamp(roundTo(low + (v - min) * scale, step), low, high);
}

// Rounds to multiples of `step` and keeps the values within [low, high]; then the smallest
// becomes `low` and the largest `high`. Unlike stretchToRange, only the two extremes move
// (and the rare values beyond the range), so ratios such as a price per square metre keep.
inline void pinToRange(std::vector<double>& values, double low, double high, double step) {
  for (double& v : values) v = clamp(roundTo(v, step), low, high);
  *std::min_element(values.begin(), values.end()) = low;
  *std::max_element(values.begin(), values.end()) = high;
}

// A CSV field, quoted when it holds the separator, a quote or a line break.
inline QString csvField(const QString& text, QChar separator = u',') {
  if (!text.contains(separator) && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
    return text;
  QString quoted = text;
  quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

// Lines joined with the given line end, which also ends the last one.
inline QByteArray joinLines(const QStringList& lines, const char* lineEnd) {
  const QString end = QString::fromLatin1(lineEnd);
  return (lines.join(end) + end).toUtf8();
}

// The writers, one per file (pieges/ gives several).
GeneratedFile fruitsFile();
GeneratedFile logementsFile();
GeneratedFile glyphesFile();
GeneratedFile messagesFile();
GeneratedFile avisFile();
GeneratedFile cafeFile();
std::vector<GeneratedFile> smallTrapFiles();

// Every generated file, in a fixed order.
std::vector<GeneratedFile> generatedExampleFiles();

}  // namespace kelvora::examples
