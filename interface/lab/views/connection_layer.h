// The connections of the network drawing, kept as one image of device pixels and redrawn
// only when a stroke differs from the last frame's: a snapshot that leaves the weights as
// they were (a forward step, a repaint after a hover or a highlight) reuses it, and a frame
// whose colours, widths or geometry changed (new weights, a resize, another theme) gets a
// fresh image.
#pragma once

#include <QImage>
#include <QSize>
#include <vector>

#include "interface/lab/views/stroke_raster.h"

namespace kelvora {

class ConnectionLayer {
 public:
  // The strokes (in device pixels) drawn in order on a transparent image of that many device
  // pixels, tagged with the ratio so that a painter draws it at its logical size.
  const QImage& image(std::vector<Stroke> strokes, QSize pixels, qreal ratio);

 private:
  std::vector<Stroke> strokes_;
  QImage image_;
};

}  // namespace kelvora
