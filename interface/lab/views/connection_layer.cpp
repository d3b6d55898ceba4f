/*
 * Compares size, ratio and strokes with the previous call before drawing; the returned reference
 * is to the layer's own image, which a later differing call overwrites.
 */
#include "interface/lab/views/connection_layer.h"

namespace kelvora {

const QImage& ConnectionLayer::image(std::vector<Stroke> strokes, QSize pixels, qreal ratio) {
  if (image_.size() == pixels && image_.devicePixelRatio() == ratio && strokes == strokes_) return image_;
  if (image_.size() != pixels) image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  image_.setDevicePixelRatio(ratio);
  // An image of unchanged size is reused, so the previous strokes must be cleared first.
  image_.fill(Qt::transparent);
  strokes_ = std::move(strokes);
  drawStrokes(image_, strokes_);
  return image_;
}

}  // namespace kelvora
