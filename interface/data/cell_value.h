// One cell of a table and the rules every later stage uses to read it: whether it is
// missing, how it reads as a number, how it reads as text.
#pragma once

#include <QAnyStringView>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <optional>
#include <span>
#include <vector>

namespace kelvora {

// Exactly one of these; a CSV or text file only ever gives texts, JSON keeps its own types.
enum class CellKind : unsigned char {
  missing,  // no value
  number,   // a JSON number (64-bit floating point)
  text,     // a field, a JSON string, or the compact JSON text of a non-numeric list
  boolean,  // a JSON true or false
  vector,   // a JSON list whose elements are all numbers (possibly empty)
};

// A cell as a table hands it out: a view into the table's storage, cheap to copy, valid
// as long as the table it came from. Owning cells are CellValue (below).
//
// A text is either Latin-1 (a slice of a compact source, one byte a character) or UTF-16;
// never UTF-8, so that its size() is always its length in UTF-16 code units.
struct CellView {
  CellKind kind = CellKind::missing;
  double number = 0;               // kind number
  bool boolean = false;            // kind boolean
  QAnyStringView text;             // kind text: Latin-1 or UTF-16
  std::span<const double> vector;  // kind vector

  static CellView ofNumber(double x) { return {CellKind::number, x, false, {}, {}}; }
  static CellView ofText(QAnyStringView t) { return {CellKind::text, 0, false, t, {}}; }
  static CellView ofBoolean(bool b) { return {CellKind::boolean, 0, b, {}, {}}; }
  static CellView ofVector(std::span<const double> v) { return {CellKind::vector, 0, false, {}, v}; }
};

// A cell that owns its value: for cells built outside a table (a row typed by the learner,
// generated data, tests). Converts implicitly to CellView, so the cell functions take both.
class CellValue {
 public:
  CellValue() = default;  // missing
  static CellValue ofNumber(double x);
  static CellValue ofText(QString t);
  static CellValue ofBoolean(bool b);
  static CellValue ofVector(std::vector<double> v);
  static CellValue fromView(const CellView& view);

  CellKind kind() const { return kind_; }
  double number() const { return number_; }
  bool boolean() const { return boolean_; }
  const QString& text() const { return text_; }
  const std::vector<double>& vector() const { return vector_; }

  CellView view() const;
  operator CellView() const { return view(); }  // NOLINT(google-explicit-constructor)

  friend bool operator==(const CellValue& a, const CellValue& b);

 private:
  CellKind kind_ = CellKind::missing;
  double number_ = 0;
  bool boolean_ = false;
  QString text_;
  std::vector<double> vector_;
};

// Room for a cell text widened to UTF-16; short texts need no allocation.
using Utf16Buffer = QVarLengthArray<char16_t, 128>;

// Whether a cell text is held as UTF-16 (else Latin-1). An empty text may answer either.
inline bool isUtf16Text(QAnyStringView text) { return text.size_bytes() != text.size(); }

// A cell text as UTF-16 units: a UTF-16 text itself, a Latin-1 text widened into `buffer`
// (the view is valid while both the text and the buffer are).
inline QStringView utf16Text(QAnyStringView text, Utf16Buffer& buffer) {
  if (isUtf16Text(text)) return QStringView(static_cast<const char16_t*>(text.data()), text.size());
  const auto* p = static_cast<const unsigned char*>(text.data());
  buffer.resize(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) buffer[i] = p[i];
  return QStringView(buffer.constData(), buffer.size());
}

// The unit at `i` of a Latin-1 or UTF-16 text.
inline char16_t unitAt(QAnyStringView text, qsizetype i) {
  return isUtf16Text(text) ? static_cast<const char16_t*>(text.data())[i]
                           : char16_t(static_cast<const unsigned char*>(text.data())[i]);
}

// The program's trim (isTrimSpace) of a Latin-1 or UTF-16 text, as a view in the same form.
QAnyStringView trimmedCellText(QAnyStringView text);

// How readNumber saw a cell.
enum class NumberReading : unsigned char { missing, number, notANumber };

struct ReadNumber {
  NumberReading reading = NumberReading::missing;
  double value = 0;  // meaningful when reading is number (may be +inf or -inf)

  bool isNumber() const { return reading == NumberReading::number; }
  bool isFinite() const;
  bool isInfinite() const;
};

// No value, a NaN number, or a text that trimmed and lower-cased is one of the missing
// tokens ("", "na", "n/a", "nan", "null", "none", "?", "-", "nr", "#n/a"). Yes/no values
// and vectors are never missing.
bool isMissing(const CellView& cell);

// Missing cells give missing; numbers themselves; yes/no 1 or 0; vectors not-a-number.
// Texts: trimmed, every U+00A0, U+202F and space removed, "inf"/"infinity" words, a decimal
// comma only between digits ("3,5"), then a plain decimal number with an optional exponent;
// beyond the range of doubles gives an infinity. Anything else is not-a-number.
ReadNumber readNumber(const CellView& cell);

// The same reading for a text that is already trimmed (the profiler's fast path).
ReadNumber readNumberText(QStringView trimmedText);

// readNumberText and isMissingTrimmed for a trimmed text in either form.
ReadNumber readNumberCellText(QAnyStringView trimmedText);
bool isMissingCellText(QAnyStringView trimmedText);

// Missing: empty; vector: "[1, 2.5]"; number: canonical number text; yes/no: "true" or
// "false"; text: itself, untrimmed.
QString cellString(const CellView& cell);

// None when the cell is missing, else cellString trimmed: the key under which categories,
// classes and value counts are compared everywhere.
std::optional<QString> cellText(const CellView& cell);

// True when a text, trimmed and lower-cased, is one of the missing tokens.
bool isMissingToken(QStringView text);
// The same for a text that is already trimmed.
bool isMissingTrimmed(QStringView trimmedText);

}  // namespace kelvora
