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
    // Leaves the switch for the shared return below, so a value outside the three cases would read
    // the same.
    case FieldRole::ignore: break;
  }
  return QStringLiteral("Ignorée");
}

// The roles a column can take for that task: an autoencoder has no target.
QList<FieldRole> rolesFor(Task task) {
  // The order here is the order of the entries in the role list, and makeRow() maps a chosen index
  // back to a role through it.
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
  rowsLayout_ = new QVBoxLayout(rows);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(4);
  layout->addWidget(rows);
  layout->addStretch(1);
}

void ColumnList::refresh() {
  const quint64 data = workspace_.revision(WorkspaceChange::Dataset);
  const quint64 plan = workspace_.revision(WorkspaceChange::Encoding);
  // Both drawn revisions start at ~0, so the first call draws for any other revision.
  if (data == drawnData_ && plan == drawnPlan_) return;
  drawnData_ = data;
  drawnPlan_ = plan;
  draw();
}

void ColumnList::setSelectedColumn(int column) {
  selectedColumn_ = column;
  for (int c = 0; c < rows_.size(); ++c) rows_[c].select->setChecked(c == column);
}

void ColumnList::draw() {
  const qsizetype count = workspace_.profiles() ? qsizetype(workspace_.profiles()->size()) : 0;
  // The rows beyond the new table's columns go. A row's role list, whose choice redraws the
  // list, may still be inside its signal: its row then waits its turn. Otherwise the rows are
  // deleted where they stand, which costs a fraction of taking them out of the window first.
  while (rows_.size() > count) {
    QWidget* gone = rows_.takeLast().widget;
    if (insideRowSignal_) {
      gone->hide();
      gone->deleteLater();
    } else {
      delete gone;
    }
  }
  // New rows are made while the list is hidden: each row added to a shown list would show
  // itself later on its own and lay the whole page out again, one row after the other. Shown
  // again, the list is laid out once. Rows already made are only filled anew.
  const bool making = rows_.size() < count && isVisible();
  if (making) hide();
  while (rows_.size() < count) {
    rows_ << makeRow(int(rows_.size()));
    rowsLayout_->addWidget(rows_.back().widget);
  }
  for (qsizetype c = 0; c < count; ++c)
    showRow(rows_[c], (*workspace_.profiles())[size_t(c)], workspace_.encoding().task);
  if (making) show();
}

ColumnList::Row ColumnList::makeRow(int column) {
  Row row;
  row.widget = new QWidget;
  auto* rowLayout = new QHBoxLayout(row.widget);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(6);

  row.select = new LayoutButton;
  row.select->setObjectName(QStringLiteral("ColumnButton"));
  row.select->setCheckable(true);
  row.select->setMinimumHeight(36);
  row.face = new QHBoxLayout(row.select);
  row.face->setContentsMargins(10, 5, 10, 5);
  row.face->setSpacing(6);
  // A long name is shortened (whole in its tooltip), never the badges beside it.
  row.name = new ElidedLabel;
  row.name->setObjectName(QStringLiteral("ColumnName"));
  row.face->addWidget(row.name, 1);
  row.kind = makeBadge(QString(), BadgeStyle::muted);
  row.face->addWidget(row.kind);
  row.select->sealFace();
  connect(row.select, &QPushButton::clicked, this, [this, column] { emit columnClicked(column); });
  rowLayout->addWidget(row.select, 1);

  row.roles = new QComboBox;
  row.roles->setObjectName(QStringLiteral("RoleList"));
  connect(row.roles, &QComboBox::activated, this, [this, column, roles = row.roles](int index) {
    const std::optional<FieldRole> role = parseFieldRole(roles->itemData(index).toString());
    if (!role) return;
    const bool outer = insideRowSignal_;
    insideRowSignal_ = true;
    setColumnRole(workspace_, column, *role);
    insideRowSignal_ = outer;
  });
  rowLayout->addWidget(row.roles);
  row.widget->setMinimumHeight(38);
  return row;
}

namespace {

// Puts the badge in its place on the button's face when wanted, with that text; takes it
// away when not.
void placeBadge(QLabel*& badge, bool wanted, QHBoxLayout* face, int position, const QString& name,
                BadgeStyle style, const QString& text, const QString& tip) {
  if (!wanted) {
    delete badge;
    badge = nullptr;
    return;
  }
  if (!badge) {
    badge = makeBadge(text, style);
    badge->setObjectName(name);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    face->insertWidget(position, badge);
  } else if (badge->text() != text) {
    badge->setText(text);
  }
  badge->setToolTip(tip);
}

}  // namespace

void ColumnList::showRow(Row& row, const ColumnProfile& profile, Task task) {
  const int column = int(profile.index);
  row.select->setChecked(column == selectedColumn_);
  row.select->setAccessibleName(shownText(profile.name));
  row.name->setFullText(profile.name.isEmpty() ? QStringLiteral("(sans nom)") : profile.name);
  const QString kind = columnKindLabel(profile.kind);
  if (row.kind->text() != kind) row.kind->setText(kind);
  const QString missing = formatCount(double(profile.missing));
  placeBadge(row.missing, profile.missing > 0, row.face, 2, QStringLiteral("MissingBadge"), BadgeStyle::warn,
             missing + QStringLiteral(" ∅"), missing + QStringLiteral(" valeur(s) manquante(s)"));
  placeBadge(row.invalid, profile.invalid + profile.nonFinite > 0, row.face, row.missing ? 3 : 2,
             QStringLiteral("InvalidBadge"), BadgeStyle::bad,
             formatCount(double(profile.invalid + profile.nonFinite)) + QStringLiteral(" !"),
             QStringLiteral("Valeurs invalides ou non finies"));

  QComboBox* roles = row.roles;
  roles->setAccessibleName(QStringLiteral("Rôle de %1").arg(shownText(profile.name)));
  const QList<FieldRole> values = rolesFor(task);
  bool same = roles->count() == values.size();
  for (int i = 0; same && i < values.size(); ++i)
    same = roles->itemData(i).toString() == fieldRoleName(values[i]);
  const QSignalBlocker block(roles);
  if (!same) {
    roles->clear();
    for (FieldRole v : values) roles->addItem(roleLabel(v), fieldRoleName(v));
  }
  const FieldRole role = columnRole(workspace_, column);
  roles->setCurrentIndex(std::max(0, int(values.indexOf(role))));
  roles->setProperty("roleValue", fieldRoleName(role));
}

}  // namespace kelvora
