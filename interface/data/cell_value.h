// One cell of a table and the rules every later stage uses to read it: whether it is
// missing, how it reads as a number, how it reads as text.
#pragma once

#include <QString>
#include <QStringView>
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
struct CellView {
  CellKind kind = CellKind::missing;
  double number = 0;                 // kind number
  bool boolean = false;              // kind boolean
  QStringView text;                  // kind text
  std::span<const double> vector;    // kind vector

  static CellView ofNumber(double x) { return {CellKind::number, x, false, {}, {}}; }
  static CellView ofText(QStringView t) { return {CellKind::text, 0, false, t, {}}; }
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
