#include "interface/shell/core/text.h"
#include "interface/shell/widgets/elided_label.h"

#include <QEvent>
#include <QFontMetrics>

namespace kelvora {

namespace {
constexpr int kShortest = 40;  // room for a few letters and the ellipsis
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
  fullText_ = shownText(text);  // a value of the learner's file may be megabytes long
  updateGeometry();
  fit();
}

QSize ElidedLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(fullText_) + m.left() + m.right() + 2,
          metrics.height() + m.top() + m.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const {
  return {std::min(kShortest, sizeHint().width()), sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  fit();
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // The stylesheet may change the font (bold when selected): the fit is measured again.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    updateGeometry();
    fit();
  }
}

void ElidedLabel::fit() {
  const QRect room = contentsRect();
  const QString shown = fontMetrics().elidedText(fullText_, Qt::ElideRight, std::max(0, room.width()));
  if (shown != text()) QLabel::setText(shown);
  // A shortened text shows the whole of it on hover.
  const QString tip = shown == fullText_ ? QString() : fullText_;
  if (tip != toolTip()) setToolTip(tip);
}

}  // namespace kelvora
