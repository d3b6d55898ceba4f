// The soft shadow under a floating rounded panel (a toast, the floating guide).
//
// Qt's drop shadow effect paints its widget into a pixmap through QWidget::render, and that
// call first delivers the pending move and resize events of the whole window, hidden pages
// included: the first toast after a page was rebuilt could then lay out every page never
// shown, tens of milliseconds in one go. This effect draws the shadow from the panel's
// rounded outline (blurred once per size) and paints the panel itself in place, so painting it
// costs what painting the panel costs.
#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QImage>
#include <QPointF>

namespace kelvora {

class SoftShadowEffect : public QGraphicsEffect {
  Q_OBJECT

 public:
  // cornerRadius: the panel's rounded corners; blurRadius: how far the shadow fades out.
  SoftShadowEffect(qreal cornerRadius, qreal blurRadius, QPointF offset, QColor color, QObject* parent = nullptr);

  QRectF boundingRectFor(const QRectF& rect) const override;

 protected:
  void draw(QPainter* painter) override;

 private:
  qreal cornerRadius_;
  qreal blurRadius_;
  QPointF offset_;
  QColor color_;
  QImage shadow_;  // the blurred outline for the size and pixel ratio last drawn
  QSize shadowSize_;
  qreal shadowRatio_ = 0;
};

// The shadow's outline blurred: an image of size + 2 * blurRadius on each side (in device
// pixels at the given ratio), the outline's colour fading out over blurRadius.
QImage softShadowImage(QSize size, qreal cornerRadius, qreal blurRadius, const QColor& color, qreal pixelRatio);

}  // namespace kelvora
