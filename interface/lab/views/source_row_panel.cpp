/*
 * Shows one row of a table turned on its side, with one line per column holding its name and its
 * cell as text. The constructor builds the caption and an empty table, and each call to show
 * replaces the content of both.
 */
#include "interface/lab/views/source_row_panel.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include "interface/data/cell_value.h"
#include "interface/data/table.h"
#include "interface/lab/views/inspection_parts.h"
#include "interface/shell/core/format.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

namespace {

// A file of many columns scrolls inside the table rather than stretch the page.
constexpr int kTallestTable = 16;

}  // namespace

SourceRowPanel::SourceRowPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("SourceRowPanel"));
  QVBoxLayout* layout = shapeAsCard(this);
  layout->addWidget(sectionTitle(QStringLiteral("Ligne d’origine")));
  caption_ = makeLabel({}, LabelRole::muted);
  caption_->setObjectName(QStringLiteral("SourceRowCaption"));
  caption_->setWordWrap(true);
  layout->addWidget(caption_);
  model_ = new CellTableModel({QStringLiteral("Colonne"), QStringLiteral("Valeur")}, this);
  table_ = makeCellTable(model_, QStringLiteral("SourceRowTable"));
  // The two columns explain themselves, so their headings stay hidden; the header still makes them
  // share the full width.
  table_->horizontalHeader()->setVisible(false);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  layout->addWidget(table_);
}

void SourceRowPanel::show(const Table& table, qsizetype row) {
  std::vector<std::vector<TableCell>> rows;
  // A row outside the table leaves the list empty, which clears the lines of the previous example.
  if (row >= 0 && row < table.rowCount()) {
    rows.reserve(std::size_t(table.columnCount()));
    for (qsizetype c = 0; c < table.columnCount(); ++c) {
      const QString text = cellString(table.cell(row, c));
      rows.push_back({textCell(table.columns[c], Token::Muted), textCell(text)});
    }
  }
  // Rows count from 0 in the table and from 1 in the caption: row 0 reads as Ligne 1.
  caption_->setText(QStringLiteral("Ligne %1 du fichier, avant encodage.").arg(formatCount(double(row + 1))));
  model_->setRows(std::move(rows));
  // Comes after setRows so that the height follows the new lines, not those of the previous table.
  fitTableHeight(table_, kTallestTable);
}

}  // namespace kelvora
