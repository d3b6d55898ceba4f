#include "interface/data/views/column_list.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "interface/data/column_profile.h"
#include "interface/shell/core/format.h"
#include "interface/shell/core/text.h"
#include "interface/shell/widgets/elided_label.h"
#include "interface/shell/widgets/layout_button.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/data_actions.h"
#include "interface/shell/workspace/workspace.h"

namespace kelvora {

namespace {

QString roleLabel(FieldRole role) {
  switch (role) {
    case FieldRole::input: return QStringLiteral("Entrée");
    case FieldRole::target: return QStringLiteral("Cible");
    case FieldRole::ignore: break;
  }
  return QStringLiteral("Ignorée");
}

// The roles a column can take for that task: an autoencoder has no target.
QList<FieldRole> rolesFor(Task task) {
  QList<FieldRole> roles{FieldRole::input};
  if (task != Task::autoencoder) roles << FieldRole::target;
  roles << FieldRole::ignore;
  return roles;
}

}  // namespace

ColumnList::ColumnList(Workspace& workspace, QWidget* parent) : QFrame(parent), workspace_(workspace) {
  setObjectName(QStringLiteral("ColumnList"));
  QVBoxLayout* layout = shapeAsCard(this);
  layout->addWidget(makeLabel(QStringLiteral("Colonnes"), LabelRole::heading));
  auto* note = makeLabel(
      QStringLiteral("Le type est deviné à partir des valeurs : c’est une proposition, l’encodage décide."),
      LabelRole::muted);
  note->setWordWrap(true);
  layout->addWidget(note);
  auto* rows = new QWidget;
  rows_ = new QVBoxLayout(rows);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(4);
  layout->addWidget(rows);
  layout->addStretch(1);
}

void ColumnList::refresh() {
  const quint64 data = workspace_.revision(WorkspaceChange::Dataset);
  const quint64 plan = workspace_.revision(WorkspaceChange::Encoding);
  if (data == drawnData_ && plan == drawnPlan_) return;
  drawnData_ = data;
  drawnPlan_ = plan;
  draw();
}

void ColumnList::setSelectedColumn(int column) {
  selectedColumn_ = column;
  for (int c = 0; c < columnButtons_.size(); ++c) columnButtons_[c]->setChecked(c == column);
}

void ColumnList::draw() {
  // Made while the list is hidden: each row added to a shown list would show itself later on
  // its own and lay the whole page out again, one row after the other, just as a new table
  // arrives. Shown again, the list is laid out once.
  const bool shown = isVisible();
  if (shown) hide();
  // A row's role list, whose choice redraws the list, is still inside its signal: its row
  // waits its turn. Otherwise the rows are deleted where they stand, which costs a fraction
  // of taking them out of the window first.
  if (insideRowSignal_)
    clearLayout(rows_);
  else
    deleteLayoutItems(rows_);
  columnButtons_.clear();
  if (workspace_.profiles)
    for (const ColumnProfile& profile : *workspace_.profiles)
      rows_->addWidget(makeRow(profile, workspace_.encoding.task));
  if (shown) show();
}

QWidget* ColumnList::makeRow(const ColumnProfile& profile, Task task) {
  const int column = int(profile.index);
  auto* row = new QWidget;
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(6);

  auto* select = new LayoutButton;
  select->setObjectName(QStringLiteral("ColumnButton"));
  select->setCheckable(true);
  select->setChecked(column == selectedColumn_);
  select->setAccessibleName(shownText(profile.name));
  select->setMinimumHeight(36);
  auto* inner = new QHBoxLayout(select);
  inner->setContentsMargins(10, 5, 10, 5);
  inner->setSpacing(6);
  // A long name is shortened (whole in its tooltip), never the badges beside it.
  auto* name = new ElidedLabel(profile.name.isEmpty() ? QStringLiteral("(sans nom)") : profile.name);
  name->setObjectName(QStringLiteral("ColumnName"));
  inner->addWidget(name, 1);
  inner->addWidget(makeBadge(columnKindLabel(profile.kind), BadgeStyle::muted));
  if (profile.missing > 0) {
    auto* missing = makeBadge(formatCount(double(profile.missing)) + QStringLiteral(" ∅"), BadgeStyle::warn);
    missing->setObjectName(QStringLiteral("MissingBadge"));
    missing->setToolTip(formatCount(double(profile.missing)) + QStringLiteral(" valeur(s) manquante(s)"));
    inner->addWidget(missing);
  }
  if (profile.invalid + profile.nonFinite > 0) {
    auto* invalid = makeBadge(formatCount(double(profile.invalid + profile.nonFinite)) + QStringLiteral(" !"),
                              BadgeStyle::bad);
    invalid->setObjectName(QStringLiteral("InvalidBadge"));
    invalid->setToolTip(QStringLiteral("Valeurs invalides ou non finies"));
    inner->addWidget(invalid);
  }
  select->sealFace();
  connect(select, &QPushButton::clicked, this, [this, column] { emit columnClicked(column); });
  rowLayout->addWidget(select, 1);
  columnButtons_ << select;

  auto* roles = new QComboBox;
  roles->setAccessibleName(QStringLiteral("Rôle de %1").arg(shownText(profile.name)));
  roles->setObjectName(QStringLiteral("RoleList"));
  const QList<FieldRole> values = rolesFor(task);
  for (FieldRole v : values) roles->addItem(roleLabel(v), fieldRoleName(v));
  const FieldRole role = columnRole(workspace_, column);
  roles->setCurrentIndex(std::max(0, int(values.indexOf(role))));
  roles->setProperty("roleValue", fieldRoleName(role));
  connect(roles, &QComboBox::activated, this, [this, column, values](int index) {
    if (index < 0 || index >= values.size()) return;
    const bool outer = insideRowSignal_;
    insideRowSignal_ = true;
    setColumnRole(workspace_, column, values[index]);
    insideRowSignal_ = outer;
  });
  rowLayout->addWidget(roles);
  row->setMinimumHeight(38);
  return row;
}

}  // namespace kelvora
