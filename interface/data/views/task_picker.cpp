#include "interface/data/views/task_picker.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "interface/shell/widgets/icons.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/data_actions.h"
#include "interface/shell/workspace/encoding_actions.h"
#include "interface/shell/workspace/workspace.h"

namespace kelvora {

TaskPicker::TaskPicker(Workspace& workspace, QWidget* parent) : QFrame(parent), workspace_(workspace) {
  setObjectName(QStringLiteral("TaskSection"));
  QVBoxLayout* layout = shapeAsCard(this);
  layout->addWidget(makeLabel(QStringLiteral("Que voulez-vous apprendre ?"), QStringLiteral("heading")));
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

  targetRow_ = new QWidget;
  auto* targetLayout = new QVBoxLayout(targetRow_);
  targetLayout->setContentsMargins(0, 6, 0, 0);
  targetLayout->setSpacing(6);
  auto* targetCaption = new QLabel(QStringLiteral("Colonne à prédire (la cible)"));
  targetCaption->setProperty("role", "strong");
  targetLayout->addWidget(targetCaption);
  targetList_ = new QComboBox;
  targetList_->setObjectName(QStringLiteral("TargetList"));
  targetList_->setAccessibleName(QStringLiteral("Colonne à prédire (la cible)"));
  targetList_->setMinimumWidth(280);
  targetList_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  connect(targetList_, &QComboBox::activated, this, &TaskPicker::chooseTarget);
  targetLayout->addWidget(targetList_, 0, Qt::AlignLeft);
  targetNote_ = new QLabel;
  targetNote_->setObjectName(QStringLiteral("TargetNote"));
  targetNote_->setWordWrap(true);
  targetLayout->addWidget(targetNote_);
  layout->addWidget(targetRow_);
}

QPushButton* TaskPicker::makeTaskButton(Task task, const QString& icon, const QString& label,
                                        const QString& text) {
  auto* button = new QPushButton;
  button->setObjectName(QStringLiteral("TaskButton"));
  button->setCheckable(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setProperty("task", taskText(task));
  button->setAccessibleName(label);
  button->setMinimumHeight(122);
  auto* inner = new QVBoxLayout(button);
  inner->setContentsMargins(14, 12, 14, 12);
  inner->setSpacing(4);
  auto* top = new QHBoxLayout;
  top->addWidget(new IconLabel(icon, 18, button));
  auto* caption = new QLabel(label, button);
  caption->setProperty("role", "strong");
  top->addWidget(caption, 1);
  inner->addLayout(top);
  auto* description = makeLabel(text, QStringLiteral("muted"), button);
  description->setWordWrap(true);
  inner->addWidget(description);
  for (QWidget* w : button->findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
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

void TaskPicker::refresh() {
  const quint64 data = workspace_.revision(WorkspaceChange::Dataset);
  const quint64 plan = workspace_.revision(WorkspaceChange::Encoding);
  if (data == drawnData_ && plan == drawnPlan_) return;
  drawnData_ = data;
  drawnPlan_ = plan;
  draw();
}

void TaskPicker::draw() {
  const Workspace& ws = workspace_;
  const Task task = ws.encoding.task;
  for (QPushButton* b : taskButtons_) b->setChecked(b->property("task").toString() == taskText(task));
  const Table* table = ws.table.get();
  const bool supervised = task != Task::autoencoder;
  targetRow_->setVisible(supervised && table);
  if (!table) return;
  const int target = targetColumn(ws);
  targetList_->clear();
  targetList_->addItem(QStringLiteral("- choisir -"));
  for (const QString& name : table->columns) targetList_->addItem(name);
  targetList_->setCurrentIndex(target + 1);
  if (target < 0) {
    targetNote_->setText(QStringLiteral("⚠ Une tâche supervisée a besoin d’une cible."));
    targetNote_->setProperty("role", "warn");
  } else if (task == Task::classification && ws.profiles && target < int(ws.profiles->size())) {
    targetNote_->setText(
        QStringLiteral("Chaque valeur distincte de « %1 » deviendra une classe (%2 valeurs).")
            .arg(table->columns[target])
            .arg((*ws.profiles)[size_t(target)].distinct));
    targetNote_->setProperty("role", "muted");
  } else {
    targetNote_->clear();
  }
  targetNote_->setVisible(!targetNote_->text().isEmpty());
  setStyleProperty(targetNote_, "role", targetNote_->property("role"));
}

}  // namespace kelvora
