/*
 * Draws the experiments page and keeps it in step with the workspace. What it shows is worked out
 * afresh in refresh() from the workspace's runs and last reload check, together with the page's
 * own A and B picks and pending deletion. Clicks in the table either change that page state and
 * call refresh(), or go to the run actions, whose effect comes back through Workspace::changed.
 * The test rows of A and B arrive through callbacks, possibly after the page has moved on, so they
 * are matched with the current picks before use.
 */
#include "interface/documents/views/experiments_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "interface/documents/run_texts.h"
#include "interface/documents/views/run_comparison.h"
#include "interface/documents/views/runs_table.h"
#include "interface/shell/widgets/callout.h"
#include "interface/shell/widgets/icons.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/theme.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/run_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"

namespace kelvora {

namespace {

// Gives a pointer into `runs`, good only until that vector changes; null when there is no id or no
// run bears it.
const Run* findRun(const std::vector<Run>& runs, const std::optional<QString>& id) {
  if (!id) return nullptr;
  for (const Run& run : runs)
    if (run.id == *id) return &run;
  return nullptr;
}

}  // namespace

// Equality is tested first, so one run can never be both A and B. With A = r1 and B = r2, a click
// on r1 leaves A empty and B = r2; the next click on r3 then fills A, not B.
void RunPicks::click(const QString& runId) {
  if (a == runId)
    a.reset();
  else if (b == runId)
    b.reset();
  else if (a)
    b = runId;
  else
    a = runId;
}

// findRun gives null for an empty choice too, and resetting that one changes nothing. B is not
// promoted when A disappears: the comparison stays hidden until A is chosen again.
void RunPicks::keepOnly(const std::vector<Run>& runs) {
  if (!findRun(runs, a)) a.reset();
  if (!findRun(runs, b)) b.reset();
}

// The workspace, the UI state and the run actions are kept by reference and must outlive the page.
// refresh() touches the widgets built here, so they must all exist before it is first called.
ExperimentsView::ExperimentsView(const Workspace& workspace, UiState& ui, RunActions& runs, QWidget* parent)
    : QWidget(parent), workspace_(workspace), ui_(ui), runs_(runs) {
  setObjectName(QStringLiteral("ExperimentsView"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(14);

  // 1. Title and what a run holds.
  layout_->addWidget(makeLabel(QStringLiteral("Expériences"), LabelRole::title));
  QLabel* intro = makeLabel(
      QStringLiteral(
          "Chaque entraînement terminé est conservé avec tout ce qui l’a produit : données (empreinte), "
          "séparation, encodage, code des transformations, architecture, réglages, poids et résultats. "
          "Enregistrez le projet pour les garder."),
      LabelRole::subtitle);
  intro->setWordWrap(true);
  layout_->addWidget(intro);

  // 2. No run yet.
  empty_ = buildEmptyState();
  layout_->addWidget(empty_);
  // 3. The verdict of the last reload.
  callout_ = buildCallout();
  layout_->addWidget(callout_);

  // 4. The runs.
  QFrame* card = makeCard();
  runsCard_ = card;
  card->setObjectName(QStringLiteral("RunsCard"));
  table_ = new RunsTable;
  card->layout()->addWidget(table_);
  QLabel* hint =
      makeLabel(QStringLiteral("Choisissez deux expériences (A et B) pour les comparer."), LabelRole::faint);
  hint->setObjectName(QStringLiteral("CompareHint"));
  hint->setWordWrap(true);
  card->layout()->addWidget(hint);
  layout_->addWidget(card);
  // The table keeps no picks of its own: they change here, and refresh() hands them back as marks.
  connect(table_, &RunsTable::pickClicked, this, [this](const QString& id) {
    picks_.click(id);
    refresh();
  });
  connect(table_, &RunsTable::renamed, this,
          [this](const QString& id, const QString& name) { runs_.renameRun(id, name); });
  connect(table_, &RunsTable::reloadRequested, this, [this](const QString& id) { runs_.reloadRun(id); });
  connect(table_, &RunsTable::exportModelRequested, this, &ExperimentsView::exportModelRequested);
  // The first click merely records the run; the redraw then offers the confirm and cancel buttons
  // on its row. One id is held, so asking about another run moves the question there.
  connect(table_, &RunsTable::deleteAsked, this, [this](const QString& id) {
    confirming_ = id;
    refresh();
  });
  connect(table_, &RunsTable::deleteCancelled, this, [this] {
    confirming_.reset();
    refresh();
  });
  // The pending question is cleared before the deletion is requested, so a redraw finds none even
  // if the run is still there.
  connect(table_, &RunsTable::deleteConfirmed, this, [this](const QString& id) {
    confirming_.reset();
    runs_.deleteRun(id);  // the workspace's notification redraws the page
  });

  // 5. A and B side by side.
  comparison_ = new RunComparison;
  layout_->addWidget(comparison_);
  // 6. Sections added by others go below, in the order they are added, above this stretch
  // that keeps a short page at the top.
  layout_->addStretch(1);

  // Other kinds of change are ignored, because refresh() rebuilds the table and asks for the test
  // rows again.
  connect(&workspace_, &Workspace::changed, this, [this](WorkspaceChanges what) {
    if (what & (WorkspaceChange::Runs | WorkspaceChange::Engine | WorkspaceChange::Reproduction)) refresh();
  });
  // Theme colours are written into style sheets and icons when rows are built, so a new theme
  // needs a redraw.
  connect(&ui_, &UiState::themeChanged, this, [this] { refresh(); });
  refresh();
}

// The stretch must remain the last item. The constructor leaves seven items, so the first section
// goes in at index 6, pushing the stretch to 7, and the next one at 7, below the first.
void ExperimentsView::addSection(QWidget* section) { layout_->insertWidget(layout_->count() - 1, section); }

QWidget* ExperimentsView::buildEmptyState() {
  QFrame* card = makeCard();
  card->setObjectName(QStringLiteral("ExperimentsEmpty"));
  auto* row = new QHBoxLayout;
  row->setSpacing(16);
  row->addWidget(new IconLabel(QStringLiteral("flask"), 40), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(12);
  QLabel* text = makeLabel(
      QStringLiteral(
          "Aucune expérience pour l’instant : elles apparaissent ici à la fin de chaque entraînement."),
      LabelRole::muted);
  text->setWordWrap(true);
  column->addWidget(text);
  QPushButton* go = makeButton(QStringLiteral("Aller à l’entraînement"), ButtonKind::primary);
  go->setObjectName(QStringLiteral("GoToTraining"));
  connect(go, &QPushButton::clicked, this, [this] { ui_.setView(ViewId::entrainement); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(go);
  buttons->addStretch(1);
  column->addLayout(buttons);
  row->addLayout(column, 1);
  // QLayout has no addLayout, hence the cast; it relies on makeCard giving its card a QVBoxLayout.
  static_cast<QVBoxLayout*>(card->layout())->addLayout(row);
  return card;
}

// Must be called after RunComparison::compare, which hides the warning: an answer that comes at
// once would otherwise be wiped.
void ExperimentsView::compareTestRows(const Run& a, const Run& b) {
  // Both answers may come later: they count only while A and B are still these two runs.
  const QString idA = a.id, idB = b.id;
  // The callbacks may run after this function has returned, so they share ownership of the results
  // and the counter.
  auto rows = std::make_shared<std::pair<RunActions::TestRows, RunActions::TestRows>>();
  auto pending = std::make_shared<int>(2);
  const auto settle = [this, idA, idB, rows, pending] {
    // The counter goes from 2 to 1 on the first answer, which stops here, and to 0 on the second.
    // The ids are compared because the picks may have changed in between.
    if (--*pending > 0 || picks_.a != idA || picks_.b != idB) return;
    // If either list could not be had, the warning stays hidden; identical test rows give an empty
    // text, which hides it as well.
    if (rows->first && rows->second) comparison_->setTestRowsWarning(testRowsWarning(*rows->first, *rows->second));
  };
  runs_.testRowsOf(a, [rows, settle](RunActions::TestRows found) {
    rows->first = std::move(found);
    settle();
  });
  runs_.testRowsOf(b, [rows, settle](RunActions::TestRows found) {
    rows->second = std::move(found);
    settle();
  });
}

// Also sets calloutIcon_ and calloutText_, which refresh() fills once there is a check to report.
Callout* ExperimentsView::buildCallout() {
  // Its kind follows the check (see refresh).
  auto* frame = new Callout(CalloutKind::info);
  frame->setObjectName(QStringLiteral("ReproductionCallout"));
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(0, 0, 0, 0);  // the callout style gives the padding
  row->setSpacing(10);
  calloutIcon_ = new IconLabel(QStringLiteral("check"), 20);
  row->addWidget(calloutIcon_, 0, Qt::AlignTop);
  calloutText_ = new QLabel;
  calloutText_->setObjectName(QStringLiteral("ReproductionMessage"));
  calloutText_->setWordWrap(true);
  row->addWidget(calloutText_, 1);
  return frame;
}

void ExperimentsView::refresh() {
  const std::vector<Run>& runs = workspace_.runs();
  // Stale ids go first, so that neither the marks nor the comparison below can name a run that is
  // gone.
  picks_.keepOnly(runs);
  if (!findRun(runs, confirming_)) confirming_.reset();
  const bool any = !runs.empty();
  empty_->setVisible(!any);
  runsCard_->setVisible(any);

  const std::optional<RunCheck>& check = workspace_.reproduction();
  callout_->setVisible(any && check);
  if (check) {
    callout_->setKind(check->ok ? CalloutKind::info : CalloutKind::bad);
    calloutIcon_->setName(check->ok ? QStringLiteral("check") : QStringLiteral("alert"));
    calloutIcon_->setColor(themeColor(check->ok ? Token::Ok : Token::Bad));
    calloutText_->setText(check->message);
  }

  // Without runs the card is hidden and the table keeps its former rows until there is a run to
  // show.
  if (any) table_->showRuns(runs, {picks_.a, picks_.b, workspace_.engine().loadedRun, confirming_});
  // These pointers lead into the workspace's vector and serve during this call only; compare()
  // takes its own copies.
  const Run* a = findRun(runs, picks_.a);
  const Run* b = findRun(runs, picks_.b);
  comparison_->setVisible(a && b);
  if (a && b) {
    comparison_->setProjectName(workspace_.project().name);
    comparison_->compare(*a, *b);
    compareTestRows(*a, *b);
  }
}

}  // namespace kelvora
