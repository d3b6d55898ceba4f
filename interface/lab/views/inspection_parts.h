// Small pieces the inspection panels share: coloured rich text from the theme's tokens, a
// table model of ready-made cells (so a panel states what each cell shows and the model only
// serves it), and a table view sized to its rows inside the scrolling page.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <cmath>
#include <optional>
#include <vector>

#include "interface/shell/widgets/style_kinds.h"
#include "interface/shell/widgets/theme.h"

class QLabel;
class QTableView;

namespace kelvora {

// The text HTML-escaped inside a span of the token's colour of the current theme.
QString tonedHtml(const QString& text, Token token);
// The text HTML-escaped and bold.
QString boldHtml(const QString& text);
// A word-wrapped label for rich text, with an object name for tests.
QLabel* richLabel(const QString& objectName, LabelRole role = LabelRole::none);
// A section title inside a card.
QLabel* sectionTitle(const QString& text);

struct TableCell {
  QString text;
  QString tooltip;
  std::optional<Token> tone;    // the text colour; the theme's text colour when absent
  bool numeric = false;         // right-aligned
  double value = std::nan("");  // the number behind the text (Qt::UserRole), for checks
};

// A text cell whose tooltip repeats the text (a cut name stays readable).
TableCell textCell(const QString& text, std::optional<Token> tone = std::nullopt);
// A number with `decimals` decimals (formatNumber), right-aligned, keeping the value.
TableCell numberCell(double value, int decimals, std::optional<Token> tone = std::nullopt);

class CellTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit CellTableModel(QStringList headers, QObject* parent = nullptr);

  // Replaces every row; `highlighted` is a row drawn on the accent background (-1: none).
  void setRows(std::vector<std::vector<TableCell>> rows, int highlighted = -1);
  const std::vector<std::vector<TableCell>>& rows() const { return rows_; }
  int highlightedRow() const { return highlighted_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QStringList headers_;
  std::vector<std::vector<TableCell>> rows_;
  int highlighted_ = -1;
};

// A read-only table over the model: no selection, no row numbers, columns after the first
// stretched evenly.
QTableView* makeCellTable(CellTableModel* model, const QString& objectName);
// Sets the table's height to show all its rows, or `maxRows` of them with a scroll bar.
void fitTableHeight(QTableView* table, int maxRows);

}  // namespace kelvora
