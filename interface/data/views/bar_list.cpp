/*
 * Draws a stack of fixed-height rows, each with a label, a horizontal bar and a number, and
 * answers tooltip requests for them. One scale serves the whole list: barScale chooses it, barFill
 * turns a value into fractions of a track, and fillRect maps those onto the pixels given by
 * trackRect. Painting and hit testing both work from the row height, so no row geometry is stored.
 */
#include "interface/data/views/bar_list.h"

#include "interface/shell/core/number_text.h"
#include "interface/shell/core/text.h"
#include "interface/shell/widgets/theme.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>

namespace kelvora {

namespace {
constexpr int kRowHeight = 26;
constexpr int kLabelWidth = 140;
constexpr int kValueWidth = 72;
constexpr int kGap = 10;
constexpr int kTrackHeight = 8;
}  // namespace

double barScale(const QList<BarItem>& items, std::optional<double> max) {
  if (max) return *max;
  double largest = 0;
  for (const BarItem& i : items) largest = std::max(largest, std::fabs(i.value));
  // The floor keeps the divisor above zero for an empty list or one of zeros only, whose bars then
  // come out empty.
  return std::max(largest, 1e-12);
}

// Unsigned bars use the magnitude, so -3 and 3 on a scale of 10 both fill 0.3 of the track. Signed
// bars get half the track per side: on a scale of 10, 5 gives start 0.5 and width 0.25, and -5
// gives start 0.25 and width 0.25. Values beyond the scale are clamped to the track's end.
BarFill barFill(double value, double scale, bool isSigned) {
  const double ratio = scale > 0 ? std::fabs(value) / scale : 0;
  if (!isSigned) return {0, std::clamp(ratio, 0.0, 1.0)};
  const double w = std::clamp(ratio * 0.5, 0.0, 0.5);
  return value >= 0 ? BarFill{0.5, w} : BarFill{0.5 - w, w};
}

BarList::BarList(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMouseTracking(true);
}

void BarList::setItems(QList<BarItem> items, std::optional<double> max, bool isSigned) {
  items_ = std::move(items);
  // Labels are values of the learner's file: a bounded prefix is all that is ever measured.
  for (BarItem& item : items_) {
    item.label = shownText(item.label);
    item.note = shownText(item.note);
  }
  max_ = max;
  signed_ = isSigned;
  // The size hint depends on the number of rows, so the layout must ask for it again.
  updateGeometry();
  update();
}

void BarList::setFormat(std::function<QString(double)> format) {
  format_ = std::move(format);
  update();
}

QSize BarList::sizeHint() const { return {360, int(items_.size()) * kRowHeight}; }

QString BarList::valueText(double v) const { return format_ ? format_(v) : canonicalNumber(v); }

QRectF BarList::trackRect(int row) const {
  const double left = kLabelWidth + kGap;
  // At a width of 400 the track takes 400 - 150 - 10 - 72 = 168 pixels; a narrow widget still gets
  // 10.
  const double w = std::max(10.0, width() - left - kGap - kValueWidth);
  return QRectF(left, row * kRowHeight + (kRowHeight - kTrackHeight) / 2.0, w, kTrackHeight);
}

QRectF BarList::fillRect(int row) const {
  if (row < 0 || row >= items_.size()) return {};
  const QRectF track = trackRect(row);
  const BarFill f = barFill(items_[row].value, barScale(items_, max_), signed_);
  return QRectF(track.left() + f.start * track.width(), track.top(), f.width * track.width(), track.height());
}

int BarList::rowAt(const QPoint& point) const {
  const int row = point.y() / kRowHeight;
  return row >= 0 && row < items_.size() ? row : -1;
}

void BarList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f = font();
  f.setPixelSize(13);
  p.setFont(f);
  const QFontMetrics fm(f);
  for (int row = 0; row < items_.size(); ++row) {
    const BarItem& item = items_[row];
    const QRectF line(0, row * kRowHeight, width(), kRowHeight);
    p.setPen(themeColor(Token::Text));
    p.drawText(QRectF(0, line.top(), kLabelWidth, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(item.label, Qt::ElideRight, kLabelWidth));
    const QRectF track = trackRect(row);
    p.setPen(Qt::NoPen);
    p.setBrush(themeColor(Token::Panel3));
    p.drawRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);
    if (signed_) {
      p.setBrush(themeColor(Token::Line));
      p.drawRect(QRectF(track.center().x() - 0.5, track.top() - 3, 1, track.height() + 6));
    }
    const QRectF fill = fillRect(row);
    // A zero value leaves the bare track.
    if (fill.width() > 0) {
      p.setBrush(item.color.isValid() ? item.color : themeColor(Token::Accent));
      p.drawRoundedRect(fill, kTrackHeight / 2.0, kTrackHeight / 2.0);
    }
    p.setPen(themeColor(Token::Muted));
    p.drawText(QRectF(width() - kValueWidth, line.top(), kValueWidth, kRowHeight), Qt::AlignRight | Qt::AlignVCenter,
               valueText(item.value));
  }
}

bool BarList::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int row = rowAt(help->pos());
    QString tip;
    // Over the label column the tip gives the label, which painting may have elided; elsewhere it
    // gives the note.
    if (row >= 0) tip = help->pos().x() < kLabelWidth ? items_[row].label : items_[row].note;
    if (tip.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), tip, this);
    return true;
  }
  return QWidget::event(event);
}

}  // namespace kelvora
