#include "interface/data/views/table_page_model.h"

#include <QBrush>
#include <QFont>
#include <algorithm>

#include "interface/data/cell_value.h"
#include "interface/shell/core/text.h"
#include "interface/data/table.h"
#include "interface/shell/widgets/theme.h"

namespace kelvora {

namespace {

// Counts the ellipsis too: a text of 81 keeps its first 79 and gains the sign.
constexpr int kLongestText = 80;

// A bounded prefix of a cell's text, taken before anything is copied.
QString shownPrefix(QAnyStringView text) {
  return text.visit([](auto v) { return shownText(QAnyStringView(v.left(kShownTextUnits + 1)).toString()); });
}

// A font that changes only its slant or weight: the rest comes from the view's own font.
QFont fontWith(bool bold, bool italic) {
  QFont font;
  if (bold) font.setBold(true);
  if (italic) font.setItalic(true);
  return font;
}

}  // namespace

TablePageModel::TablePageModel(QObject* parent) : QAbstractTableModel(parent) {}

void TablePageModel::setTable(std::shared_ptr<const Table> table) {
  beginResetModel();
  table_ = std::move(table);
  page_ = 0;
  endResetModel();
}

void TablePageModel::setPage(int page) {
  // pageCount() is at least 1, so the bounds stay in order even without a table, and page 0
  // results.
  page = std::clamp(page, 0, pageCount() - 1);
  if (page == page_) return;
  beginResetModel();
  page_ = page;
  endResetModel();
}

int TablePageModel::pageCount() const {
  const qsizetype rows = table_ ? table_->rowCount() : 0;
  // Rounds up: 101 rows give (101 + 49) / 50 = 3 pages, 100 rows give 2.
  return std::max<int>(1, int((rows + kPageSize - 1) / kPageSize));
}

void TablePageModel::setSelectedColumn(int column) {
  if (column == selectedColumn_) return;
  const int previous = selectedColumn_;
  selectedColumn_ = column;
  const int last = rowCount() - 1;
  for (int c : {previous, column}) {
    // -1 means no column, and a column past the table's last has nothing to repaint.
    if (c < 0 || c + 1 >= columnCount()) continue;
    emit headerDataChanged(Qt::Horizontal, c + 1, c + 1);
    if (last >= 0) emit dataChanged(index(0, c + 1), index(last, c + 1), {Qt::BackgroundRole});
  }
}

int TablePageModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !table_) return 0;
  const qsizetype first = qsizetype(page_) * kPageSize;
  // The last page may be short: with 120 rows, page 2 starts at row 100 and holds 20.
  return int(std::clamp<qsizetype>(table_->rowCount() - first, 0, kPageSize));
}

int TablePageModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid() || !table_) return 0;
  return int(table_->columnCount()) + 1;
}

QVariant TablePageModel::data(const QModelIndex& index, int role) const {
  if (!table_ || !index.isValid()) return {};
  if (index.column() == 0) return rowNumberData(index.row(), role);
  return cellData(index.row(), index.column() - 1, role);
}

QVariant TablePageModel::rowNumberData(int row, int role) const {
  // Numbering runs on across pages: row 0 of page 2 shows 2 * 50 + 0 + 1 = 101.
  if (role == Qt::DisplayRole) return QString::number(qsizetype(page_) * kPageSize + row + 1);
  if (role == Qt::ForegroundRole) return QBrush(themeColor(Token::Faint));
  return {};
}

QVariant TablePageModel::cellData(int row, int column, int role) const {
  if (role == Qt::BackgroundRole)
    return column == selectedColumn_ ? QVariant(QBrush(themeColor(Token::AccentSoft))) : QVariant();
  const CellView cell = table_->cell(qsizetype(page_) * kPageSize + row, column);
  if (cell.kind == CellKind::missing) {
    // No value at all: a faint slanted sign, which is not a text of the file.
    if (role == Qt::DisplayRole) return QStringLiteral("∅");
    if (role == Qt::ForegroundRole) return QBrush(themeColor(Token::Faint));
    if (role == Qt::FontRole) return fontWith(false, true);
    return {};
  }
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  // Only a bounded prefix of a long value is ever drawn or measured, in the cell and its tooltip.
  const QString text = cell.kind == CellKind::text ? shownPrefix(cell.text) : shownText(cellString(cell));
  // Long texts are cut in the cell and shown whole in the tooltip; a missing-value token
  // ("NA", "-") is short and shown as written.
  if (role == Qt::DisplayRole && !isMissing(cell) && text.size() > kLongestText)
    return text.left(kLongestText - 1) + QStringLiteral("…");
  return text;
}

QVariant TablePageModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || !table_ || section < 0 || section >= columnCount()) return {};
  const bool selected = section - 1 == selectedColumn_ && section > 0;
  switch (role) {
    case Qt::DisplayRole:
      return section == 0 ? QStringLiteral("#") : shownText(table_->columns[section - 1], kLongestText);
    case Qt::FontRole:
      return selected ? QVariant(fontWith(true, false)) : QVariant();
    case Qt::ForegroundRole:
      return selected ? QVariant(QBrush(themeColor(Token::Accent2))) : QVariant();
    default:
      return {};
  }
}

}  // namespace kelvora
