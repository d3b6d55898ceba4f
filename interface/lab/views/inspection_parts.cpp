/*
 * Builds the labels, cells and tables with which panels show computed numbers. A caller fills rows
 * with textCell and numberCell and hands them to CellTableModel::setRows; the view from
 * makeCellTable then reads them back role by role through data(). A cell keeps its colour as a
 * token that is resolved when drawn, whereas tonedHtml writes the colour into the string, so such
 * text must be built again after a theme change. fitTableHeight reads the row count, so it has to
 * run after setRows.
 */
#include "interface/lab/views/inspection_parts.h"

#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <algorithm>

#include "interface/shell/core/format.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

// The two-argument arg fills both places in one pass, so a "%1" inside the text itself is left as
// it is.
QString tonedHtml(const QString& text, Token token) {
  return QStringLiteral("<span style=\"color:%1\">%2</span>")
      .arg(themeColor(token).name(), text.toHtmlEscaped());
}

QString boldHtml(const QString& text) {
  return QStringLiteral("<b>") + text.toHtmlEscaped() + QStringLiteral("</b>");
}

QLabel* richLabel(const QString& objectName, LabelRole role) {
  QLabel* label = makeLabel({}, role);
  label->setObjectName(objectName);
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  return label;
}

QLabel* sectionTitle(const QString& text) {
  QLabel* label = makeLabel(text, LabelRole::heading);
  label->setWordWrap(true);
  return label;
}

TableCell textCell(const QString& text, std::optional<Token> tone) {
  TableCell cell;
  cell.text = text;
  cell.tooltip = text;
  cell.tone = tone;
  return cell;
}

TableCell numberCell(double value, int decimals, std::optional<Token> tone) {
  TableCell cell;
  cell.text = formatNumber(value, decimals);
  cell.tone = tone;
  cell.numeric = true;
  cell.value = value;
  return cell;
}

CellTableModel::CellTableModel(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)) {}

// The reset encloses both assignments, so an attached view drops its indexes into the old rows and
// reads the new rows together with their own highlight.
void CellTableModel::setRows(std::vector<std::vector<TableCell>> rows, int highlighted) {
  beginResetModel();
  rows_ = std::move(rows);
  highlighted_ = highlighted;
  endResetModel();
}

// A valid parent is a cell, and the cells of a flat table have no children, hence 0.
int CellTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int CellTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(headers_.size());
}

QVariant CellTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || std::size_t(index.row()) >= rows_.size()) return {};
  const std::vector<TableCell>& row = rows_[std::size_t(index.row())];
  // A row may hold fewer cells than there are headers; the places it lacks are served as empty.
  if (std::size_t(index.column()) >= row.size()) return {};
  const TableCell& cell = row[std::size_t(index.column())];
  switch (role) {
    case Qt::DisplayRole:
      return cell.text;
    case Qt::ToolTipRole:
      return cell.tooltip.isEmpty() ? QVariant() : QVariant(cell.tooltip);
    case Qt::ForegroundRole:
      // Read at paint time, so the colours follow a change of theme without a reset.
      return cell.tone ? QVariant(themeColor(*cell.tone)) : QVariant();
    case Qt::BackgroundRole:
      return index.row() == highlighted_ ? QVariant(themeColor(Token::AccentSoft)) : QVariant();
    case Qt::FontRole:
      if (index.row() == highlighted_) {
        QFont font;
        font.setBold(true);
        return font;
      }
      return {};
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignVCenter | (cell.numeric ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::UserRole:
      // A text cell answers NaN here, the default of TableCell::value, so a reader can tell it
      // from a real 0.
      return cell.value;
    default:
      return {};
  }
}

QVariant CellTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= headers_.size()) return {};
  if (role == Qt::DisplayRole) return headers_[section];
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignVCenter | Qt::AlignLeft);
  return {};
}

QTableView* makeCellTable(CellTableModel* model, const QString& objectName) {
  auto* table = new QTableView;
  table->setObjectName(objectName);
  table->setModel(model);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setFocusPolicy(Qt::NoFocus);
  table->setShowGrid(false);
  table->setAlternatingRowColors(true);
  table->setWordWrap(false);
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->verticalHeader()->setVisible(false);
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->verticalHeader()->setDefaultSectionSize(28);
  table->horizontalHeader()->setHighlightSections(false);
  // Applies to all columns alike; a caller that wants other widths sets the modes again on the
  // returned table.
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  table->horizontalHeader()->setMinimumSectionSize(40);
  table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
  return table;
}

void fitTableHeight(QTableView* table, int maxRows) {
  const int rows = table->model() ? table->model()->rowCount() : 0;
  const int shown = std::min(rows, maxRows);
  // isHidden rather than isVisible: before the page is first shown nothing is visible yet, and the
  // header would be left out of the height.
  const int header =
      table->horizontalHeader()->isHidden() ? 0 : table->horizontalHeader()->sizeHint().height();
  // With 5 rows of 28, a header of 30 and a frame of 1, the height is 30 + 140 + 2 + 2 = 174.
  const int height =
      header + shown * table->verticalHeader()->defaultSectionSize() + 2 * table->frameWidth() + 2;
  table->setFixedHeight(height);
  table->setVerticalScrollBarPolicy(rows > maxRows ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

}  // namespace kelvora
