/*
 * Paints a square table of counts and answers which cell lies under a point. Sizes are computed
 * from the class names and the font on each call, with nothing cached, so painting, hit testing
 * and the size hint share the same geometry helpers. confusionCell() supplies the count, kind,
 * shade and tooltip of a cell, and the widget only turns them into colours and text. setMatrix()
 * is the one way in for new data.
 */
#include "interface/lab/views/confusion_matrix.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "interface/lab/evaluation_logic.h"
#include "interface/shell/core/text.h"
#include "interface/shell/widgets/theme.h"

namespace kelvora {

namespace {

constexpr int kFontPx = 12;
constexpr double kRowHeight = 36;
constexpr double kHeaderHeight = 34;
// A cell is as wide as the widest class name plus 14, held between these two bounds: a name of 80
// gives 94, one of 20 gives 52, one of 150 gives 110 and is elided.
constexpr double kMinCell = 52;
constexpr double kMaxCell = 110;
constexpr double kMaxHeader = 170;
const QString kCorner = QStringLiteral("réel ↓ / prédit →");

}  // namespace

ConfusionMatrix::ConfusionMatrix(QWidget* parent) : QWidget(parent) {
  // The fixed policy keeps a layout from stretching the widget beyond its hint, which matters
  // because the cells do not scale with it.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setMouseTracking(true);
}

// The matrix must be square, since its row count also serves as the column count. updateGeometry()
// tells the layout, adjustSize() resizes at once, and update() repaints even when the size stays
// the same.
void ConfusionMatrix::setMatrix(std::vector<std::vector<int>> matrix, QStringList classes) {
  matrix_ = std::move(matrix);
  classes_ = std::move(classes);
  for (QString& name : classes_) name = shownText(name);  // values of the learner's file
  updateGeometry();
  adjustSize();
  update();
}

QFont ConfusionMatrix::cellFont() const {
  QFont f = font();
  f.setPixelSize(kFontPx);
  return f;
}

double ConfusionMatrix::headerWidth() const {
  const QFontMetricsF fm(cellFont());
  double w = fm.horizontalAdvance(kCorner);
  for (const QString& name : classes_) w = std::max(w, fm.horizontalAdvance(name));
  return std::min(w + 20, kMaxHeader);
}

double ConfusionMatrix::cellWidth() const {
  const QFontMetricsF fm(cellFont());
  double w = 0;
  for (const QString& name : classes_) w = std::max(w, fm.horizontalAdvance(name));
  return std::clamp(w + 14, kMinCell, kMaxCell);
}

QRectF ConfusionMatrix::cellRect(int row, int column) const {
  return QRectF(headerWidth() + column * cellWidth(), kHeaderHeight + row * kRowHeight, cellWidth(),
                kRowHeight);
}

// The left and top edges are tested on their own because int() rounds toward zero: a point 10
// pixels left of the cells would otherwise land in column 0. An empty matrix gives -1 everywhere.
std::pair<int, int> ConfusionMatrix::cellAt(const QPointF& point) const {
  const int k = int(matrix_.size());
  const int column = int((point.x() - headerWidth()) / cellWidth());
  const int row = int((point.y() - kHeaderHeight) / kRowHeight);
  if (point.x() < headerWidth() || point.y() < kHeaderHeight || row >= k || column >= k) return {-1, -1};
  return {row, column};
}

// For three classes the height is 34 + 3 × 36 + 1 = 143; the extra pixel leaves room for the last
// edge.
QSize ConfusionMatrix::sizeHint() const {
  const int k = int(matrix_.size());
  return QSize(int(std::ceil(headerWidth() + k * cellWidth())) + 1,
               int(std::ceil(kHeaderHeight + k * kRowHeight)) + 1);
}

void ConfusionMatrix::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font = cellFont();
  p.setFont(font);
  const QFontMetricsF fm(font);
  const int k = int(matrix_.size());
  const double hw = headerWidth();
  p.setPen(themeColor(Token::Faint));
  p.drawText(QRectF(0, 0, hw - 8, kHeaderHeight), Qt::AlignLeft | Qt::AlignVCenter,
             fm.elidedText(kCorner, Qt::ElideRight, hw - 8));
  p.setPen(themeColor(Token::Muted));
  for (int c = 0; c < k; ++c) {
    const QRectF r(hw + c * cellWidth(), 0, cellWidth(), kHeaderHeight);
    p.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignCenter,
               fm.elidedText(classes_.value(c), Qt::ElideRight, r.width() - 6));
  }
  for (int row = 0; row < k; ++row) {
    const QRectF header(0, kHeaderHeight + row * kRowHeight, hw, kRowHeight);
    p.setPen(themeColor(Token::Muted));
    p.drawText(header.adjusted(0, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(classes_.value(row), Qt::ElideRight, hw - 8));
    for (int column = 0; column < k; ++column) {
      const ConfusionCell cell = confusionCell(matrix_, classes_, row, column);
      const QRectF r = cellRect(row, column).adjusted(2, 2, -2, -2);
      // The fill for a cell that is neither diagonal nor an error. For the others, opacity starts
      // at 0.1 so that the faintest still shows; a shade of 0.5 gives 0.375 and a shade of 1 gives
      // 0.65.
      QColor fill = themeColor(Token::Panel2);
      if (cell.kind == ConfusionCellKind::diagonal)
        fill = withAlpha(themeColor(Token::Ok), 0.1 + 0.55 * cell.shade);
      if (cell.kind == ConfusionCellKind::error)
        fill = withAlpha(themeColor(Token::Bad), 0.1 + 0.55 * cell.shade);
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawRoundedRect(r, 6, 6);
      // Set for every cell because the painter keeps its font. Bold cannot leak into a row header,
      // since a row's last cell lies on the diagonal only in the final row.
      font.setBold(cell.kind == ConfusionCellKind::diagonal && cell.count > 0);
      p.setFont(font);
      p.setPen(themeColor(cell.count > 0 ? Token::Text : Token::Faint));
      p.drawText(r, Qt::AlignCenter, QString::number(cell.count));
    }
  }
}

bool ConfusionMatrix::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const auto [row, column] = cellAt(help->pos());
    // cellAt() returns -1 for both or neither, so testing the row is enough.
    if (row >= 0)
      QToolTip::showText(help->globalPos(), confusionCell(matrix_, classes_, row, column).tooltip, this);
    else
      QToolTip::hideText();
    return true;
  }
  // Theme colours are read while painting, so a repaint is all a theme change needs; the event
  // still goes on to the base class.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) update();
  return QWidget::event(event);
}

}  // namespace kelvora
