/*
 * Builds the panel of one plan field: a heading with its buttons, the raw value, a StepRow for
 * each step and the line for adding another. refresh() compares the field and three workspace
 * revisions with those of the last build. When they match it only hands the fitted results to the
 * existing rows; otherwise it empties the layout and builds it again. The buttons change the plan
 * through the plan actions and redraw nothing themselves, so an edit appears here at the next
 * refresh().
 */
#include "interface/encoding/views/step_chain.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>

#include "interface/data/column_profile.h"
#include "interface/encoding/step_catalogue.h"
#include "interface/encoding/views/encoding_view_parts.h"
#include "interface/encoding/views/step_row.h"
#include "interface/shell/widgets/callout.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/plan_actions.h"
#include "interface/shell/workspace/workspace.h"

namespace kelvora {

// Only the frame and an empty layout are made here; built_ is still empty, so the first refresh()
// builds the content.
StepChain::StepChain(Workspace& workspace, QWidget* parent) : QFrame(parent), workspace_(workspace) {
  setObjectName(QStringLiteral("FieldPanel"));
  styleAs(this, StyleFlag::card);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(20, 18, 20, 18);
  layout_->setSpacing(10);
}

// Nothing is redrawn here. Emptying built_ makes the next refresh() build even for the same field
// and revisions, and that build puts addType_ into the list.
void StepChain::reset() {
  addType_ = StepType::standardize;
  built_.reset();
}

void StepChain::refresh(std::optional<int> fieldIndex) {
  const Workspace& ws = workspace_;
  const Built built{fieldIndex, ws.revision(WorkspaceChange::Encoding),
                    ws.revision(WorkspaceChange::Transforms), ws.revision(WorkspaceChange::Dataset)};
  // An empty built_ equals no Built, so the first call and the one after reset() go on to build.
  // Fitted results are not part of the key: when only they changed, the rows and their editors
  // stay and get the new pointer, which may be null.
  if (built_ == built) {
    const FittedField* fitted = fittedFieldOf(ws, fieldIndex);
    for (StepRow* row : rows_) row->showFitted(fitted);
    return;
  }
  built_ = built;
  // Made while the panel is hidden: each widget added to a shown panel is shown on its own
  // afterwards, and each of those shows lays the whole page out again, which held the window
  // still for tens of milliseconds after every encoding of a wide plan. Shown again, the panel
  // is laid out once.
  const bool shown = isVisible();
  // isVisible() is also false while a parent is hidden; the panel is then left alone and is not
  // shown explicitly afterwards.
  if (shown) hide();
  build(fieldIndex);
  if (shown) show();
}

void StepChain::build(std::optional<int> fieldIndex) {
  // rows_ holds plain pointers to widgets of this layout, so both are emptied together; otherwise
  // refresh() would call showFitted() on rows of the previous build.
  clearLayout(layout_);
  rows_.clear();
  const Workspace& ws = workspace_;
  const EncodingSpec& plan = ws.encoding();
  const Table* table = ws.table().get();
  if (!fieldIndex || !table) {
    layout_->addWidget(
        wrappedLabel(QStringLiteral("Aucune colonne en entrée : choisissez-les dans l’écran "
                                    "Données.")));
    return;
  }
  // The index is used unchecked from here on, so the caller must pass one that exists in the
  // current plan.
  const int index = *fieldIndex;
  const FieldSpec& field = plan.fields[size_t(index)];
  const bool target = field.role == FieldRole::target;
  const bool classTarget = target && plan.task == Task::classification;
  addHeading(index);

  // The kind stays "number" when there are no profiles, when the table lacks the column (negative
  // index) or when the profiles stop before it.
  QString kind = columnKindLabel(ColumnKind::number);
  const qsizetype column = table->columnIndex(field.column);
  if (ws.profiles() && column >= 0 && column < qsizetype(ws.profiles()->size()))
    kind = columnKindLabel((*ws.profiles())[size_t(column)].kind);
  QString about = QStringLiteral("Colonne « %1 » · %2").arg(field.column, kind);
  if (classTarget) about += QStringLiteral(" · chaque valeur devient une classe");
  layout_->addWidget(wrappedLabel(about));

  // This return leaves rows_ empty, so later in-place refreshes have nothing to update for a
  // classification target.
  if (classTarget) {
    auto* note = new Callout(
        CalloutKind::info,
        QStringLiteral(
            "En classification, la cible n’est pas transformée : chaque valeur distincte du jeu "
            "d’entraînement devient une classe, et le réseau reçoit un vecteur « one-hot » (1 pour la "
            "bonne classe, 0 ailleurs)."));
    layout_->addWidget(note);
    return;
  }

  const FittedField* fitted = fittedFieldOf(ws, index);
  // Step 0: the raw value.
  auto* raw = new QFrame;
  styleAs(raw, FigureStyle::plain);
  auto* rawLayout = new QHBoxLayout(raw);
  rawLayout->setContentsMargins(12, 8, 12, 8);
  rawLayout->setSpacing(10);
  rawLayout->addWidget(makeBadge(QStringLiteral("0"), BadgeStyle::muted));
  rawLayout->addWidget(makeLabel(QStringLiteral("Valeur brute lue dans le fichier"), LabelRole::muted), 1);
  layout_->addWidget(raw);
  // Positions count from 0 in the plan but from 1 on the badges, since 0 is taken by the raw
  // value: s = 0 shows as 1.
  for (int s = 0; s < int(field.steps.size()); ++s) {
    auto* row = new StepRow(workspace_, index, s, fitted);
    connect(row, &StepRow::openTransformRequested, this, &StepChain::openTransformRequested);
    layout_->addWidget(row);
    rows_ << row;
  }
  addAddRow(index, target);
}

void StepChain::addHeading(int index) {
  const FieldSpec& field = workspace_.encoding().fields[size_t(index)];
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* heading = makeLabel(fieldLabel(field), LabelRole::heading);
  heading->setObjectName(QStringLiteral("FieldHeading"));
  row->addWidget(heading, 1);
  if (field.role == FieldRole::input) {
    auto* second = makeButton(QStringLiteral("Second encodage"));
    second->setToolTip(QStringLiteral("Encoder cette colonne une seconde fois, autrement"));
    setButtonIcon(second, QStringLiteral("plus"));
    // The index is captured by value and stands for the plan this panel was built from; a new plan
    // revision makes refresh() replace the button along with its index.
    connect(second, &QPushButton::clicked, this,
            [this, index] { emit fieldAdded(addFieldEncoding(workspace_, index)); });
    row->addWidget(second);
  }
  auto* remove = makeButton(QStringLiteral("Retirer"), ButtonKind::ghost);
  setButtonIcon(remove, QStringLiteral("x"));
  connect(remove, &QPushButton::clicked, this, [this, index] { removePlanField(workspace_, index); });
  row->addWidget(remove);
  layout_->addLayout(row);
}

// The list of step types and "Ajouter l’étape"; a regression target takes only the steps
// that can be undone on the network's answers.
void StepChain::addAddRow(int index, bool target) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* list = new QComboBox;
  list->setObjectName(QStringLiteral("AddStepList"));
  list->setAccessibleName(QStringLiteral("Étape à ajouter"));
  // A plain QComboBox uses a QStandardItemModel, which allows single entries to be disabled: they
  // stay listed but cannot be picked.
  auto* model = qobject_cast<QStandardItemModel*>(list->model());
  for (const StepTypeInfo& info : stepCatalogue()) {
    list->addItem(info.label, stepTypeName(info.type));
    if (target && !info.invertible && model) model->item(list->count() - 1)->setEnabled(false);
  }
  // findData() gives -1 for a name that is not listed; max() turns that into the first entry.
  list->setCurrentIndex(std::max(0, list->findData(stepTypeName(addType_))));
  auto* add = makeButton(QStringLiteral("Ajouter l’étape"));
  setButtonIcon(add, QStringLiteral("plus"));
  const auto addable = [target](StepType type) { return !target || stepTypeInfo(type).invertible; };
  // addType_ outlives rebuilds and changes of field. A type picked for an input may be one that
  // cannot be undone, so when a regression target is shown next the button starts disabled until
  // another type is picked.
  add->setEnabled(addable(addType_));
  // activated comes only from the user's choice, so the setCurrentIndex() above does not pass
  // through here.
  connect(list, &QComboBox::activated, this, [this, list, add, addable](int i) {
    if (const auto type = parseStepType(list->itemData(i).toString())) addType_ = *type;
    add->setEnabled(addable(addType_));
  });
  connect(add, &QPushButton::clicked, this, [this, index] {
    const AddedStep added = addStep(workspace_, index, addType_);
    // A custom step opens its new transform in the editor.
    if (!added.transformId.isEmpty()) emit openTransformRequested(added.transformId);
  });
  row->addWidget(list, 1);
  row->addWidget(add);
  layout_->addLayout(row);
  if (target)
    layout_->addWidget(
        wrappedLabel(QStringLiteral("Cible de régression : seules les étapes réversibles sont permises.")));
}

}  // namespace kelvora
