/*
 * Draws one checkable button per field of the plan that is not ignored, and reports a click with
 * the field's index in the plan. A refresh first flattens what the buttons would say into a list
 * of strings: if it equals the last one, only the checks move, otherwise all buttons are rebuilt.
 * A click toggles the button by itself, so the owner must answer the signal with a refresh that
 * sets the checks from the real selection.
 */
#include "interface/encoding/views/field_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "interface/encoding/views/encoding_view_parts.h"
#include "interface/encoding/views/encoding_view_rules.h"
#include "interface/shell/core/text.h"
#include "interface/shell/widgets/layout_button.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/workspace.h"

namespace kelvora {

namespace {

QString roleBadgeText(FieldRole role) {
  return role == FieldRole::target ? QStringLiteral("cible") : QStringLiteral("entrée");
}

// The button of one used field: its label, its role and its chain.
QPushButton* fieldButton(const FieldSpec& field, bool checked) {
  auto* button = new LayoutButton;
  button->setObjectName(QStringLiteral("ColumnButton"));
  button->setCheckable(true);
  button->setChecked(checked);
  button->setCursor(Qt::PointingHandCursor);
  // The visible text sits in child labels, so the button has no text of its own to offer a screen
  // reader.
  button->setAccessibleName(fieldLabel(field));
  auto* inner = new QVBoxLayout(button);
  inner->setContentsMargins(10, 6, 10, 6);
  inner->setSpacing(2);
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  auto* name = new QLabel(shownText(fieldLabel(field)));  // a column name may be megabytes long
  styleAs(name, LabelRole::strong);
  name->setWordWrap(true);
  top->addWidget(name, 1);
  const bool target = field.role == FieldRole::target;
  top->addWidget(makeBadge(roleBadgeText(field.role), target ? BadgeStyle::accent : BadgeStyle::muted));
  inner->addLayout(top);
  // The whole chain, wrapped in a narrow column: every step shows, custom ones included.
  auto* chain = makeLabel(chainText(field), LabelRole::faint);
  chain->setObjectName(QStringLiteral("FieldChain"));
  chain->setWordWrap(true);
  inner->addWidget(chain);
  button->sealFace();
  return button;
}

}  // namespace

FieldList::FieldList(const Workspace& workspace, QWidget* parent) : QFrame(parent), workspace_(workspace) {
  setObjectName(QStringLiteral("FieldList"));
  styleAs(this, StyleFlag::card);
  setMinimumWidth(260);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 18);
  layout->setSpacing(10);
  layout->addWidget(makeLabel(QStringLiteral("Colonnes utilisées"), LabelRole::heading));
  fields_ = new QVBoxLayout;
  fields_->setSpacing(4);
  layout->addLayout(fields_);
  layout->addStretch(1);
}

void FieldList::refresh(std::optional<int> selected) {
  const EncodingSpec& plan = workspace_.encoding();
  QStringList shown;
  for (int i = 0; i < int(plan.fields.size()); ++i) {
    const FieldSpec& field = plan.fields[size_t(i)];
    // The index is part of the comparison because each click handler keeps one: a field that moves
    // from 1 to 2 with the same texts still forces a rebuild.
    if (field.role != FieldRole::ignore)
      shown << QString::number(i) << fieldLabel(field) << roleBadgeText(field.role) << chainText(field);
  }
  // Before the first call shown_ holds nothing, which differs from an empty list, so a plan
  // without used fields still gets its message.
  if (shown_ && *shown_ == shown) {
    for (auto& [index, button] : buttons_) button->setChecked(selected && *selected == index);
    return;
  }
  shown_ = shown;
  buttons_.clear();
  clearLayout(fields_);
  bool any = false;
  for (int i = 0; i < int(plan.fields.size()); ++i) {
    const FieldSpec& field = plan.fields[size_t(i)];
    if (field.role == FieldRole::ignore) continue;
    any = true;
    QPushButton* button = fieldButton(field, selected && *selected == i);
    // The index counts ignored fields too: when field 0 is ignored, the first button emits 1.
    connect(button, &QPushButton::clicked, this, [this, i] { emit fieldChosen(i); });
    fields_->addWidget(button);
    buttons_.emplace_back(i, button);
  }
  if (!any)
    fields_->addWidget(
        wrappedLabel(QStringLiteral("Aucune colonne en entrée : choisissez-les dans l’écran Données.")));
}

}  // namespace kelvora
