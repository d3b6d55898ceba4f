/*
 * Shows the outcome of the last encoding: the errors alone when it failed, otherwise the figures,
 * the dropped rows, the warnings, the applied steps and a table of the first examples. A refresh
 * hides the card when there is no result, and skips the redraw when the revision, the staleness
 * and the data are those last drawn. The table is filled later, by a timer that refresh starts or
 * stops, and a signal tells when that turn is over. The applied steps follow the expert setting
 * until the learner clicks their toggle; a new result gives control back to the setting.
 */
#include "interface/encoding/views/result_section.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "interface/shell/core/format.h"
#include "interface/shell/widgets/callout.h"
#include "interface/shell/widgets/flow_layout.h"
#include "interface/shell/widgets/fonts.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"
#include "interface/shell/workspace/workspace_derived.h"

namespace kelvora {

namespace {

constexpr int kExampleRows = 6;
// Input names longer than this are cut in the header (the whole name is its tooltip).
constexpr qsizetype kHeaderChars = 22;

QLabel* paragraphs(CalloutKind kind) {
  auto* label = new Callout(kind);
  // Fixed to rich text rather than guessed from the content, so whatever goes in must be escaped
  // first.
  label->setTextFormat(Qt::RichText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

QString htmlParagraphs(const QStringList& lines) {
  QStringList out;
  // Escaped line by line before the join: a "<" in a message shows as typed, while the breaks
  // between lines stay markup.
  for (const QString& l : lines) out << l.toHtmlEscaped();
  return out.join(QStringLiteral("<br>"));
}

// For 12 rows dropped with examples 3, 7 and 9, the line lists "3, 7, 9…"; with exactly 3 dropped,
// the ellipsis goes.
QString droppedLine(const DroppedRows& d) {
  QStringList rows;
  for (qsizetype r : d.examples) rows << QString::number(r);
  const bool more = d.count > qsizetype(d.examples.size());
  // One call with all four arguments replaces the markers in a single pass, so a "%3" inside the
  // reason stays as it is.
  return QStringLiteral("%1 × %2 (lignes %3%4)")
      .arg(formatCount(double(d.count)), d.reason, rows.join(QStringLiteral(", ")),
           more ? QStringLiteral("…") : QString());
}

}  // namespace

ResultSection::ResultSection(const Workspace& workspace, const UiState& ui, QWidget* parent)
    : QFrame(parent), workspace_(workspace), ui_(ui) {
  setObjectName(QStringLiteral("EncodeResult"));
  styleAs(this, StyleFlag::card);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 18);
  layout->setSpacing(12);

  auto* heading = new QHBoxLayout;
  heading->setSpacing(10);
  heading->addWidget(makeLabel(QStringLiteral("Résultat de l’encodage"), LabelRole::heading));
  staleBadge_ = makeBadge(QStringLiteral("ne correspond plus au plan affiché"), BadgeStyle::warn);
  staleBadge_->setObjectName(QStringLiteral("StaleBadge"));
  heading->addWidget(staleBadge_);
  heading->addStretch(1);
  layout->addLayout(heading);

  errors_ = paragraphs(CalloutKind::bad);
  layout->addWidget(errors_);
  layout->addWidget(buildBody());

  auto* foot = new QHBoxLayout;
  foot->addStretch(1);
  buildNetwork_ = makeButton(QStringLiteral("Construire le réseau"), ButtonKind::primary);
  buildNetwork_->setObjectName(QStringLiteral("BuildNetwork"));
  setButtonIcon(buildNetwork_, QStringLiteral("right"));
  // Right to left puts the arrow icon after the text.
  buildNetwork_->setLayoutDirection(Qt::RightToLeft);
  connect(buildNetwork_, &QPushButton::clicked, this, &ResultSection::buildNetworkRequested);
  foot->addWidget(buildNetwork_);
  layout->addLayout(foot);
  // Starting a timer that is already pending only restarts it, so several refreshes in one turn of
  // the event loop fill the table once.
  examplesTimer_ = new QTimer(this);
  examplesTimer_->setSingleShot(true);
  examplesTimer_->setInterval(0);
  connect(examplesTimer_, &QTimer::timeout, this, &ResultSection::showExamples);
  setVisible(false);
  connect(&ui_, &UiState::expertChanged, this, &ResultSection::setExpert);
}

// Everything a failed encoding must hide sits under body_, so refresh swaps it for the errors with
// one call. The stale badge and the network button stay outside.
QWidget* ResultSection::buildBody() {
  body_ = new QWidget;
  auto* body = new QVBoxLayout(body_);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(12);
  figures_ = new QWidget;
  (new FlowLayout(figures_, 8, 8))->setUniformLineHeight(true);
  body->addWidget(figures_);
  dropped_ = paragraphs(CalloutKind::warn);
  body->addWidget(dropped_);
  warnings_ = paragraphs(CalloutKind::warn);
  body->addWidget(warnings_);

  appliedToggle_ = makeButton(QStringLiteral("Ce qui a été appliqué, dans l’ordre"), ButtonKind::ghost);
  appliedToggle_->setObjectName(QStringLiteral("AppliedToggle"));
  appliedToggle_->setCheckable(true);
  appliedToggle_->setStyleSheet(QStringLiteral("text-align: left;"));
  // Unlike toggled, clicked does not fire when setAppliedOpen calls setChecked, so appliedTouched_
  // records the learner's choice and not the program's.
  connect(appliedToggle_, &QPushButton::clicked, this, [this](bool open) {
    appliedTouched_ = true;
    setAppliedOpen(open);
  });
  body->addWidget(appliedToggle_, 0, Qt::AlignLeft);
  applied_ = new QLabel;
  applied_->setWordWrap(true);
  applied_->setTextFormat(Qt::RichText);
  applied_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  applied_->setContentsMargins(12, 0, 0, 0);
  body->addWidget(applied_);
  body->addWidget(buildExamples());
  return body_;
}

QWidget* ResultSection::buildExamples() {
  examplesBox_ = new QWidget;
  auto* examples = new QVBoxLayout(examplesBox_);
  examples->setContentsMargins(0, 4, 0, 0);
  examples->setSpacing(8);
  auto* examplesHeading = new QLabel(QStringLiteral("Les premiers exemples, tels que le réseau les reçoit"));
  styleAs(examplesHeading, LabelRole::strong);
  examples->addWidget(examplesHeading);
  examples_ = new QTableWidget;
  examples_->setObjectName(QStringLiteral("ExamplesTable"));
  examples_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  examples_->setSelectionMode(QAbstractItemView::NoSelection);
  examples_->verticalHeader()->setVisible(false);
  examples_->setFont(monoFont(12));
  // No vertical bar is needed because fillExamples fixes the height to fit its rows.
  examples_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Many inputs per example: smaller titles keep more columns, and the target, in sight.
  examples_->horizontalHeader()->setStyleSheet(
      QStringLiteral("QHeaderView::section { font-size: 12px; padding: 5px 6px; }"));
  examples->addWidget(examples_);
  return examplesBox_;
}

void ResultSection::fitColumns() {
  // Must come first: the loop below only widens the widths this call sets.
  examples_->resizeColumnsToContents();
  // The header's font comes from the theme's stylesheet: measure with it.
  QHeaderView* header = examples_->horizontalHeader();
  header->ensurePolished();
  const QFontMetrics metrics(header->font());
  for (int c = 0; c < examples_->columnCount(); ++c) {
    const QTableWidgetItem* item = examples_->horizontalHeaderItem(c);
    const int title = item ? metrics.horizontalAdvance(item->text()) : 0;
    // The 14 leaves room for the title's padding of 6 px on each side. Contents 50 wide under a
    // title of 60 give max(50, 74) + 6 = 80.
    examples_->setColumnWidth(c, std::max(examples_->columnWidth(c), title + 14) + 6);
  }
}

// A new font or style changes the text widths the columns were fitted to. Before the table is
// first filled there are no columns to fit.
void ResultSection::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if ((event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) &&
      examples_->columnCount() > 0)
    fitColumns();
}

// Keeps the check, the icon and the text in step. An empty text stays hidden even when open, so
// the text must be set before this is called.
void ResultSection::setAppliedOpen(bool open) {
  appliedToggle_->setChecked(open);
  setButtonIcon(appliedToggle_, open ? QStringLiteral("minus") : QStringLiteral("plus"));
  applied_->setVisible(open && !applied_->text().isEmpty());
}

void ResultSection::setExpert(bool expert) {
  if (!appliedTouched_) setAppliedOpen(expert);
}

void ResultSection::refresh() {
  const EncodeResult* result = workspace_.encode().result.get();
  const std::shared_ptr<const EncodedData> current = currentEncodedData(workspace_);
  // A new result: the applied steps open as the detail level says.
  if (shown_.update(workspace_.revision(WorkspaceChange::Encode), workspace_.encode().busy))
    appliedTouched_ = false;
  setVisible(result != nullptr);
  // This and the visibility above are set before the early return below, so they follow the
  // workspace even when nothing is redrawn.
  buildNetwork_->setEnabled(current != nullptr);
  if (!result) {
    // Forgotten so that the next result is drawn in full, whatever was on screen before.
    drawn_.reset();
    examplesTimer_->stop();
    return;
  }
  const bool stale = encodingStale(workspace_);
  // The revision alone is not enough: the same result can become stale when the plan is edited,
  // and the badge has to follow.
  const Drawn drawn{workspace_.revision(WorkspaceChange::Encode), stale, current.get()};
  if (drawn_ == drawn) return;
  drawn_ = drawn;
  staleBadge_->setVisible(stale);
  const EncodeReport& report = result->report;
  const bool failed = !report.errors.isEmpty();
  errors_->setVisible(failed);
  body_->setVisible(!failed);
  if (failed) {
    errors_->setText(htmlParagraphs(report.errors));
    // A fill still pending from an earlier result has no place under an error.
    examplesTimer_->stop();
    return;
  }
  showFigures(*result);
  QStringList droppedLines;
  for (const DroppedRows& d : report.dropped) droppedLines << droppedLine(d);
  dropped_->setText(QStringLiteral("<b>Lignes écartées, par motif</b><br>") + htmlParagraphs(droppedLines));
  dropped_->setVisible(!report.dropped.empty());
  warnings_->setText(htmlParagraphs(report.warnings));
  warnings_->setVisible(!report.warnings.isEmpty());
  showApplied(*result);

  examplesBox_->setVisible(current != nullptr);
  // The examples are written on the next turn of the event loop: the table measures every
  // cell, and together with the rest of the report the window would stand still.
  if (current)
    examplesTimer_->start();
  else
    examplesTimer_->stop();
}

// True from the refresh that starts the timer until it fires; a single-shot timer is already
// inactive when its slot runs, so this is false by the time examplesShown is emitted.
bool ResultSection::examplesPending() const { return examplesTimer_->isActive(); }

// Asks the workspace again instead of keeping the data from refresh, since it may have changed
// before the timer fired. The signal is emitted even when there was nothing to fill, so a listener
// is not left waiting.
void ResultSection::showExamples() {
  if (const std::shared_ptr<const EncodedData> current = currentEncodedData(workspace_))
    fillExamples(*current);
  emit examplesShown();
}

void ResultSection::showFigures(const EncodeResult& result) {
  const EncodeReport& report = result.report;
  auto* flow = figures_->layout();
  // Made while hidden, the figures are laid out once when shown rather than once each.
  figures_->hide();
  deleteLayoutItems(flow);
  // With 1000 rows in total and 950 used, 50 are shown as dropped, in the warning style.
  const qsizetype dropped = report.totalRows - report.usedRows;
  // A result may carry no data; both sizes then read 0.
  const qsizetype inputs = result.data ? result.data->inputSize : 0;
  const qsizetype outputs = result.data ? result.data->outputSize : 0;
  QList<QFrame*> tiles{
      makeFigure(QStringLiteral("Lignes utilisées"), formatCount(double(report.usedRows)),
                 QStringLiteral("sur %1").arg(formatCount(double(report.totalRows)))),
      makeFigure(QStringLiteral("Écartées"), formatCount(double(dropped)), {},
                 dropped > 0 ? FigureStyle::warn : FigureStyle::plain),
      makeFigure(QStringLiteral("Entrées du réseau"), formatCount(double(inputs)),
                 QStringLiteral("nombres par exemple")),
      makeFigure(QStringLiteral("Sorties"), formatCount(double(outputs))),
      makeFigure(QStringLiteral("Entraînement"), formatCount(double(report.split.train))),
      makeFigure(QStringLiteral("Validation"), formatCount(double(report.split.validation))),
      makeFigure(QStringLiteral("Test"), formatCount(double(report.split.test))),
  };
  // One height for all, whether or not a figure carries a note.
  int tallest = 0;
  for (QFrame* tile : tiles) {
    tile->ensurePolished();
    // A tile's hint depends on the fonts of its labels, which are not styled until polished.
    for (QWidget* w : tile->findChildren<QWidget*>()) w->ensurePolished();
    tallest = std::max(tallest, tile->sizeHint().height());
  }
  // A second pass, because the common height is known only once every tile has been measured.
  for (QFrame* tile : tiles) {
    tile->setMinimumWidth(112);
    tile->setMinimumHeight(tallest);
    flow->addWidget(tile);
  }
  figures_->show();
}

void ResultSection::showApplied(const EncodeResult& result) {
  QStringList applied;
  // Without a fitting the list stays empty, which hides the toggle and the text below.
  if (result.fitted) {
    for (const FittedField& field : result.fitted->fields) {
      const QString role =
          field.role == FieldRole::target ? QStringLiteral("cible") : QStringLiteral("entrée");
      QString block = QStringLiteral("<b>%1</b> (%2, %3 dimension(s))")
                          .arg(field.label.toHtmlEscaped(), role)
                          .arg(field.names.size());
      // For a classification target the names, one per dimension, are listed as its classes in
      // place of the steps.
      if (field.role == FieldRole::target && result.fitted->task == Task::classification) {
        block += QStringLiteral("<br>Classes : ") + field.names.join(QStringLiteral(", ")).toHtmlEscaped();
      } else {
        for (std::size_t i = 0; i < field.steps.size(); ++i)
          block += QStringLiteral("<br>%1. %2").arg(i + 1).arg(field.steps[i].explanation.toHtmlEscaped());
      }
      applied << block;
    }
  }
  applied_->setText(applied.join(QStringLiteral("<br><br>")));
  appliedToggle_->setVisible(!applied.isEmpty());
  // Comes after setText, since setAppliedOpen looks at the text. After a click the toggle keeps
  // its state across redraws of the same result.
  setAppliedOpen(appliedTouched_ ? appliedToggle_->isChecked() : ui_.expert());
}

void ResultSection::fillExamples(const EncodedData& data) {
  // 250 examples give 6 rows, 4 give 4.
  const int rows = std::min(kExampleRows, data.count);
  const int inputs = data.inputSize;
  // Removes the old items and titles but keeps the table's dimensions, hence the two counts set
  // next.
  examples_->clear();
  examples_->setRowCount(rows);
  examples_->setColumnCount(inputs + 1);
  // The target first: however many inputs scroll by, it stays in sight.
  examples_->setHorizontalHeaderItem(0, new QTableWidgetItem(QStringLiteral("cible")));
  for (int c = 0; c < inputs; ++c) {
    const QString name = QString::fromStdString(data.inputNames[size_t(c)]);
    // A name of 30 characters becomes its first 21 and an ellipsis, 22 in all; one of exactly 22
    // is kept whole.
    auto* header = new QTableWidgetItem(
        name.size() > kHeaderChars ? name.left(kHeaderChars - 1) + QStringLiteral("…") : name);
    header->setToolTip(name);
    examples_->setHorizontalHeaderItem(c + 1, header);
  }
  for (int r = 0; r < rows; ++r) {
    const auto x = data.inputRow(size_t(r));
    for (int c = 0; c < inputs; ++c) {
      auto* item = new QTableWidgetItem(formatNumber(x[size_t(c)], 3));
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // Column 0 belongs to the target, so input c goes in column c + 1.
      examples_->setItem(r, c + 1, item);
    }
    QString target;
    // A classification row that has no label falls through to the numeric branch at the end.
    if (data.task == Task::classification && data.labels && size_t(r) < data.labels->size()) {
      const int32_t k = (*data.labels)[size_t(r)];
      // With three classes, label 2 names the last one; -1 or 3 leaves the cell empty.
      if (k >= 0 && size_t(k) < data.classes.size()) target = QString::fromStdString(data.classes[size_t(k)]);
    } else if (data.task == Task::autoencoder) {
      target = QStringLiteral("= entrée");
    } else if (data.outputSize > 0) {
      // Only the first output is shown, even when the target has several.
      target = formatNumber(data.targetRow(size_t(r))[0], 3);
    }
    auto* item = new QTableWidgetItem(target);
    QFont bold = item->font();
    bold.setBold(true);
    item->setFont(bold);
    examples_->setItem(r, 0, item);
  }
  // Run once all cells and titles are in place, as the widths are measured from them.
  fitColumns();
  // Tall enough for every row, so that only the width scrolls.
  int height = examples_->horizontalHeader()->sizeHint().height() + 2 * examples_->frameWidth() + 14;
  // A header of 30, a frame of 1 and six rows of 30 give 30 + 2 + 14 + 180 = 226.
  for (int r = 0; r < rows; ++r) height += examples_->rowHeight(r);
  examples_->setFixedHeight(height);
}

}  // namespace kelvora
