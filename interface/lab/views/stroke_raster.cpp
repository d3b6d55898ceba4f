#include "interface/lab/views/stroke_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvora {

namespace {

// Each 8-bit channel of a packed pixel times a / 255, rounded.
inline quint32 byteMul(quint32 x, quint32 a) {
  quint32 t = (x & 0xff00ff) * a;
  t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a;
  x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
  return x | t;
}

// Premultiplied source over destination, the source first scaled by the coverage.
inline quint32 over(quint32 dst, quint32 src, quint32 coverage) {
  if (coverage < 255) src = byteMul(src, coverage);
  return src + byteMul(dst, 255 - qAlpha(src));
}

constexpr double kEpsilon = 1e-12;

// A pixel index within [0, last]; coordinates far outside the image stay outside it.
int clampIndex(double v, int last) { return int(std::clamp(v, -1.0, double(last) + 1)); }

// Narrows [lo, hi] to the x where low <= k·x + m <= high.
void narrow(double& lo, double& hi, double k, double m, double low, double high) {
  if (std::fabs(k) < kEpsilon) {
    if (m < low || m > high) hi = -std::numeric_limits<double>::infinity();
    return;
  }
  double a = (low - m) / k, b = (high - m) / k;
  if (a > b) std::swap(a, b);
  lo = std::max(lo, a);
  hi = std::min(hi, b);
}

struct Capsule {
  double ax, ay, bx, by;
  double ux, uy, length;  // unit direction from a to b, and the distance
  double reach;           // centres closer than this to the segment are touched
  double solid;           // centres closer than this are fully covered

  // The x range of the row at height y whose points are within reach of the segment: the
  // outline is convex, so it is the hull of its two end discs and its straight body.
  bool span(double y, double& lo, double& hi) const {
    lo = std::numeric_limits<double>::infinity();
    hi = -lo;
    for (const auto& [x, cy] : {std::pair{ax, ay}, std::pair{bx, by}}) {
      const double dy = y - cy;
      if (std::fabs(dy) >= reach) continue;
      const double s = std::sqrt(reach * reach - dy * dy);
      lo = std::min(lo, x - s);
      hi = std::max(hi, x + s);
    }
    if (length > 0) {
      double bodyLo = -std::numeric_limits<double>::infinity(), bodyHi = -bodyLo;
      narrow(bodyLo, bodyHi, ux, uy * (y - ay) - ux * ax, 0, length);
      narrow(bodyLo, bodyHi, -uy, ux * (y - ay) + uy * ax, -reach, reach);
      if (bodyLo <= bodyHi) {
        lo = std::min(lo, bodyLo);
        hi = std::max(hi, bodyHi);
      }
    }
    return lo <= hi;
  }

  // 0 to 255 for a centre at distance d from the segment: how far it lies inside the
  // outline, over one pixel.
  quint32 coverage(double d) const {
    if (d >= reach) return 0;
    if (d <= solid) return 255;
    return quint32((reach - d) * 255 + 0.5);
  }

  // Covers the pixels [first, last] of a row: beside the body, the distance to the segment is
  // the distance to its line, which changes by a constant step from pixel to pixel; beyond
  // the ends it is the distance to the nearer end.
  void cover(quint32* line, int first, int last, double y, QRgb color) const {
    const double x0 = first + 0.5 - ax, dy = y - ay;
    double along = x0 * ux + dy * uy;
    double across = dy * ux - x0 * uy;
    for (int column = first; column <= last; ++column, along += ux, across -= uy) {
      double d;
      if (along >= 0 && along <= length) {
        d = std::fabs(across);
      } else {
        const bool before = along < 0;
        d = std::hypot(column + 0.5 - (before ? ax : bx), y - (before ? ay : by));
      }
      if (const quint32 c = coverage(d)) line[column] = over(line[column], color, c);
    }
  }
};

void drawStroke(QImage& image, const Stroke& s) {
  const double ax = s.from.x(), ay = s.from.y(), bx = s.to.x(), by = s.to.y();
  if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by) ||
      !std::isfinite(s.width))
    return;
  Capsule c{ax, ay, bx, by, 0, 0, 0, 0, 0};
  c.length = std::hypot(bx - ax, by - ay);
  if (!(c.length > kEpsilon)) return;  // a line of no length shows nothing, round caps or not
  c.ux = (bx - ax) / c.length;
  c.uy = (by - ay) / c.length;
  const double half = std::max(s.width, 1.0) / 2;
  c.reach = half + 0.5;
  c.solid = half - 0.5;
  // A thinner stroke is drawn one pixel wide and as much fainter as it is thinner.
  const QRgb color = s.width < 1 ? byteMul(s.color, quint32(std::max(s.width, 0.0) * 255 + 0.5)) : s.color;
  if (qAlpha(color) == 0) return;

  const int rows = image.height(), columns = image.width();
  const int top = std::max(0, clampIndex(std::floor(std::min(ay, by) - c.reach), rows - 1));
  const int bottom = std::min(rows - 1, clampIndex(std::ceil(std::max(ay, by) + c.reach), rows - 1));
  for (int row = top; row <= bottom; ++row) {
    const double y = row + 0.5;
    double lo, hi;
    if (!c.span(y, lo, hi)) continue;
    // Pixels whose centres lie in [lo, hi].
    const int first = std::max(0, clampIndex(std::ceil(lo - 0.5), columns - 1));
    const int last = std::min(columns - 1, clampIndex(std::floor(hi - 0.5), columns - 1));
    if (first <= last) c.cover(reinterpret_cast<quint32*>(image.scanLine(row)), first, last, y, color);
  }
}

}  // namespace

void drawStrokes(QImage& image, const std::vector<Stroke>& strokes) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied) return;
  for (const Stroke& s : strokes) drawStroke(image, s);
}

}  // namespace kelvora
