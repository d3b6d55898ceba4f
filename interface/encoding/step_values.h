// The small functions the transform steps share: how a value reads as a number or a vector,
// its plain text, the per-component numbers of a training column, value counts in French
// order, the cutting of a text into words, and numbers inside explanations.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <span>
#include <vector>

#include "interface/data/cell_value.h"
#include "interface/encoding/encoding_kinds.h"

namespace kelvora {

// The values a step is fitted on, read one at a time and in order: a list of cells, or cells
// made on demand by a function of their index (the builder reads its columns where they lie
// instead of copying a cell record per training row).
class ValueList {
 public:
  ValueList(std::span<const CellView> values)  // NOLINT(google-explicit-constructor)
      : size_(values.size()), object_(values.data()), at_(&listAt) {}
  ValueList(const std::vector<CellView>& values)  // NOLINT(google-explicit-constructor)
      : ValueList(std::span<const CellView>(values)) {}
  // `at(i)` gives the i-th value; it must outlive the list.
  template <class Fn>
  ValueList(size_t size, const Fn& at)
      : size_(size),
        object_(&at),
        at_([](const void* f, size_t i) { return (*static_cast<const Fn*>(f))(i); }) {}

  size_t size() const { return size_; }
  CellView operator[](size_t i) const { return at_(object_, i); }

 private:
  static CellView listAt(const void* list, size_t i) { return static_cast<const CellView*>(list)[i]; }

  size_t size_;
  const void* object_;
  CellView (*at_)(const void*, size_t);
};

// A text itself; a number its canonical number text; yes/no "true" or "false"; a vector its
// elements in canonical number text joined by commas without spaces; missing the empty text.
QString plainText(const CellView& value);

// A value read for a step that works on numbers: a vector as it is, or one finite number.
struct NumberOrVector {
  bool isVector = false;
  double number = 0;
  std::span<const double> vector;  // a view into the value read
};

// A vector is returned unchanged; otherwise readNumber. Fails with a StepError for a missing
// value (naming the step by `stepName`), a text that is not a number, or an infinity.
NumberOrVector toNumberOrVector(const CellView& value, const QString& stepName);

// The short name of a step inside the missing-value message ("standardiser", ...).
QString stepShortName(StepType type);

// One list per component; the width is the length of the first vector among the values, or
// 1 when there is none. Missing values and values that do not read are skipped; the finite
// elements of a vector go to their component (beyond the width: ignored); a number to 0.
std::vector<std::vector<double>> numericComponents(const ValueList& values, const QString& stepName);

struct ValueCount {
  QString text;
  qsizetype count = 0;
  bool operator==(const ValueCount&) const = default;
};

// The cellText of every value that is not missing, counted; largest count first, then
// French collation of the text.
std::vector<ValueCount> countValues(const ValueList& values);

// The first `limit` entries of countValues (all of them when limit < 0) and the number of
// distinct texts, without ordering the entries that are cut off.
std::vector<ValueCount> mostFrequent(const ValueList& values, qsizetype limit, qsizetype* distinct);

// The text lower-cased and cut into its maximal runs of Unicode letters and digits
// (general categories L and N); everything else separates words.
QStringList tokenize(const QString& text);
// The same words as views into `lowered` (which must already be lower-cased), in order.
template <class Fn>
void forEachWord(QStringView lowered, Fn&& fn) {
  const qsizetype n = lowered.size();
  qsizetype start = -1;
  for (qsizetype i = 0; i < n;) {
    char32_t c = lowered[i].unicode();
    qsizetype width = 1;
    if (QChar::isHighSurrogate(c) && i + 1 < n && lowered[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(char16_t(c), lowered[i + 1].unicode());
      width = 2;
    }
    const bool inWord = c < 0x80 ? ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9')
                                 : QChar::isLetterOrNumber(c);
    if (inWord) {
      if (start < 0) start = i;
    } else if (start >= 0) {
      fn(lowered.mid(start, i - start));
      start = -1;
    }
    i += width;
  }
  if (start >= 0) fn(lowered.mid(start));
}

// The plain text form of the value, lower-cased, as a view into `buffer` (which a caller
// reuses from value to value: ASCII texts, the common case, then cost no allocation).
QStringView loweredPlainText(const CellView& value, QString& buffer);

// sum / max(n, 1): 0 for an empty list.
double mean(std::span<const double> values);
// The middle value of the sorted list, or the mean of the two middle values.
double median(std::vector<double> values);

// Numbers inside explanations: from 100000 up or below 0.001 (not 0), three decimals in the
// mantissa ("1,235e+5", "4,200e-4"); otherwise rounded to 4 decimals without trailing zeros,
// with a decimal comma ("3,1416", "2").
QString formatStepNumber(double x);

}  // namespace kelvora
