/*
 * Shows the terms of one neuron's weighted sum as a table that folds. The last sum, the input
 * names, the highlighted input and the two flags open_ and expanded_ are the whole state: reset(),
 * show() and the two buttons change part of it, then render() rebuilds the texts and rows from all
 * of it. Only the buttons emit heightChanged(); reset() and show() leave the page to their caller.
 */
#include "interface/lab/views/term_table.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "interface/lab/views/inspection_parts.h"
#include "interface/shell/core/format.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

namespace {

// An expanded list of hundreds of terms scrolls inside the table rather than the page.
constexpr int kTallestTable = 24;

}  // namespace

QString termsSummary(int count) {
  return QStringLiteral("Les %1 termes wᵢ·xᵢ").arg(count) +
         (count > kTermsShownFolded ? QStringLiteral(", triés par importance") : QString());
}

TermTable::TermTable(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("TermTable"));
  QVBoxLayout* layout = shapeAsCard(this);
  // The summary opens and closes the section, like a disclosure line.
  summary_ = makeButton({}, ButtonKind::ghost);
  summary_->setObjectName(QStringLiteral("TermsSummary"));
  summary_->setCheckable(true);
  summary_->setStyleSheet(QStringLiteral("text-align: left; padding-left: 0; font-size: 15px;"));
  connect(summary_, &QPushButton::clicked, this, [this] {
    // open_ decides, not the button's own checked state, which Qt has already flipped by the time
    // clicked arrives; render() then sets it from the flag.
    open_ = !open_;
    render();
    emit heightChanged();
  });
  layout->addWidget(summary_);

  body_ = new QWidget;
  auto* body = new QVBoxLayout(body_);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(8);
  model_ = new CellTableModel({QStringLiteral("Entrée"), QStringLiteral("xᵢ"), QStringLiteral("wᵢ"),
                               QStringLiteral("wᵢ·xᵢ"), QStringLiteral("dL/dwᵢ (cet exemple)")},
                              this);
  table_ = makeCellTable(model_, QStringLiteral("TermsTable"));
  // The names need the room; the numbers take what they need.
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Must follow the call for all columns, which would otherwise overwrite this one.
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  body->addWidget(table_);
  auto* buttons = new QHBoxLayout;
  showAll_ = makeButton({});
  showAll_->setObjectName(QStringLiteral("ShowAllTerms"));
  connect(showAll_, &QPushButton::clicked, this, [this] {
    expanded_ = !expanded_;
    render();
    emit heightChanged();
  });
  buttons->addWidget(showAll_);
  buttons->addStretch(1);
  body->addLayout(buttons);
  layout->addWidget(body_);
}

// termCount only decides whether the section opens: 12 terms open it in either mode, 13 only in
// detailed mode. The rows and the count in the summary still come from the sum last given to
// show().
void TermTable::reset(int termCount, bool detailed) {
  open_ = detailed || termCount <= kTermsShownFolded;
  expanded_ = false;
  render();
}

void TermTable::show(const NeuronSum& sum, const QStringList& inputNames, int highlightedInput) {
  sum_ = sum;
  names_ = inputNames;
  highlighted_ = highlightedInput;
  render();
}

void TermTable::render() {
  const int count = int(sum_.terms.size());
  summary_->setText((open_ ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) + termsSummary(count));
  // setChecked() does not emit clicked, so this cannot call the handler back.
  summary_->setChecked(open_);
  body_->setVisible(open_);

  const std::vector<NeuronTerm> ordered = termsByImportance(sum_.terms);
  // With 30 terms, 12 rows are shown folded and 30 expanded; with 5 terms, 5 either way. The bias
  // row comes on top, hence the extra place reserved below.
  const int shown = expanded_ ? count : std::min(count, kTermsShownFolded);
  std::vector<std::vector<TableCell>> rows;
  rows.reserve(std::size_t(shown) + 1);
  int highlightedRow = -1;
  for (int r = 0; r < shown; ++r) {
    const NeuronTerm& t = ordered[std::size_t(r)];
    // Inputs count from 0 but are labelled from 1: input 4 without a name reads "entrée 5".
    const QString name =
        t.input < names_.size() ? names_[t.input] : QStringLiteral("entrée %1").arg(t.input + 1);
    // Matched by input number, since sorting moves the rows. If the selected term lies beyond the
    // folded rows, highlightedRow stays -1.
    if (t.input == highlighted_) highlightedRow = r;
    rows.push_back({textCell(name), numberCell(t.x, 4),
                    numberCell(t.w, 4, t.w >= 0 ? Token::Positive : Token::Negative),
                    numberCell(t.product, 5), numberCell(t.gradient, 5)});
  }
  // The bias is shown as a term whose input is fixed at 1: its product is b itself, and its
  // gradient is dz, because z grows by exactly as much as b.
  rows.push_back({textCell(QStringLiteral("biais b")), numberCell(1, 4), numberCell(sum_.bias, 4),
                  numberCell(sum_.bias, 5), numberCell(sum_.dz, 5)});
  model_->setRows(std::move(rows), highlightedRow);
  fitTableHeight(table_, kTallestTable);

  showAll_->setVisible(count > kTermsShownFolded);
  showAll_->setText(expanded_ ? QStringLiteral("Réduire") : QStringLiteral("Tout afficher"));
}

}  // namespace kelvora
