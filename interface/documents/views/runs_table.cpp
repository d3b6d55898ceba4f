/*
 * Draws the recorded runs as a grid, with a row of headings and then one row per run. It keeps
 * neither the runs nor the marks: showRuns() throws the old cells away and builds new ones from
 * its arguments. Buttons and name fields only emit signals carrying the run's id; the owner acts
 * on them and calls showRuns() again with new marks. A click therefore changes nothing in the
 * table by itself.
 */
#include "interface/documents/views/runs_table.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "interface/documents/run_texts.h"
#include "interface/shell/widgets/flow_layout.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/theme.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

namespace {

// The order here is the order on screen, and the headings in showRuns() must follow it.
// ColumnCount has to stay last: it is 7, the number of headings drawn and the width of each row's
// background.
enum Column {
  PickColumn,
  NameColumn,
  DateColumn,
  NetworkColumn,
  SettingsColumn,
  ResultColumn,
  ActionsColumn,
  ColumnCount
};

// Keeps the colour's transparency, which a plain "#rrggbb" name would lose.
QString css(const QColor& c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// Shows the direct children put in the widget's layout while it was already shown: Qt shows
// such widgets only on a later turn of the event loop, which a rebuilt table must not wait for.
void showCells(QWidget* parent) {
  // Shows direct children without regard to an earlier hide(), so it must not be used where a cell
  // is meant to stay hidden.
  for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->isWindow()) child->show();
}

// The object name is the same in every row, so the runId property is what tells one run's cell
// from another's.
QLabel* cell(const QString& text, const QString& objectName, const QString& runId,
             LabelRole role = LabelRole::none) {
  QLabel* label = makeLabel(text, role);
  label->setObjectName(objectName);
  label->setProperty("runId", runId);
  label->setWordWrap(true);
  return label;
}

// Returns the widget with its own type, so a call can wrap the creation of a button and still give
// a QPushButton.
template <class W>
W* tagged(W* widget, const QString& objectName, const QString& runId) {
  widget->setObjectName(objectName);
  widget->setProperty("runId", runId);
  return widget;
}

}  // namespace

RunsTable::RunsTable(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("RunsTable"));
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setHorizontalSpacing(12);
  grid_->setVerticalSpacing(4);
  // Spare width is split in eight shares: one for the name, two each for settings and result,
  // three for the actions. The pick, date and network columns, left at 0, get none.
  grid_->setColumnStretch(NameColumn, 1);
  grid_->setColumnStretch(SettingsColumn, 2);
  grid_->setColumnStretch(ResultColumn, 2);
  grid_->setColumnStretch(ActionsColumn, 3);
}

void RunsTable::showRuns(const std::vector<Run>& runs, const RunsTableMarks& marks) {
  // The headings go too, so the loop below puts them back each time.
  clearLayout(grid_);
  const QStringList headings{QStringLiteral("Comparer"),
                             QStringLiteral("Nom"),
                             QStringLiteral("Date"),
                             QStringLiteral("Réseau"),
                             QStringLiteral("Réglages"),
                             QStringLiteral("Résultat sur le test"),
                             QString()};
  for (int c = 0; c < ColumnCount; ++c) {
    QLabel* heading = makeLabel(headings[c], LabelRole::faint);
    heading->setObjectName(QStringLiteral("RunsHeading"));
    grid_->addWidget(heading, 0, c);
  }
  // Row 0 holds the headings, so the run at index 0 goes on row 1.
  for (size_t i = 0; i < runs.size(); ++i) addRow(int(i) + 1, runs[i], marks);
  // Must come after the last row is added, since it reaches only the cells that exist by then.
  showCells(this);
}

void RunsTable::addRow(int row, const Run& run, const RunsTableMarks& marks) {
  // A reference within this function, but the lambdas below capture it by value and so copy the
  // string: the buttons do not depend on the caller's vector.
  const QString& id = run.id;
  // An empty mark equals no id, so a mark that is not set needs no test of its own.
  const bool isA = marks.a == id, isB = marks.b == id, loaded = marks.loaded == id;
  // The row's background, behind its cells: A and B highlighted, the run in the engine marked
  // by a bar on its left edge.
  auto* back = tagged(new QFrame, QStringLiteral("RunRow"), id);
  back->setProperty("pick", isA ? QStringLiteral("a") : isB ? QStringLiteral("b") : QString());
  back->setProperty("inEngine", loaded);
  // Selecting by object name keeps the style to this frame. The left border is always 3px wide;
  // only its colour shows whether the run is loaded.
  back->setStyleSheet(
      QStringLiteral("QFrame#RunRow { background: %1; border-radius: 9px; border-left: 3px solid %2; }")
          .arg(isA || isB ? css(themeColor(Token::AccentSoft)) : QStringLiteral("transparent"),
               loaded ? css(themeColor(Token::Ok)) : QStringLiteral("transparent")));
  // Added first so that the cells placed in the same columns are drawn over it.
  grid_->addWidget(back, row, 0, 1, ColumnCount);

  // One button both shows the pick and changes it: "A" or "B" on a chosen run, "+" on the others.
  QPushButton* pick = tagged(makeButton(isA   ? QStringLiteral("A")
                                        : isB ? QStringLiteral("B")
                                              : QStringLiteral("+"),
                                        isA || isB ? ButtonKind::primary : ButtonKind::plain),
                             QStringLiteral("RunPick"), id);
  pick->setFixedWidth(36);
  pick->setAccessibleName(QStringLiteral("Comparer"));
  connect(pick, &QPushButton::clicked, this, [this, id] { emit pickClicked(id); });
  // The box gives the button its margins, keeping it off the bar on the left edge of the row.
  auto* pickBox = new QHBoxLayout;
  pickBox->setContentsMargins(8, 6, 0, 6);
  pickBox->addWidget(pick);
  grid_->addLayout(pickBox, row, PickColumn);

  auto* name = tagged(new QLineEdit(run.name), QStringLiteral("RunName"), id);
  name->setAccessibleName(QStringLiteral("Nom"));
  name->setMinimumWidth(90);
  // editingFinished also comes when the field loses focus without an edit. Comparing with the name
  // the row was drawn with prevents a rename in that case.
  connect(name, &QLineEdit::editingFinished, this, [this, id, name, old = run.name] {
    if (name->text() != old) emit renamed(id, name->text());
  });
  grid_->addWidget(name, row, NameColumn);
  grid_->addWidget(cell(runDateText(run), QStringLiteral("RunDate"), id, LabelRole::muted), row, DateColumn);
  grid_->addWidget(cell(runLayerSizes(run, QStringLiteral("-")), QStringLiteral("RunNetwork"), id), row,
                   NetworkColumn);
  grid_->addWidget(cell(runSettingsText(run), QStringLiteral("RunSettings"), id, LabelRole::muted), row,
                   SettingsColumn);
  grid_->addWidget(cell(metricsSummary(run.test), QStringLiteral("RunResult"), id, LabelRole::strong), row,
                   ResultColumn);
  grid_->addWidget(actionsCell(run, marks), row, ActionsColumn);
}

// Two marks shape the cell independently: `loaded` chooses between the badge and the reload
// button, `confirming` between the trash button and the confirm and cancel pair. A loaded run can
// thus be awaiting confirmation too.
QWidget* RunsTable::actionsCell(const Run& run, const RunsTableMarks& marks) {
  const QString& id = run.id;
  auto* box = new QWidget;
  auto* flow = new FlowLayout(box, 6, 4);
  flow->setContentsMargins(0, 4, 8, 4);
  const bool loaded = marks.loaded == id;
  if (loaded) {
    flow->addWidget(tagged(makeBadge(QStringLiteral("dans le moteur"), BadgeStyle::ok),
                           QStringLiteral("RunInEngine"), id));
  } else {
    QPushButton* reload = tagged(makeButton(QStringLiteral("Recharger")), QStringLiteral("RunReload"), id);
    reload->setToolTip(
        QStringLiteral("Recharger sa configuration et ses poids, puis vérifier ses prédictions"));
    setButtonIcon(reload, QStringLiteral("refresh"));
    connect(reload, &QPushButton::clicked, this, [this, id] { emit reloadRequested(id); });
    flow->addWidget(reload);
  }
  QPushButton* model = tagged(makeButton(QStringLiteral("Modèle")), QStringLiteral("RunModel"), id);
  model->setToolTip(QStringLiteral("Enregistrer le modèle seul (.kvmodel) : rechargez d’abord l’expérience"));
  setButtonIcon(model, QStringLiteral("download"));
  // Disabled rather than hidden for runs outside the engine; the tooltip tells the learner to
  // reload the run first.
  model->setEnabled(loaded);
  connect(model, &QPushButton::clicked, this, [this, id] { emit exportModelRequested(id); });
  flow->addWidget(model);
  // The mark holds a single id, so the question stands on one run at a time.
  if (marks.confirming == id) {
    QPushButton* confirm = tagged(makeButton(QStringLiteral("Supprimer"), ButtonKind::danger),
                                  QStringLiteral("RunDeleteConfirm"), id);
    connect(confirm, &QPushButton::clicked, this, [this, id] { emit deleteConfirmed(id); });
    QPushButton* cancel =
        tagged(makeButton(QStringLiteral("Annuler")), QStringLiteral("RunDeleteCancel"), id);
    // No id is sent: the owner holds the one pending deletion and simply forgets it.
    connect(cancel, &QPushButton::clicked, this, [this] { emit deleteCancelled(); });
    flow->addWidget(confirm);
    flow->addWidget(cancel);
  } else {
    QPushButton* trash = tagged(makeButton({}, ButtonKind::icon), QStringLiteral("RunTrash"), id);
    trash->setToolTip(QStringLiteral("Supprimer"));
    // The button shows an icon without text, so a screen reader needs this name to announce it.
    trash->setAccessibleName(QStringLiteral("Supprimer"));
    setButtonIcon(trash, QStringLiteral("trash"));
    connect(trash, &QPushButton::clicked, this, [this, id] { emit deleteAsked(id); });
    flow->addWidget(trash);
  }
  return box;
}

}  // namespace kelvora
