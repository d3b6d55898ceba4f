// Number fields. They read "0,05" and "0.05" alike and write the French form ("0,05"); a
// typed value they cannot take (outside their range, not a number, a fraction where a whole
// number is asked) is refused with a message shown at the field, never cut, rounded or put
// back without a word. Set from the program (setValue), they keep their range as spin boxes do.
#pragma once

#include <QDoubleSpinBox>
#include <QSpinBox>
#include <optional>

namespace kelvora {

// A decimal number, written in its shortest form ("0,001", "1e-7"); the arrows step by
// singleStep() without adding binary noise (0,01 then 0,011).
class DecimalSpinBox : public QDoubleSpinBox {
  Q_OBJECT

 public:
  explicit DecimalSpinBox(QWidget* parent = nullptr);
  // What the field takes, said when a value is refused; by default "entre {min} et {max}".
  void setRangeText(const QString& text) { rangeText_ = text; }
  // The message of the last refusal, empty once a value is taken.
  QString refusal() const { return property("refusal").toString(); }
  void stepBy(int steps) override;

 signals:
  void refused(const QString& message);

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  double valueFromText(const QString& text) const override;
  QString textFromValue(double value) const override;
  void fixup(QString& input) const override;

 private:
  QString rangeText_;
};

// A whole number.
class IntegerSpinBox : public QSpinBox {
  Q_OBJECT

 public:
  explicit IntegerSpinBox(QWidget* parent = nullptr);
  void setRangeText(const QString& text) { rangeText_ = text; }
  QString refusal() const { return property("refusal").toString(); }

 signals:
  void refused(const QString& message);

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  int valueFromText(const QString& text) const override;
  QString textFromValue(int value) const override;
  void fixup(QString& input) const override;

 private:
  QString rangeText_;
};

// Marks a field whose typed text was refused (its border in the error colour, the message as
// its tooltip, shown at once next to it), and takes the mark off.
void refuseFieldValue(QWidget* field, const QString& typed, const QString& reason);
void clearFieldRefusal(QWidget* field);

// The number a field's text holds: a decimal comma or point, an exponent; nothing for a text
// that is not one.
std::optional<double> readFieldNumber(QString text);

}  // namespace kelvora
