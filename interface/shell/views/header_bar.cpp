/*
 * Builds the bar with the project's name, its save state, the save and export buttons, the level
 * of detail and the theme. Control runs in a loop: a user's action changes the workspace or the UI
 * state, or leaves as a request signal, and the change signals of those two call refresh, which
 * rewrites the controls from them. The only state read from the bar itself is whether it is
 * compact.
 */
#include "interface/shell/views/header_bar.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "interface/shell/views/project_name_field.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"

namespace kelvora {

HeaderBar::HeaderBar(Workspace& workspace, UiState& ui, QWidget* parent)
    : QWidget(parent), workspace_(workspace), ui_(ui) {
  setObjectName(QStringLiteral("HeaderBar"));
  setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(22, 12, 22, 12);
  row->setSpacing(10);

  name_ = new ProjectNameField(this);
  name_->setObjectName(QStringLiteral("ProjectName"));
  name_->setAccessibleName(QStringLiteral("Nom du projet"));
  // It takes most of the room the buttons leave, so that a long name shows more of itself in a
  // wider window.
  name_->setMinimumWidth(180);
  name_->setMaximumWidth(720);
  // textEdited is emitted for the user's typing and not for setText, so a name written by refresh
  // does not come back as an edit.
  connect(name_, &QLineEdit::textEdited, this,
          [this](const QString& text) { workspace_.setProjectName(text); });
  row->addWidget(name_, 3);

  // A badge from the start: its padding is part of its size before its first text arrives.
  badge_ = makeBadge(QString(), BadgeStyle::warn, this);
  badge_->setObjectName(QStringLiteral("SaveStateBadge"));
  // Hidden until refresh finds a state to show.
  badge_->setVisible(false);
  row->addWidget(badge_, 0, Qt::AlignVCenter);
  row->addStretch(1);

  save_ = makeButton(QStringLiteral("Enregistrer"), ButtonKind::primary, this);
  setButtonIcon(save_, QStringLiteral("save"));
  save_->setToolTip(QStringLiteral("Enregistrer (Ctrl+S)"));
  save_->setAccessibleName(QStringLiteral("Enregistrer"));
  // The bar only passes the request on; saving and exporting are left to whoever listens.
  connect(save_, &QPushButton::clicked, this, &HeaderBar::saveRequested);
  row->addWidget(save_);

  export_ = makeButton(QString(), ButtonKind::icon, this);
  setButtonIcon(export_, QStringLiteral("download"));
  export_->setToolTip(QStringLiteral("Exporter le projet dans un fichier .kelvora"));
  // The button has no text, so assistive tools need this name to announce it.
  export_->setAccessibleName(QStringLiteral("Exporter le projet dans un fichier .kelvora"));
  connect(export_, &QPushButton::clicked, this, &HeaderBar::exportRequested);
  row->addWidget(export_);
  row->addSpacing(6);

  auto* segmented = new QWidget(this);
  segmented->setObjectName(QStringLiteral("Segmented"));
  segmented->setAttribute(Qt::WA_StyledBackground);
  segmented->setAccessibleName(QStringLiteral("Niveau de détail"));
  auto* segRow = new QHBoxLayout(segmented);
  segRow->setContentsMargins(3, 3, 3, 3);
  segRow->setSpacing(2);
  discovery_ = makeButton(QStringLiteral("Découverte"), ButtonKind::segment, segmented);
  discovery_->setToolTip(QStringLiteral("Explications d’abord, formules à la demande"));
  detailed_ = makeButton(QStringLiteral("Détaillé"), ButtonKind::segment, segmented);
  detailed_->setToolTip(QStringLiteral("Formules et valeurs détaillées affichées d’emblée"));
  for (QPushButton* b : {discovery_, detailed_}) {
    b->setCheckable(true);
    segRow->addWidget(b);
  }
  auto* group = new QButtonGroup(segmented);
  // Exactly one of the two stays checked: clicking the checked one again does not uncheck it.
  group->setExclusive(true);
  group->addButton(discovery_);
  group->addButton(detailed_);
  // clicked is used because setChecked does not emit it, so refresh can set both buttons without
  // changing the level again.
  connect(discovery_, &QPushButton::clicked, this, [this] { ui_.setExpert(false); });
  connect(detailed_, &QPushButton::clicked, this, [this] { ui_.setExpert(true); });
  row->addWidget(segmented);

  theme_ = makeButton(QString(), ButtonKind::icon, this);
  // The theme is read at the moment of the click, so a change made elsewhere since then is taken
  // into account.
  connect(theme_, &QPushButton::clicked, this, [this] { ui_.setTheme(otherTheme(ui_.theme())); });
  row->addWidget(theme_);

  // Connected last, since refresh uses every control created above.
  connect(&workspace_, &Workspace::changed, this, &HeaderBar::refresh);
  connect(&ui_, &UiState::expertChanged, this, &HeaderBar::refresh);
  connect(&ui_, &UiState::themeChanged, this, &HeaderBar::refresh);
  // The first fill, as no change signal has reached the bar yet.
  refresh();
}

void HeaderBar::setCompact(bool compact) {
  compact_ = compact;
  // The compact form only drops the save button's text; its icon, tooltip and accessible name
  // still tell what it does.
  refresh();
}

void HeaderBar::refresh() {
  // While the user types, the workspace holds the same text and the field is left alone. Writing
  // it again would send the cursor to the end and clear the undo history.
  if (name_->text() != workspace_.project().name) {
    name_->setText(workspace_.project().name);
    // A name set from outside shows its beginning.
    if (!name_->hasFocus()) name_->setCursorPosition(0);
  }
  const bool hasData = workspace_.hasDataset();
  // Tested before the id: a project that has one but also has unsaved changes to its data must
  // read "non enregistré". When neither condition holds, the badge is hidden.
  if (workspace_.project().dirty && hasData) {
    badge_->setText(QStringLiteral("non enregistré"));
    badge_->setToolTip(QStringLiteral("Modifications non enregistrées"));
    restyle(badge_, BadgeStyle::warn);
    badge_->setVisible(true);
  } else if (workspace_.project().id) {
    badge_->setText(QStringLiteral("enregistré"));
    badge_->setToolTip(QString());
    restyle(badge_, BadgeStyle::ok);
    badge_->setVisible(true);
  } else {
    badge_->setVisible(false);
  }
  save_->setEnabled(hasData);
  export_->setEnabled(hasData);
  save_->setText(compact_ ? QString() : QStringLiteral("Enregistrer"));
  // Qt refuses to uncheck the checked button of an exclusive group. Going to the detailed level,
  // this call therefore changes nothing, and checking the other button on the next line unchecks
  // this one.
  discovery_->setChecked(!ui_.expert());
  detailed_->setChecked(ui_.expert());
  const bool dark = ui_.theme() == Theme::sombre;
  // Icon and tooltip show the theme a click leads to, not the current one: under the dark theme, a
  // sun and "Thème clair".
  setButtonIcon(theme_, dark ? QStringLiteral("sun") : QStringLiteral("moon"));
  theme_->setToolTip(dark ? QStringLiteral("Thème clair") : QStringLiteral("Thème sombre"));
  // Follows the tooltip just set, so the spoken name changes with the theme too.
  theme_->setAccessibleName(theme_->toolTip());
}

}  // namespace kelvora
