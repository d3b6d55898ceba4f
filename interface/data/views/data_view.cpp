/*
 * Shows one of two stacked pages, an empty state or the full data page, and picks between them on
 * each refresh by whether the workspace has both a table and its profiles. The constructor makes
 * the five panels, buildPage lays them out, and later workspace changes come back through refresh.
 * A click in the column list or in the preview reaches selectColumn, which gives the same index to
 * the list, the detail card and the preview. Choosing a file ends in a signal with its path; no
 * file is read here.
 */
#include "interface/data/views/data_view.h"

#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "interface/data/views/column_detail.h"
#include "interface/data/views/column_list.h"
#include "interface/data/views/split_panel.h"
#include "interface/data/views/table_preview.h"
#include "interface/data/views/task_picker.h"
#include "interface/shell/core/format.h"
#include "interface/shell/core/text.h"
#include "interface/shell/widgets/callout.h"
#include "interface/shell/widgets/icons.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/theme.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"

namespace kelvora {

namespace {

// Below this width the column list and the selected column's card are stacked.
constexpr int kSideBySide = 860;

// A cancelled dialog gives an empty string, which chooseFile takes as no choice.
QString chooseDataFile(QWidget* parent) {
  return QFileDialog::getOpenFileName(parent, QStringLiteral("Importer un fichier"), QString(),
                                      QStringLiteral("Données (*.csv *.tsv *.json *.jsonl *.ndjson *.txt)"));
}

}  // namespace

DataView::DataView(Workspace& workspace, UiState& ui, QWidget* parent)
    : QWidget(parent), workspace_(workspace), ui_(ui), chooser_(chooseDataFile) {
  // The panels are made without a parent and get one when buildPage adds them to its layouts, so
  // they have to exist before it runs.
  task_ = new TaskPicker(workspace);
  columns_ = new ColumnList(workspace);
  detail_ = new ColumnDetail(workspace);
  preview_ = new TablePreview(workspace);
  split_ = new SplitPanel(workspace);
  connect(columns_, &ColumnList::columnClicked, this, &DataView::selectColumn);
  connect(preview_, &TablePreview::columnClicked, this, &DataView::selectColumn);

  stack_ = new QStackedLayout(this);
  empty_ = buildEmptyState();
  page_ = buildPage();
  stack_->addWidget(empty_);
  stack_->addWidget(page_);
  // Every panel redraws only what moved since it last drew.
  // The page shows the table, its profiles, the plan's task and roles and the split: other
  // changes (a transform being typed, training progress) leave it as it is.
  connect(&workspace, &Workspace::changed, this, [this](WorkspaceChanges what) {
    if (what & (WorkspaceChange::Dataset | WorkspaceChange::ImportError | WorkspaceChange::Split |
                WorkspaceChange::Encoding))
      refresh();
  });
  // The signal only tells of later changes, so what the workspace already holds is drawn here.
  // Both pages must be built by now: refresh writes to the error callout of one and to the panels
  // of the other.
  refresh();
}

QWidget* DataView::buildEmptyState() {
  auto* box = new QWidget;
  auto* outer = new QVBoxLayout(box);
  outer->setContentsMargins(0, 40, 0, 0);
  // Centred by stretches rather than by alignment, so that the wrapped texts are measured at
  // the card's real width and the card grows with them.
  auto* centre = new QHBoxLayout;
  auto* panel = makeCard(box);
  panel->setMaximumWidth(620);
  // The cast is unchecked: it relies on makeCard giving the card a QVBoxLayout.
  auto* layout = static_cast<QVBoxLayout*>(panel->layout());
  layout->setContentsMargins(36, 32, 36, 32);
  layout->setSpacing(12);
  auto* icon = new IconLabel(QStringLiteral("data"), 40, panel);
  icon->setColor(themeColor(Token::Accent2));
  layout->addWidget(icon, 0, Qt::AlignHCenter);
  auto* heading = makeLabel(QStringLiteral("Aucune donnée"), LabelRole::heading, panel);
  heading->setAlignment(Qt::AlignCenter);
  layout->addWidget(heading);
  auto* text = makeLabel(
      QStringLiteral(
          "Importez un fichier CSV, JSON, JSON Lines ou texte, ou commencez par un parcours guidé."),
      LabelRole::muted, panel);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  layout->addWidget(text);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* importButton = makeButton(QStringLiteral("Importer un fichier"), ButtonKind::primary, panel);
  importButton->setObjectName(QStringLiteral("EmptyImportButton"));
  setButtonIcon(importButton, QStringLiteral("upload"));
  connect(importButton, &QPushButton::clicked, this, &DataView::chooseFile);
  auto* guided = makeButton(QStringLiteral("Voir les parcours guidés"), ButtonKind::plain, panel);
  connect(guided, &QPushButton::clicked, this, [this] { ui_.setView(ViewId::accueil); });
  buttons->addWidget(importButton);
  buttons->addWidget(guided);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  importError_ = new Callout(CalloutKind::bad, {}, panel);
  importError_->setObjectName(QStringLiteral("ImportError"));
  importError_->setVisible(false);
  layout->addWidget(importError_);
  centre->addStretch(1);
  // With shares of 1, 100 and 1 the card takes nearly the whole row until it reaches its maximum
  // of 620 pixels; the two stretches then split what is left. In a row of 1020 pixels that is
  // about 200 on each side.
  centre->addWidget(panel, 100);
  centre->addStretch(1);
  outer->addLayout(centre);
  outer->addStretch(1);
  return box;
}

// An empty chooser function counts as a cancelled dialog, since calling an empty std::function
// would throw.
void DataView::chooseFile() {
  // A new dialog each time: the same file can be chosen again.
  const QString path = chooser_ ? chooser_(this) : QString();
  if (!path.isEmpty()) emit importRequested(path);
}

void DataView::setFileChooser(std::function<QString(QWidget*)> chooser) { chooser_ = std::move(chooser); }

QWidget* DataView::buildPage() {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(18);
  layout->addWidget(buildHeader());
  layout->addWidget(buildRemarks());
  layout->addWidget(task_);
  // A plain QBoxLayout rather than a QHBoxLayout, because placePanels turns it between a row and a
  // column as the width changes.
  panels_ = new QBoxLayout(QBoxLayout::LeftToRight);
  panels_->setSpacing(18);
  panels_->addWidget(columns_, 1);
  panels_->addWidget(detail_, 1);
  layout->addLayout(panels_);
  layout->addWidget(preview_);
  layout->addWidget(split_);
  return box;
}

QWidget* DataView::buildHeader() {
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  titles->addWidget(makeLabel(QStringLiteral("1. Les données"), LabelRole::title));
  summary_ = makeLabel(QString(), LabelRole::muted);
  summary_->setObjectName(QStringLiteral("DataSummary"));
  // The summary is always read as markup, so showHeader has to escape any text taken from the data
  // before putting it here.
  summary_->setTextFormat(Qt::RichText);
  summary_->setWordWrap(true);
  titles->addWidget(summary_);
  row->addLayout(titles, 1);
  // Another file can be brought in at any time; the window asks first when the project has
  // unsaved changes.
  auto* importButton = makeButton(QStringLiteral("Importer un fichier"));
  importButton->setObjectName(QStringLiteral("ImportButton"));
  setButtonIcon(importButton, QStringLiteral("upload"));
  connect(importButton, &QPushButton::clicked, this, &DataView::chooseFile);
  row->addWidget(importButton, 0, Qt::AlignTop);
  auto* encode = makeButton(QStringLiteral("Encoder ces données"), ButtonKind::primary);
  encode->setObjectName(QStringLiteral("EncodeButton"));
  setButtonIcon(encode, QStringLiteral("right"));
  // Reversing the button's direction puts the arrow after the text instead of before it.
  encode->setLayoutDirection(Qt::RightToLeft);
  connect(encode, &QPushButton::clicked, this, [this] { ui_.setView(ViewId::encodage); });
  row->addWidget(encode, 0, Qt::AlignTop);
  return header;
}

QWidget* DataView::buildRemarks() {
  // The reading remarks, closed at first.
  remarksBox_ = new Callout(CalloutKind::warn);
  remarksBox_->setObjectName(QStringLiteral("ReadingRemarks"));
  auto* layout = new QVBoxLayout(remarksBox_);
  layout->setContentsMargins(14, 8, 14, 8);
  remarksToggle_ = makeButton(QString(), ButtonKind::ghost);
  remarksToggle_->setCheckable(true);
  remarksToggle_->setStyleSheet(QStringLiteral("text-align: left;"));
  remarks_ = new QLabel;
  remarks_->setWordWrap(true);
  remarks_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  remarks_->setVisible(false);
  // Runs only when the checked state really changes; showHeader therefore sets the first icon
  // itself.
  connect(remarksToggle_, &QPushButton::toggled, this, [this](bool open) {
    remarks_->setVisible(open);
    setButtonIcon(remarksToggle_, open ? QStringLiteral("minus") : QStringLiteral("plus"));
  });
  layout->addWidget(remarksToggle_);
  layout->addWidget(remarks_);
  return remarksBox_;
}

// Brings the whole page in line with the workspace. It can run for a change of plan or split
// alone, so the header and the selected column are touched only when the table's revision moved;
// otherwise the user's selection and opened remarks would be lost at each change of role.
void DataView::refresh() {
  importError_->setText(shownText(workspace_.importError()));
  importError_->setVisible(!workspace_.importError().isEmpty());
  // Both are required: showHeader dereferences the table without a check, and selectColumn needs
  // the profiles to know the valid indexes.
  if (!workspace_.table() || !workspace_.profiles()) {
    stack_->setCurrentWidget(empty_);
    return;
  }
  stack_->setCurrentWidget(page_);
  const quint64 data = workspace_.revision(WorkspaceChange::Dataset);
  // shownData_ starts at the largest 64-bit value, a revision no ordinary count reaches, so the
  // first table counts as new.
  const bool newData = data != shownData_;
  if (newData) showHeader();
  task_->refresh();
  columns_->refresh();
  preview_->refresh();
  split_->refresh();
  if (newData) {
    // A new table: the page's own state starts over.
    shownData_ = data;
    // The detail card has no refresh of its own: this call is what draws it for the new table.
    // With a table of no columns, index 0 is out of range and the call does nothing.
    selectColumn(0);
  }
}

// Called only from refresh, once the table is known to exist. The dataset's name is preferred to
// the table's own when there is a dataset.
void DataView::showHeader() {
  const Table& table = *workspace_.table();
  const QString name = workspace_.dataset() ? workspace_.dataset()->name : table.name;
  // The name is escaped, or a file called "a<b>.csv" would turn part of its name into markup. The
  // four texts go in through a single arg call, which replaces all the markers in one pass: a name
  // containing "%2" is not filled in again.
  summary_->setText(QStringLiteral("<b>%1</b> · %2 · %3 lignes · %4 colonnes")
                        .arg(shownText(name).toHtmlEscaped(), table.format.toUpper(),
                             formatCount(double(table.rowCount())),
                             formatCount(double(table.columnCount()))));
  remarksBox_->setVisible(!table.warnings.isEmpty());
  remarksToggle_->setText(formatCount(double(table.warnings.size())) +
                          QStringLiteral(" remarque(s) à la lecture du fichier"));
  remarksToggle_->setChecked(false);
  // Unchecking a button that is already unchecked emits nothing, so the toggle's handler cannot be
  // relied on to set the icon of a closed box.
  setButtonIcon(remarksToggle_, QStringLiteral("plus"));
  QStringList lines;
  for (const QString& w : table.warnings) lines << QStringLiteral("• ") + shownText(w).toHtmlEscaped();
  remarks_->setText(lines.join(QStringLiteral("<br>")));
}

void DataView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placePanels();
}

// Picks the direction from the view's own width: at 859 pixels the two panels are stacked, at 860
// they stand side by side.
void DataView::placePanels() {
  const auto direction = width() < kSideBySide ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
  // Most resizes do not cross the limit; they stop here and leave the layout and its cached sizes
  // alone.
  if (panels_->direction() == direction) return;
  panels_->setDirection(direction);
  // Stacked, the panels need more height than the page was given for them side by side; the
  // page's scroll area sizes the page from the minimum it cached, so it is told at once rather
  // than squeezing the column list and the figures into the old height.
  updateGeometry();
  // The view may have been made without a parent, hence the test.
  if (QWidget* inner = parentWidget()) inner->updateGeometry();
}

// The one place where the selection changes, so that the three panels stay on the same column. An
// index outside the current profiles is ignored and leaves the previous selection in all of them.
void DataView::selectColumn(int column) {
  if (!workspace_.profiles() || column < 0 || column >= int(workspace_.profiles()->size())) return;
  columns_->setSelectedColumn(column);
  detail_->showColumn(column);
  preview_->setSelectedColumn(column);
}

}  // namespace kelvora
