/*
 * Checks drawStrokes against Qt's own antialiased painter, line by line on a small image. Both
 * start from the same opaque background and draw the same strokes, then the images are compared by
 * their worst pixel and by the total colour added. A second test checks that a stroke with a
 * coordinate or width that is not finite leaves the image as it was.
 */
#include "interface/lab/views/stroke_raster.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <limits>

using namespace kelvora;

namespace {

constexpr QRgb kBackground = 0xff1e2028;

QImage blank() {
  QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
  image.fill(kBackground);
  return image;
}

// The same strokes as Qt's raster engine draws them: antialiased pens with round caps.
QImage drawnByQt(const std::vector<Stroke>& strokes) {
  QImage image = blank();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (const Stroke& s : strokes) {
    // A stroke's colour is premultiplied, as the image's pixels are, but a pen takes a plain
    // colour, so the alpha is divided out first.
    p.setPen(QPen(QColor::fromRgba(qUnpremultiply(s.color)), s.width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(s.from, s.to);
  }
  return image;
}

// Ranges from 0 to 765. Alpha is left out, as the background is opaque and stays so under what is
// drawn over it.
int distance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// For (80, 200, 120) at 0.88, alpha is 224 and the stored colour is about (70, 176, 105).
QRgb translucent(int r, int g, int b, double opacity) {
  return qPremultiply(qRgba(r, g, b, int(std::lround(opacity * 255))));
}

}  // namespace

TEST(StrokeRaster, DrawsWhatQtDrawsForTheSameLines) {
  const QRgb green = translucent(80, 200, 120, 0.88), red = translucent(230, 90, 90, 0.3),
             grey = translucent(150, 150, 170, 0.28);
  struct Case {
    const char* name;
    std::vector<Stroke> strokes;
  };
  // The position within a pixel decides the coverage. At y = 20 a width of 3.4 spans 18.3 to 21.7:
  // two full rows and 0.7 of a row on each side. At y = 20.5 it spans 18.8 to 22.2: three full
  // rows and 0.2 on each side.
  const Case cases[] = {
      {"wide, on a pixel edge", {{{10, 20}, {190, 20}, 3.4, green}}},
      {"wide, across pixel centres", {{{10, 20.5}, {190, 20.5}, 3.4, green}}},
      {"just over one pixel", {{{10, 20.3}, {190, 20.3}, 1.15, grey}}},
      {"diagonal", {{{10, 10}, {190, 90}, 3.4, green}}},
      {"steep", {{{100, 5}, {101, 95}, 3.4, green}}},
      {"rising, fractional ends", {{{15.2, 80.7}, {185.9, 5.1}, 2.2, red}}},
      {"thinner than a pixel", {{{15.2, 80.7}, {185.9, 5.1}, 0.4, red}}},
      {"one pixel", {{{10, 40}, {190, 60}, 1.0, green}}},
      {"overlapping, in order", {{{10, 10}, {190, 90}, 3.4, green}, {{10, 90}, {190, 10}, 2.5, red}}},
      {"no length", {{{50, 50}, {50, 50}, 3.4, green}}},
      {"beyond the image", {{{-50, -30}, {260, 140}, 3.4, green}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage expected = drawnByQt(c.strokes);
    QImage image = blank();
    drawStrokes(image, c.strokes);
    int worst = 0;
    // Small differences spread along a whole line can each pass the limit on the worst pixel, yet
    // they add up in the total.
    double expectedInk = 0, ink = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb ours = image.pixel(x, y), theirs = expected.pixel(x, y);
        worst = std::max(worst, distance(ours, theirs));
        ink += distance(ours, kBackground);
        expectedInk += distance(theirs, kBackground);
      }
    // Edge pixels may differ a little (Qt approximates coverage along slopes and ends
    // differently); a shifted, thicker or wrongly blended line differs far more.
    EXPECT_LE(worst, 32);
    EXPECT_NEAR(ink, expectedInk, 0.15 * expectedInk);
  }
}

TEST(StrokeRaster, AStrokeThatCannotBePlacedDrawsNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const QRgb green = translucent(80, 200, 120, 0.88);
  for (const Stroke& s : {Stroke{{nan, 10}, {100, 10}, 2, green}, Stroke{{10, 10}, {100, INFINITY}, 2, green},
                          Stroke{{10, 10}, {100, 10}, nan, green}}) {
    QImage image = blank();
    drawStrokes(image, {s});
    EXPECT_EQ(image, blank());
  }
}
