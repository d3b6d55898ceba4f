/*
 * Places, measures and paints a legend that wraps. legendRects() alone decides the positions, and
 * both legendHeight() and paintLegend() call it, so the reserved height fits the painted entries
 * as long as the caller gives both the same entries, font and width.
 */
#include "interface/lab/views/chart_legend.h"

#include <QFontMetricsF>
#include <QPainter>

namespace kelvora {

namespace {
constexpr double kMarkWidth = 14;  // room for the mark before the text
constexpr double kMarkGap = 6;
constexpr double kEntryGap = 16;
constexpr double kLineGap = 4;

// A mark takes 14 + 6 = 20 before the text. Measuring and painting share this value, so the text
// gets exactly the width it was measured with.
double markRoom(const LegendEntry& e) {
  return e.mark == LegendEntry::Mark::None ? 0 : kMarkWidth + kMarkGap;
}
}  // namespace

QList<QRectF> legendRects(const QList<LegendEntry>& entries, const QFont& font, double width) {
  const QFontMetricsF fm(font);
  const double lineHeight = fm.height();
  QList<QRectF> rects;
  double x = 0, y = 0;
  for (const LegendEntry& e : entries) {
    const double w = markRoom(e) + fm.horizontalAdvance(e.text);
    // With a width of 100, an entry 60 wide puts the next at 76; if that one is 40 wide it would
    // end at 116, so it wraps. An entry wider than the whole legend stays at the start of its
    // line, since x > 0 prevents an empty line above it.
    if (x > 0 && x + w > width) {
      x = 0;
      y += lineHeight + kLineGap;
    }
    rects.append(QRectF(x, y, w, lineHeight));
    x += w + kEntryGap;
  }
  return rects;
}

double legendHeight(const QList<LegendEntry>& entries, const QFont& font, double width) {
  const QList<QRectF> rects = legendRects(entries, font, width);
  // The last entry is on the lowest line and all lines have the same height, so its bottom is the
  // total. last() must not be called on an empty list.
  return rects.isEmpty() ? 0 : rects.last().bottom();
}

void paintLegend(QPainter& p, const QList<LegendEntry>& entries, const QFont& font, QPointF origin,
                 double width, const QColor& textColor) {
  const QList<QRectF> rects = legendRects(entries, font, width);
  p.save();
  p.setFont(font);
  for (qsizetype i = 0; i < entries.size(); ++i) {
    const LegendEntry& e = entries[i];
    const QRectF r = rects[i].translated(origin);
    const double cy = r.center().y();
    switch (e.mark) {
      case LegendEntry::Mark::Dot:
        p.setPen(Qt::NoPen);
        p.setBrush(e.color);
        p.drawEllipse(QPointF(r.left() + kMarkWidth / 2, cy), 4.5, 4.5);
        break;
      case LegendEntry::Mark::Line:
      case LegendEntry::Mark::DashedLine: {
        QPen pen(e.color, 2.5, Qt::SolidLine, Qt::FlatCap);
        if (e.mark == LegendEntry::Mark::DashedLine) pen.setDashPattern({2, 1.6});
        p.setPen(pen);
        p.drawLine(QPointF(r.left(), cy), QPointF(r.left() + kMarkWidth, cy));
        break;
      }
      case LegendEntry::Mark::None:
        break;
    }
    // Set again for each entry, because drawing a dot removes the pen and a line changes it.
    p.setPen(textColor);
    p.drawText(QRectF(r.left() + markRoom(e), r.top(), r.width() - markRoom(e), r.height()),
               Qt::AlignLeft | Qt::AlignVCenter, e.text);
  }
  p.restore();
}

}  // namespace kelvora
