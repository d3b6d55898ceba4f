#include "interface/data/views/table_preview.h"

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
  pagerRow->addWidget(makeLabel(QStringLiteral("Aperçu"), QStringLiteral("heading")));
  pagerRow->addStretch(1);
  previous_ = makeButton(QString(), QStringLiteral("icon"));
  previous_->setObjectName(QStringLiteral("PreviousPage"));
  setButtonIcon(previous_, QStringLiteral("left"));
  previous_->setAccessibleName(QStringLiteral("Page précédente"));
  next_ = makeButton(QString(), QStringLiteral("icon"));
  next_->setObjectName(QStringLiteral("NextPage"));
  setButtonIcon(next_, QStringLiteral("right"));
  next_->setAccessibleName(QStringLiteral("Page suivante"));
  pageLabel_ = makeLabel(QString(), QStringLiteral("muted"));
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
  connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    if (section > 0) emit columnClicked(section - 1);  // the first column numbers the rows
  });
  layout->addWidget(table_);
}

void TablePreview::refresh() {
  const quint64 data = workspace_.revision(WorkspaceChange::Dataset);
  if (data == shownData_) return;
  shownData_ = data;
  model_->setTable(workspace_.table);
  showPage(0);
}

void TablePreview::setSelectedColumn(int column) {
  model_->setSelectedColumn(column);
  fitColumns();  // the selected header is bold, hence wider
}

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
  for (int c = 0; c < model_->columnCount(); ++c)
    table_->setColumnWidth(c, std::min(table_->columnWidth(c) + kHeaderRoom, kWidestColumn));
}

}  // namespace kelvora
