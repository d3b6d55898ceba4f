/*
 * Turns a rounded panel's outline into a blurred, tinted image and paints it behind the panel.
 * softShadowImage draws the outline as a mask, runs its alpha through boxPass along rows and
 * columns, then writes the result in the shadow colour. The effect's draw keeps that image and
 * rebuilds it only when the panel's size or the pixel ratio changes. The blur works in device
 * pixels and the effect's geometry in logical ones, so both must derive the padding in the same
 * way.
 */
#include "interface/shell/widgets/soft_shadow.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

namespace kelvora {

namespace {
// One box blur pass of the given half-width along rows (stride 1) or columns (stride width).
void boxPass(std::vector<float>& values, int width, int height, int radius, bool alongRows) {
  if (radius <= 0) return;
  const int lines = alongRows ? height : width;
  const int length = alongRows ? width : height;
  const int step = alongRows ? 1 : width;
  std::vector<float> line(static_cast<size_t>(length));
  // Samples beyond the ends count as zero but the divisor stays the full window: with radius 2,
  // each sample weighs 1/5 even at the edge.
  const float scale = 1.0f / static_cast<float>(2 * radius + 1);
  for (int l = 0; l < lines; ++l) {
    float* start = values.data() + (alongRows ? static_cast<size_t>(l) * width : static_cast<size_t>(l));
    // The line is copied first because results overwrite it in place while the running sum still
    // has to subtract original values.
    for (int i = 0; i < length; ++i) line[static_cast<size_t>(i)] = start[static_cast<size_t>(i) * step];
    float sum = 0;
    for (int i = -radius; i <= radius; ++i)
      if (i >= 0 && i < length) sum += line[static_cast<size_t>(i)];
    for (int i = 0; i < length; ++i) {
      start[static_cast<size_t>(i) * step] = sum * scale;
      // Moves the window one step: with radius 2 at i = 5, sample 3 leaves and sample 8 enters.
      // The cost per pixel therefore does not grow with the radius.
      const int out = i - radius, in = i + radius + 1;
      if (out >= 0) sum -= line[static_cast<size_t>(out)];
      if (in < length) sum += line[static_cast<size_t>(in)];
    }
  }
}
}  // namespace

QImage softShadowImage(QSize size, qreal cornerRadius, qreal blurRadius, const QColor& color, qreal pixelRatio) {
  // Room for the fade on each side: a blur of 10 at ratio 1.5 gives 15 pixels, so a panel 100 wide
  // makes an image 150 + 30 = 180 wide.
  const int pad = static_cast<int>(std::ceil(blurRadius * pixelRatio));
  const QSize device(static_cast<int>(std::ceil(size.width() * pixelRatio)) + 2 * pad,
                     static_cast<int>(std::ceil(size.height() * pixelRatio)) + 2 * pad);
  QImage mask(device, QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    // The enclosing block ends the painter before the mask's pixels are read.
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(pad, pad, size.width() * pixelRatio, size.height() * pixelRatio),
                           cornerRadius * pixelRatio, cornerRadius * pixelRatio);
    p.fillPath(outline, Qt::black);
  }
  const int w = device.width(), h = device.height();
  std::vector<float> alpha(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
    for (int x = 0; x < w; ++x) alpha[static_cast<size_t>(y) * w + x] = static_cast<float>(qAlpha(row[x]));
  }
  // Three box passes each way come close to a Gaussian; this width matches the fade of Qt's own
  // drop shadow for the same blur radius.
  const int box = std::max(1, static_cast<int>(std::lround(blurRadius * pixelRatio / 4.0)));
  // A blur of 24 at ratio 1 gives box 6, so three passes spread the outline by 18 pixels, within
  // the padding of 24.
  for (int pass = 0; pass < 3; ++pass) {
    boxPass(alpha, w, h, box, true);
    boxPass(alpha, w, h, box, false);
  }
  QImage shadow(device, QImage::Format_ARGB32_Premultiplied);
  const float opacity = static_cast<float>(color.alphaF());
  for (int y = 0; y < h; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int a = std::clamp(static_cast<int>(std::lround(alpha[static_cast<size_t>(y) * w + x] * opacity)), 0, 255);
      // The image format is premultiplied, so the colour channels must be scaled by the alpha just
      // computed.
      row[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), a));
    }
  }
  shadow.setDevicePixelRatio(pixelRatio);
  return shadow;
}

SoftShadowEffect::SoftShadowEffect(qreal cornerRadius, qreal blurRadius, QPointF offset, QColor color,
                                   QObject* parent)
    : QGraphicsEffect(parent), cornerRadius_(cornerRadius), blurRadius_(blurRadius), offset_(offset),
      color_(color) {}

QRectF SoftShadowEffect::boundingRectFor(const QRectF& rect) const {
  // Covers both the panel and its shifted shadow: a 100 by 50 panel at the origin with offset (0,
  // 8) and blur 24 gives x from -24 to 124 and y from -16 to 82.
  return rect.united(rect.translated(offset_).adjusted(-blurRadius_, -blurRadius_, blurRadius_, blurRadius_));
}

void SoftShadowEffect::draw(QPainter* painter) {
  const QRect panel = sourceBoundingRect(Qt::LogicalCoordinates).toAlignedRect();
  if (!panel.isEmpty()) {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    if (shadow_.isNull() || shadowSize_ != panel.size() || shadowRatio_ != ratio) {
      shadow_ = softShadowImage(panel.size(), cornerRadius_, blurRadius_, color_, ratio);
      shadowSize_ = panel.size();
      shadowRatio_ = ratio;
    }
    // Repeats the image's rounding, then returns to logical units: blur 10 at ratio 1.25 pads 13
    // pixels, or 10.4 units. With the plain radius the outline would sit slightly off the panel.
    const qreal pad = std::ceil(blurRadius_ * ratio) / ratio;
    painter->drawImage(QPointF(panel.topLeft()) + offset_ - QPointF(pad, pad), shadow_);
  }
  // The panel itself is painted in place, as without an effect.
  drawSource(painter);
}

}  // namespace kelvora
