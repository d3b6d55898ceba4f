// The legend under a chart or a drawing: a mark and a text per entry, left to right,
// wrapping onto further lines when the width runs out.
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

namespace kelvora {

struct LegendEntry {
  enum class Mark { Dot, Line, DashedLine, None };
  QString text;
  QColor color;
  Mark mark = Mark::Dot;

  bool operator==(const LegendEntry&) const = default;
};

// Where each entry goes in a legend `width` wide, from (0, 0).
QList<QRectF> legendRects(const QList<LegendEntry>& entries, const QFont& font, double width);
// The height those entries take (0 without entries).
double legendHeight(const QList<LegendEntry>& entries, const QFont& font, double width);
// Paints the entries with their top left corner at `origin`; texts in `textColor`.
void paintLegend(QPainter& p, const QList<LegendEntry>& entries, const QFont& font, QPointF origin,
                 double width, const QColor& textColor);

}  // namespace kelvora
