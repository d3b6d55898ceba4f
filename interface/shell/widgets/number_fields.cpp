/*
 * Reads, checks and writes the numbers of two spin boxes and marks a field whose text was refused.
 * While the user types, validate() answers Intermediate for a text it cannot take, so the text
 * stays; when the typing ends on such a text, fixup() works out the reason again and queues
 * refuseFieldValue() and the refused() signal. A later valueChanged takes the mark off through
 * clearFieldRefusal(). Both boxes go through refusalReason(), so the state and the message follow
 * the same rules.
 */
#include "interface/shell/widgets/number_fields.h"

#include <QLineEdit>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <charconv>
#include <cmath>
#include <optional>

#include "interface/shell/core/number_text.h"
#include "interface/shell/widgets/style_kinds.h"

namespace kelvora {

std::optional<double> readFieldNumber(QString text) {
  text = text.trimmed();
  text.replace(u',', u'.');
  // std::from_chars takes neither a leading plus nor a decimal comma, so " +0,05 " is turned into
  // "0.05" first. Only one plus is dropped: "++5" is still refused.
  if (text.startsWith(u'+')) text.remove(0, 1);
  if (text.isEmpty()) return std::nullopt;
  const QByteArray bytes = text.toLatin1();
  double value = 0;
  const auto read = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
  // The whole text must be used up: "1e-" reads as 1 and stops at the "e", so it is no number.
  // "inf" and "nan" do parse, and only the finite test refuses them.
  if (read.ec != std::errc() || read.ptr != bytes.data() + bytes.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

namespace {

QString frenchNumber(double x) { return canonicalNumber(x).replace(u'.', u','); }

// The text between the field's prefix and suffix.
QString bareText(QString text, const QString& prefix, const QString& suffix) {
  // Each is removed only where present, so a text already without them is read the same way.
  if (!prefix.isEmpty() && text.startsWith(prefix)) text.remove(0, prefix.size());
  if (!suffix.isEmpty() && text.endsWith(suffix)) text.chop(suffix.size());
  return text.trimmed();
}

// Why a field cannot take the text it holds; nothing when it can.
std::optional<QString> refusalReason(const QString& bare, double min, double max, bool whole,
                                     const QString& rangeText) {
  const std::optional<double> number = readFieldNumber(bare);
  if (!number)
    return bare.isEmpty() ? QStringLiteral("il faut un nombre") : QStringLiteral("ce n’est pas un nombre");
  // Asked before the range, so 12,5 in a whole field from 0 to 10 is refused as a fraction, not as
  // too large.
  if (whole && *number != std::floor(*number)) return QStringLiteral("il faut un nombre entier");
  if (*number < min || *number > max)
    return rangeText.isEmpty()
               ? QStringLiteral("il faut une valeur entre %1 et %2").arg(frenchNumber(min), frenchNumber(max))
               : rangeText;
  return std::nullopt;
}

// A text the field cannot take is kept as typed (a number on its way, "1e-", is one), and
// refused with a word when the typing ends.
QValidator::State stateOf(const std::optional<QString>& refusal) {
  return refusal ? QValidator::Intermediate : QValidator::Acceptable;
}

}  // namespace

void refuseFieldValue(QWidget* field, const QString& typed, const QString& reason) {
  const QString message = typed.isEmpty() ? QStringLiteral("Champ vide refusé : %1.").arg(reason)
                                          : QStringLiteral("« %1 » refusé : %2.").arg(typed, reason);
  // Saved on the first refusal only. On a second one the tooltip is already a refusal message, and
  // saving it would lose the field's own tooltip.
  if (!hasStyle(field, StyleFlag::refused)) field->setProperty("plainToolTip", field->toolTip());
  styleAs(field, StyleFlag::refused);
  field->setProperty("refusal", message);
  field->setToolTip(message);
  // Stylesheet rules are matched when a widget is polished, so the field is polished anew to show
  // the mark.
  field->style()->unpolish(field);
  field->style()->polish(field);
  if (field->isVisible()) QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), message, field);
}

void clearFieldRefusal(QWidget* field) {
  // Runs on every value change. Without this return, a field never refused would have its tooltip
  // replaced by a property that was never set.
  if (!hasStyle(field, StyleFlag::refused)) return;
  styleAs(field, StyleFlag::refused, false);
  field->setProperty("refusal", QString());
  field->setToolTip(field->property("plainToolTip").toString());
  field->style()->unpolish(field);
  field->style()->polish(field);
}

DecimalSpinBox::DecimalSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
  // Every double keeps its value: the text is the shortest one, not a fixed count of decimals.
  setDecimals(323);
  // The value is taken when the typing ends: a number on its way ("20" of "2000") is none.
  setKeyboardTracking(false);
  connect(this, &QDoubleSpinBox::valueChanged, this, [this] { clearFieldRefusal(this); });
}

QValidator::State DecimalSpinBox::validate(QString& input, int&) const {
  return stateOf(refusalReason(bareText(input, prefix(), suffix()), minimum(), maximum(), whole_, rangeText_));
}

double DecimalSpinBox::valueFromText(const QString& text) const {
  // A text that holds no number leaves the current value in place.
  return readFieldNumber(bareText(text, prefix(), suffix())).value_or(value());
}

QString DecimalSpinBox::textFromValue(double value) const { return frenchNumber(value); }

void DecimalSpinBox::fixup(QString& input) const {
  const QString bare = bareText(input, prefix(), suffix());
  const std::optional<QString> reason = refusalReason(bare, minimum(), maximum(), whole_, rangeText_);
  if (!reason) return;
  // Called while the field puts its last value back; the refusal is said right after.
  auto* self = const_cast<DecimalSpinBox*>(this);
  // The lambda copies the text and reason, which are locals here, and the field is the timer's
  // context, so nothing runs if the field is destroyed first.
  QTimer::singleShot(0, self, [self, bare, reason = *reason] {
    refuseFieldValue(self, bare, reason);
    emit self->refused(self->refusal());
  });
}

void DecimalSpinBox::stepBy(int steps) {
  // As many decimals as the value and the step show: 0,01 + 0,001 is 0,011.
  const auto decimalsOf = [](double x) {
    const QString text = canonicalNumber(x);
    // An exponent form such as "1e-7" does not show its decimals by position, so the cap of 15 is
    // used.
    if (text.contains(u'e')) return 15;
    const qsizetype point = text.indexOf(u'.');
    return point < 0 ? 0 : int(text.size() - point - 1);
  };
  // For 0.01 and a step of 0.001 the counts are 2 and 3, so 3 are kept: the sum is printed as
  // "0.011" and read back without its binary remainder.
  const int kept = std::min(15, std::max(decimalsOf(value()), decimalsOf(singleStep())));
  setValue(QString::number(value() + steps * singleStep(), 'f', kept).toDouble());
  selectAll();
}

IntegerSpinBox::IntegerSpinBox(QWidget* parent) : QSpinBox(parent) {
  setKeyboardTracking(false);
  connect(this, &QSpinBox::valueChanged, this, [this] { clearFieldRefusal(this); });
}

QValidator::State IntegerSpinBox::validate(QString& input, int&) const {
  // The limits become doubles here, which hold every int exactly.
  return stateOf(refusalReason(bareText(input, prefix(), suffix()), minimum(), maximum(), true, rangeText_));
}

int IntegerSpinBox::valueFromText(const QString& text) const {
  // Reading through a double lets "1e3" stand for 1000.
  const std::optional<double> number = readFieldNumber(bareText(text, prefix(), suffix()));
  return number ? int(*number) : value();
}

// Plain digits without group separators, which readFieldNumber() could not read back.
QString IntegerSpinBox::textFromValue(int value) const { return QString::number(value); }

void IntegerSpinBox::fixup(QString& input) const {
  const QString bare = bareText(input, prefix(), suffix());
  const std::optional<QString> reason = refusalReason(bare, minimum(), maximum(), true, rangeText_);
  if (!reason) return;
  auto* self = const_cast<IntegerSpinBox*>(this);
  // Queued as in DecimalSpinBox: said directly, the refusal would come before the last value is
  // back in the field.
  QTimer::singleShot(0, self, [self, bare, reason = *reason] {
    refuseFieldValue(self, bare, reason);
    emit self->refused(self->refusal());
  });
}

}  // namespace kelvora
