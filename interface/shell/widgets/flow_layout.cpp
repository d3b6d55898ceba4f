/*
 * Lays items out from left to right and starts a new line when the next one does not fit, as words
 * wrap in a paragraph. doLayout() does the work for both uses: heightForWidth() runs it to measure
 * only, setGeometry() to place the items. Sharing the line breaks keeps the announced height in
 * step with the placement.
 */
#include "interface/shell/widgets/flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace kelvora {

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), hSpacing_(horizontalSpacing), vSpacing_(verticalSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items and must delete them itself; the widgets belong to their parent
// widget.
FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

int FlowLayout::count() const { return int(items_.size()); }

// Qt walks a layout until it gets null, so an index out of range must return null.
QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const { return doLayout(QRect(0, 0, width, 0), false); }

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  doLayout(rect, true);
}

QSize FlowLayout::sizeHint() const {
  // Everything on one line.
  int width = 0, height = 0, shown = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    width += hint.width();
    height = std::max(height, hint.height());
    ++shown;
  }
  // Gaps count between shown items only: three items of 50 with a spacing of 8 make 150 + 16 =
  // 166.
  if (shown > 1) width += (shown - 1) * hSpacing_;
  const QMargins m = contentsMargins();
  return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const {
  // The widest single item.
  QSize size;
  for (QLayoutItem* item : items_)
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::doLayout(const QRect& rect, bool apply) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
  int y = area.y();
  int height = 0;
  QList<QLayoutItem*> line;
  int lineWidth = 0;
  const auto placeLine = [&] {
    int lineHeight = 0;
    for (QLayoutItem* item : line) lineHeight = std::max(lineHeight, item->sizeHint().height());
    if (apply) {
      int x = area.x();
      for (QLayoutItem* item : line) {
        const QSize hint = item->sizeHint();
        // Straight on the widget: its item would centre it again when its size policy does
        // not let it grow.
        if (uniformLineHeight_ && item->widget())
          item->widget()->setGeometry(QRect(QPoint(x, y), QSize(hint.width(), lineHeight)));
        else
          item->setGeometry(QRect(QPoint(x, y + (lineHeight - hint.height()) / 2), hint));
        x += hint.width() + hSpacing_;
      }
    }
    // The height stops at the bottom of this line, so no spacing is counted after the last one.
    if (!line.isEmpty()) {
      height = y + lineHeight - area.y();
      y += lineHeight + vSpacing_;
    }
    line.clear();
    lineWidth = 0;
  };
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const int w = item->sizeHint().width();
    const int needed = line.isEmpty() ? w : lineWidth + hSpacing_ + w;
    // An item wider than the area still gets a line of its own, without an empty one before it.
    if (!line.isEmpty() && needed > area.width()) placeLine();
    lineWidth = line.isEmpty() ? w : lineWidth + hSpacing_ + w;
    line.append(item);
  }
  // The last line is still pending after the loop.
  placeLine();
  return height + m.top() + m.bottom();
}

}  // namespace kelvora
