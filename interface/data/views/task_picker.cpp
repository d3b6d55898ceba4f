/*
 * Lets the user choose what to learn and, for a supervised task, which column to predict. Clicks
 * and list choices go to the workspace through actions, and draw() rebuilds the display from what
 * the workspace then holds. A task click redraws at once, while a target choice is redrawn by the
 * next refresh(), which compares the dataset and encoding revisions with the last ones it drew.
 * The list has a placeholder at entry 0, so entries are one ahead of table columns in both
 * directions. The notes under the list depend on the task, the target and the column profiles when
 * these are available.
 */
#include "interface/data/views/task_picker.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "interface/data/column_profile.h"
#include "interface/shell/core/format.h"
#include "interface/shell/core/text.h"
#include "interface/shell/widgets/callout.h"
#include "interface/shell/widgets/icons.h"
#include "interface/shell/widgets/layout_button.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/data_actions.h"
#include "interface/shell/workspace/encoding_actions.h"
#include "interface/shell/workspace/workspace.h"

namespace kelvora {

namespace {
// Beyond this many classes drawn from a column of numbers, the choice is pointed out.
constexpr qsizetype kManyNumericClasses = 20;
}  // namespace

TaskPicker::TaskPicker(Workspace& workspace, QWidget* parent) : QFrame(parent), workspace_(workspace) {
  setObjectName(QStringLiteral("TaskSection"));
  QVBoxLayout* layout = shapeAsCard(this);
  layout->addWidget(makeLabel(QStringLiteral("Que voulez-vous apprendre ?"), LabelRole::heading));
  auto* taskRow = new QHBoxLayout;
  taskRow->setSpacing(12);
  taskRow->addWidget(
      makeTaskButton(
          Task::classification, QStringLiteral("target"), QStringLiteral("Classer"),
          QStringLiteral("Prédire une catégorie (un fruit, spam ou non). Supervisé : il faut une colonne "
                         "de réponses.")),
      1);
  taskRow->addWidget(
      makeTaskButton(
          Task::regression, QStringLiteral("chart"), QStringLiteral("Estimer un nombre"),
          QStringLiteral("Prédire une valeur numérique (un prix, une durée). Supervisé : il faut une "
                         "colonne de réponses.")),
      1);
  taskRow->addWidget(
      makeTaskButton(Task::autoencoder, QStringLiteral("layers"),
                     QStringLiteral("Compresser et reconstruire"),
                     QStringLiteral("Autoencodeur, non supervisé : aucune réponse n’est utilisée, le "
                                    "réseau apprend à reconstruire ses entrées.")),
      1);
  layout->addLayout(taskRow);

  // The caption, list and notes share one container, so that draw() can hide them together.
  targetRow_ = new QWidget;
  auto* targetLayout = new QVBoxLayout(targetRow_);
  targetLayout->setContentsMargins(0, 6, 0, 0);
  targetLayout->setSpacing(6);
  auto* targetCaption = new QLabel(QStringLiteral("Colonne à prédire (la cible)"));
  styleAs(targetCaption, LabelRole::strong);
  targetLayout->addWidget(targetCaption);
  targetList_ = new QComboBox;
  targetList_->setObjectName(QStringLiteral("TargetList"));
  targetList_->setAccessibleName(QStringLiteral("Colonne à prédire (la cible)"));
  // Wide enough for usual names; a longer one is shortened, and shown whole in the tooltip.
  targetList_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  targetList_->setMinimumContentsLength(24);
  // activated is emitted for a user's choice and not for changes made in code. draw() clears and
  // refills the list each time; with currentIndexChanged, that would call chooseTarget() and alter
  // the plan.
  connect(targetList_, &QComboBox::activated, this, &TaskPicker::chooseTarget);
  targetLayout->addWidget(targetList_, 0, Qt::AlignLeft);
  targetNote_ = new QLabel;
  targetNote_->setObjectName(QStringLiteral("TargetNote"));
  targetNote_->setWordWrap(true);
  targetLayout->addWidget(targetNote_);
  manyClasses_ = new Callout(CalloutKind::warn);
  manyClasses_->setObjectName(QStringLiteral("ManyClassesNote"));
  manyClasses_->setVisible(false);
  targetLayout->addWidget(manyClasses_);
  layout->addWidget(targetRow_);
}

// Builds one task card, a checkable button whose face is a layout of labels, and adds it to
// taskButtons_ so that draw() can set its check mark. The caller places the returned button in a
// layout, which gives it its parent.
QPushButton* TaskPicker::makeTaskButton(Task task, const QString& icon, const QString& label,
                                        const QString& text) {
  auto* button = new LayoutButton;
  button->setObjectName(QStringLiteral("TaskButton"));
  button->setCheckable(true);
  // draw() compares this text with that of the current task to decide which card is checked.
  button->setProperty("task", taskText(task));
  // The title is a child label and not the button's own text, so the name is given explicitly for
  // screen readers.
  button->setAccessibleName(label);
  auto* inner = new QVBoxLayout(button);
  inner->setContentsMargins(14, 12, 14, 12);
  inner->setSpacing(4);
  // The icon sits on the title's first line; a long title wraps beside it.
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  auto* glyphColumn = new QVBoxLayout;
  glyphColumn->setContentsMargins(0, 2, 0, 0);
  glyphColumn->addWidget(new IconLabel(icon, 18, button));
  glyphColumn->addStretch(1);
  top->addLayout(glyphColumn);
  auto* caption = new QLabel(label, button);
  styleAs(caption, LabelRole::strong);
  caption->setWordWrap(true);
  top->addWidget(caption, 1, Qt::AlignTop);
  inner->addLayout(top);
  auto* description = makeLabel(text, LabelRole::muted, button);
  description->setWordWrap(true);
  inner->addWidget(description);
  // Cards of one row share their height: their texts start at the top, not in the middle.
  inner->addStretch(1);
  button->sealFace();
  // A checkable button toggles itself before clicked is emitted, and nothing here makes the cards
  // exclusive. The redraw that follows unchecks the other cards and re-checks the current one if
  // the click had cleared it.
  connect(button, &QPushButton::clicked, this, [this, task] {
    setTask(workspace_, task);
    draw();  // a click on the task already chosen changes nothing but its check mark
  });
  taskButtons_ << button;
  return button;
}

void TaskPicker::chooseTarget(int index) {
  // The first entry, "- choisir -", leaves the plan without a target.
  if (index <= 0)
    clearTarget(workspace_);
  else
    setColumnRole(workspace_, index - 1, FieldRole::target);
}

// The dataset revision covers the column names and the encoding revision the task and target. Both
// marks start out in the header's state, and an unchanged pair leaves the list untouched, which
// also avoids refilling it needlessly.
void TaskPicker::refresh() {
  const quint64 data = workspace_.revision(WorkspaceChange::Dataset);
  const quint64 plan = workspace_.revision(WorkspaceChange::Encoding);
  if (data == drawnData_ && plan == drawnPlan_) return;
  drawnData_ = data;
  drawnPlan_ = plan;
  draw();
}

// Rebuilds the whole section from the workspace and stores nothing there. For the autoencoder the
// target row is hidden, yet the steps below still run inside it, so they have to cope with there
// being no target.
void TaskPicker::draw() {
  const Workspace& ws = workspace_;
  const Task task = ws.encoding().task;
  for (QPushButton* b : taskButtons_) b->setChecked(b->property("task").toString() == taskText(task));
  const Table* table = ws.table().get();
  const bool supervised = task != Task::autoencoder;
  targetRow_->setVisible(supervised && table);
  if (!table) return;
  const int target = targetColumn(ws);
  // Stays 0 unless a numeric column is the target of a classification, so the warning below cannot
  // appear in other cases.
  qsizetype classes = 0;
  targetList_->clear();
  targetList_->addItem(QStringLiteral("- choisir -"));
  for (const QString& name : table->columns) targetList_->addItem(shownText(name));
  // A target of -1 selects the placeholder at entry 0, and column 2 selects entry 3, the reverse
  // of chooseTarget().
  targetList_->setCurrentIndex(target + 1);
  targetList_->setToolTip(target >= 0 ? shownText(table->columns[target]) : QString());
  if (target < 0) {
    targetNote_->setText(QStringLiteral("⚠ Une tâche supervisée a besoin d’une cible."));
    restyle(targetNote_, LabelRole::warn);
  } else if (task == Task::classification && ws.profiles() && target < int(ws.profiles()->size())) {
    // Reached when profiles exist and include the target; otherwise the last branch empties the
    // note instead of indexing past the end.
    const ColumnProfile& profile = (*ws.profiles())[size_t(target)];
    // Both values go into a single arg() call, so a column name that itself contains "%2" is not
    // filled in by the second value.
    targetNote_->setText(
        QStringLiteral("Chaque valeur distincte de « %1 » deviendra une classe (%2 valeurs).")
            .arg(shownText(table->columns[target]), formatCount(double(profile.distinct))));
    restyle(targetNote_, LabelRole::muted);
    // Text columns count as 0 here: 500 distinct words are still plausible classes, whereas many
    // distinct numbers suggest a quantity to estimate.
    classes = profile.kind == ColumnKind::number ? profile.distinct : 0;
  } else {
    targetNote_->clear();
  }
  // Classes made of the values of a measure: most likely the learner meant to estimate it.
  const bool manyClasses = classes > kManyNumericClasses;
  // The limit itself is accepted: 20 numeric classes give no warning, 21 do. A true value also
  // means that target is a valid column, since classes is set only in the branch that has checked
  // it.
  if (manyClasses)
    manyClasses_->setText(
        QStringLiteral("« %1 » contient des nombres : cela fait %2 classes, une par valeur. "
                       "Pour prédire un nombre, choisissez plutôt « Estimer un nombre ».")
            .arg(shownText(table->columns[target]), formatCount(double(classes))));
  manyClasses_->setVisible(manyClasses);
  // An empty label would still take its place and spacing in the layout.
  targetNote_->setVisible(!targetNote_->text().isEmpty());
}

}  // namespace kelvora
