/*
 * Shows the workspace's table one page at a time and divides the width among its columns. The page
 * model holds the current page and clamps requests, and showPage() reads the result back to update
 * the pager. Column widths are worked out in two steps: fitColumns() measures the page shown and
 * stores the needs, then spreadColumns() turns them into real widths. A resize repeats just the
 * second step. Model column 0 holds the row numbers, so table column k is model column k + 1.
 */
#include "interface/data/views/table_preview.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "interface/data/views/table_page_model.h"
#include "interface/shell/widgets/fonts.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/workspace.h"

namespace kelvora {

namespace {

constexpr int kHeaderRoom = 18;  // header labels are bolder than the cells
constexpr int kWidestColumn = 260;

}  // namespace

TablePreview::TablePreview(const Workspace& workspace, QWidget* parent)
    : QFrame(parent), workspace_(workspace), model_(new TablePageModel(this)) {
  setObjectName(QStringLiteral("TablePreview"));
  QVBoxLayout* layout = shapeAsCard(this);
  auto* pagerRow = new QHBoxLayout;
  pagerRow->addWidget(makeLabel(QStringLiteral("Aperçu"), LabelRole::heading));
  pagerRow->addStretch(1);
  previous_ = makeButton(QString(), ButtonKind::icon);
  previous_->setObjectName(QStringLiteral("PreviousPage"));
  setButtonIcon(previous_, QStringLiteral("left"));
  previous_->setAccessibleName(QStringLiteral("Page précédente"));
  next_ = makeButton(QString(), ButtonKind::icon);
  next_->setObjectName(QStringLiteral("NextPage"));
  setButtonIcon(next_, QStringLiteral("right"));
  next_->setAccessibleName(QStringLiteral("Page suivante"));
  pageLabel_ = makeLabel(QString(), LabelRole::muted);
  pageLabel_->setObjectName(QStringLiteral("PageLabel"));
  pagerRow->addWidget(previous_);
  pagerRow->addWidget(pageLabel_);
  pagerRow->addWidget(next_);
  connect(previous_, &QPushButton::clicked, this, [this] { showPage(model_->page() - 1); });
  connect(next_, &QPushButton::clicked, this, [this] { showPage(model_->page() + 1); });
  layout->addLayout(pagerRow);

  table_ = new QTableView;
  table_->setObjectName(QStringLiteral("PreviewTable"));
  table_->setModel(model_);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->verticalHeader()->setVisible(false);
  table_->horizontalHeader()->setSectionsClickable(true);
  table_->horizontalHeader()->setHighlightSections(false);
  table_->setMinimumHeight(420);
  table_->setFont(monoFont(12));
  // A click only emits the signal; the shading changes when setSelectedColumn() is called.
  connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    if (section > 0) emit columnClicked(section - 1);  // the first column numbers the rows
  });
  table_->viewport()->installEventFilter(this);
  layout->addWidget(table_);
}

// Watches the viewport rather than the frame, since its width is what the columns share and a
// scroll bar can change it too. The event is passed on, so the table still handles its own resize.
bool TablePreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_->viewport() && event->type() == QEvent::Resize) spreadColumns();
  return QFrame::eventFilter(watched, event);
}

void TablePreview::refresh() {
  const quint64 data = workspace_.revision(WorkspaceChange::Dataset);
  if (data == shownData_) return;
  shownData_ = data;
  // setTable() already returns the model to page 0; showPage(0) is still needed for the pager and
  // the column widths.
  model_->setTable(workspace_.table());
  showPage(0);
}

void TablePreview::setSelectedColumn(int column) {
  model_->setSelectedColumn(column);
  fitColumns();  // the selected header is bold, hence wider
}

// Out-of-range pages are harmless here because the model clamps them. With 120 rows at 50 a page
// there are 3 pages: page 2 reads "page 3 / 3" and disables the next button. Without a table the
// count is still 1, so both buttons are disabled.
void TablePreview::showPage(int page) {
  model_->setPage(page);
  const int shown = model_->page();
  const int count = model_->pageCount();
  previous_->setEnabled(shown > 0);
  next_->setEnabled(shown < count - 1);
  pageLabel_->setText(QStringLiteral("page %1 / %2").arg(shown + 1).arg(count));
  fitColumns();
}

void TablePreview::fitColumns() {
  table_->resizeColumnsToContents();
  contentWidths_.clear();
  // The full need is stored, without the kWidestColumn cap, so that spreadColumns() knows how far
  // a shortened column may grow.
  for (int c = 0; c < model_->columnCount(); ++c) contentWidths_ << table_->columnWidth(c) + kHeaderRoom;
  spreadColumns();
}

void TablePreview::spreadColumns() {
  // Each column first gets what it needs, a long text at most kWidestColumn; the room left in
  // the table then goes to the shortened columns, up to their full text, and what still
  // remains to every column alike, so that no column stays narrow beside empty space.
  const int count = int(contentWidths_.size());
  // The stored needs may belong to a previous table if a resize arrives between the model's reset
  // and the next measurement.
  if (count == 0 || count != model_->columnCount()) return;
  QList<int> widths;
  int spare = table_->viewport()->width();
  for (int need : contentWidths_) {
    widths << std::min(need, kWidestColumn);
    spare -= widths.back();
  }
  // For needs of 60, 400 and 300 in 700 pixels, the start is 60, 260, 260 with 120 spare. The
  // first pass offers 60 each, giving 320 and 300 and leaving 20; the second gives those to the
  // middle column, which ends at 340. When the columns already overflow, spare is negative and the
  // loop is skipped.
  while (spare > 0) {
    QList<int> shortened;
    for (int c = 0; c < count; ++c)
      if (widths[c] < contentWidths_[c]) shortened << c;
    if (shortened.isEmpty()) break;
    // At least one pixel, or a spare smaller than the number of shortened columns would give a
    // share of 0 and the loop would never end.
    const int share = std::max(1, spare / int(shortened.size()));
    for (int c : shortened) {
      const int added = std::min({share, contentWidths_[c] - widths[c], spare});
      widths[c] += added;
      spare -= added;
    }
  }
  // The row numbers keep their width; the columns of the table share the rest.
  if (spare > 0 && count > 1) {
    const int share = spare / (count - 1);
    for (int c = 1; c < count; ++c) widths[c] += share;
    // The last column takes the remainder of the division: 100 pixels over 3 columns add 33 each,
    // and 1 more here.
    widths[count - 1] += spare - share * (count - 1);
  }
  // Widths that already match are left alone, so a resize that changes nothing causes no further
  // layout work.
  for (int c = 0; c < count; ++c)
    if (table_->columnWidth(c) != widths[c]) table_->setColumnWidth(c, widths[c]);
}

}  // namespace kelvora
