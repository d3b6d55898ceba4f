// Antialiased straight strokes with round caps, composited source-over onto a premultiplied
// image by a plain scanline loop on the calling thread.
//
// Qt's raster engine strokes a pen wider than one pixel through its general path stroker and
// hands every fill of more than a few dozen spans to its global thread pool, then waits for
// it. The network drawing has hundreds of wide translucent connections: painted that way, a
// frame took tens of milliseconds of processor time, and far longer in wall time while the
// engine thread kept a core busy and the pool's threads queued behind it. A segment is simple
// enough to cover directly: a pixel's coverage is how far its centre lies inside the stroke's
// outline, clamped to [0, 1], which is the coverage Qt's rasterizer gives along straight edges.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRgb>
#include <vector>

namespace kelvora {

struct Stroke {
  QPointF from;  // in the image's pixels
  QPointF to;
  double width = 1;  // thinner than 1: 1 pixel wide and fainter, as Qt draws thin pens
  QRgb color = 0;    // premultiplied

  bool operator==(const Stroke&) const = default;
};

// Draws the strokes in order over what the image holds (Format_ARGB32_Premultiplied; other
// formats are left alone). Strokes of no length or with a non-finite coordinate or width draw
// nothing.
void drawStrokes(QImage& image, const std::vector<Stroke>& strokes);

}  // namespace kelvora
