/*
 * Keeps the sizes QLabel measures and returns them while they still hold. Each question first goes
 * through follow(), which compares the label's present settings with basis_ and forgets the
 * measures when they differ; event() forgets them for changes that the settings do not show. The
 * measuring methods are const, so the remembered state is mutable.
 */
#include "interface/shell/widgets/measured_label.h"

#include <QEvent>

namespace kelvora {

MeasuredLabel::MeasuredLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

MeasuredLabel::Basis MeasuredLabel::basis() const {
  return {text(),   font(),    contentsMargins(),           minimumSize(), maximumSize(),
          int(textFormat()), int(textInteractionFlags()), int(alignment()), margin(),
          indent(), frameWidth(), wordWrap(), pixmap().cacheKey(), buddy() != nullptr, sizePolicy()};
}

void MeasuredLabel::follow() const {
  Basis now = basis();
  if (now == basis_) return;
  basis_ = std::move(now);
  // The heights and both hints rest on the same basis, so they are dropped together.
  measures_.fill({});
  hinted_ = false;
}

QSize MeasuredLabel::sizeHint() const {
  follow();
  if (!hinted_) {
    minimumHint_ = QLabel::minimumSizeHint();
    hint_ = QLabel::sizeHint();
    hinted_ = true;
  }
  return hint_;
}

QSize MeasuredLabel::minimumSizeHint() const {
  // Called for its effect: it refreshes both hints, including the one returned here.
  sizeHint();
  return minimumHint_;
}

int MeasuredLabel::heightForWidth(int width) const {
  follow();
  for (const Measure& m : measures_)
    if (m.width == width) return m.height;
  const int height = QLabel::heightForWidth(width);
  // The four entries form a ring, so a fifth width replaces the oldest.
  measures_[size_t(next_)] = {width, height};
  next_ = (next_ + 1) % int(measures_.size());
  return height;
}

bool MeasuredLabel::event(QEvent* event) {
  // The style, the screen or its scale may change what a width holds without changing the
  // label's own settings.
  switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::Polish:
    case QEvent::ScreenChangeInternal:
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    case QEvent::DevicePixelRatioChange:
#endif
    case QEvent::LayoutDirectionChange:
      measures_.fill({});
      hinted_ = false;
      break;
    default:
      break;
  }
  return QLabel::event(event);
}

}  // namespace kelvora
