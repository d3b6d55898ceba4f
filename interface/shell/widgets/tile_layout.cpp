/*
 * Arranges the items that are not empty in rows of equal-width tiles, using one routine that both
 * measures and places them. Height queries run doLayout without applying it and setGeometry runs
 * it for real, so the height announced for a width matches the one used. The filtered list and the
 * tile width are worked out again at every query, so an item shown or hidden since the last one is
 * taken into account without a cache to clear.
 */
#include "interface/shell/widgets/tile_layout.h"

#include <QWidget>
#include <algorithm>

namespace kelvora {

TileLayout::TileLayout(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items; takeAt(0) returns null once the list is empty, which ends the loop.
TileLayout::~TileLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void TileLayout::addItem(QLayoutItem* item) { items_.append(item); }
int TileLayout::count() const { return int(items_.size()); }
QLayoutItem* TileLayout::itemAt(int index) const { return items_.value(index); }
QLayoutItem* TileLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}
Qt::Orientations TileLayout::expandingDirections() const { return Qt::Horizontal; }
bool TileLayout::hasHeightForWidth() const { return true; }

QList<QLayoutItem*> TileLayout::shownItems() const {
  QList<QLayoutItem*> shown;
  for (QLayoutItem* item : items_)
    if (!item->isEmpty()) shown << item;
  return shown;
}

int TileLayout::tileWidth() const {
  int width = 0;
  for (QLayoutItem* item : shownItems()) width = std::max(width, item->sizeHint().width());
  return width;
}

int TileLayout::columnsFor(int width) const {
  const int shown = int(shownItems().size());
  if (shown == 0) return 0;
  // n tiles need n tile widths and n - 1 gaps, so adding one gap to the width lets a plain
  // division count them: 320 wide with tiles of 100 and gaps of 8 gives 328 / 108 = 3. The clamp
  // keeps one column even when a tile is too wide.
  const int fit = (width + spacing_) / std::max(1, tileWidth() + spacing_);
  return std::clamp(fit, 1, shown);
}

int TileLayout::heightForWidth(int width) const { return doLayout(QRect(0, 0, width, 0), false); }

QSize TileLayout::sizeHint() const {
  // All tiles on one row.
  const int shown = int(shownItems().size());
  const QMargins m = contentsMargins();
  const int width = shown * tileWidth() + std::max(0, shown - 1) * spacing_;
  // The outer width is passed because doLayout takes the margins off itself.
  return QSize(width + m.left() + m.right(), heightForWidth(width + m.left() + m.right()));
}

QSize TileLayout::minimumSize() const {
  // One tile per row, and a tile may give up some of its preferred width.
  QSize size;
  for (QLayoutItem* item : shownItems()) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void TileLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  doLayout(rect, true);
}

int TileLayout::doLayout(const QRect& rect, bool apply) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
  const QList<QLayoutItem*> shown = shownItems();
  if (shown.isEmpty()) return m.top() + m.bottom();
  const int columns = columnsFor(area.width());
  // Rounds down: 320 in 3 columns gives 304 / 3 = 101, leaving one pixel unused on the right.
  const int width = std::max(0, (area.width() - (columns - 1) * spacing_) / columns);
  int y = area.y();
  for (int first = 0; first < shown.size(); first += columns) {
    int rowHeight = 0;
    for (int i = first; i < std::min<int>(first + columns, shown.size()); ++i) {
      QLayoutItem* item = shown[i];
      rowHeight = std::max(
          rowHeight, item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height());
    }
    if (apply)
      for (int i = first; i < std::min<int>(first + columns, shown.size()); ++i)
        shown[i]->setGeometry(QRect(area.x() + (i - first) * (width + spacing_), y, width, rowHeight));
    y += rowHeight + spacing_;
  }
  // The loop adds a gap after the last row too, so one is taken back.
  return y - spacing_ - area.y() + m.top() + m.bottom();
}

}  // namespace kelvora
