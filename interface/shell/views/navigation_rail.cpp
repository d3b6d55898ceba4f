/*
 * Builds the column of navigation buttons and keeps it in step with the workspace and the UI
 * state. The widgets are created once, in the order of the view catalogue; later changes only
 * restyle, relabel, show or hide them. A click does not touch the rail's look: it sets the view or
 * the guide in the UI state, whose signals lead back to refresh(). That method works everything
 * out again from the workspace, the UI state and compact_, and ends with refreshColors(), which
 * reads the current mark that refresh() has just set on the buttons.
 */
#include "interface/shell/views/navigation_rail.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "interface/shell/widgets/icons.h"
#include "interface/shell/widgets/theme.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"
#include "interface/shell/workspace/workspace_derived.h"

namespace kelvora {

namespace {

// The engine status as the "Entraînement" item shows it; only a running training stands out.
struct StatusBadge {
  QString text;
  BadgeStyle style;
};

// `idle` leaves the switch for the last return, so "prêt" also covers a value outside the listed
// ones.
StatusBadge engineStatusBadge(EngineStatus status) {
  switch (status) {
    case EngineStatus::running:
      return {QStringLiteral("en cours"), BadgeStyle::accent};
    case EngineStatus::paused:
      return {QStringLiteral("en pause"), BadgeStyle::muted};
    case EngineStatus::done:
      return {QStringLiteral("terminé"), BadgeStyle::muted};
    case EngineStatus::error:
      return {QStringLiteral("erreur"), BadgeStyle::muted};
    case EngineStatus::idle:
      break;
  }
  return {QStringLiteral("prêt"), BadgeStyle::muted};
}

}  // namespace

// refresh() at the end gives the widgets their first real state; until then the number, check and
// badge of an item are just placeholders.
NavigationRail::NavigationRail(const Workspace& workspace, UiState& ui, QWidget* parent)
    : QWidget(parent), workspace_(workspace), ui_(ui) {
  setObjectName(QStringLiteral("Rail"));
  setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 14, 12, 12);
  layout->setSpacing(2);

  // Brand: logo, name and tagline; it leads home.
  brand_ = new QPushButton(this);
  brand_->setObjectName(QStringLiteral("BrandButton"));
  brand_->setCursor(Qt::PointingHandCursor);
  brand_->setAccessibleName(QStringLiteral("Kelvora, accueil"));
  // A QPushButton takes its size hint from its own text and icon, not from a layout put inside it,
  // so the height for the logo and two lines of text has to be asked for.
  brand_->setMinimumHeight(64);
  auto* brandLayout = new QHBoxLayout(brand_);
  brandLayout->setContentsMargins(6, 6, 6, 6);
  brandLayout->setSpacing(10);
  brandLogo_ = new QLabel(brand_);
  brandLogo_->setFixedSize(34, 34);
  brandLogo_->setPixmap(logoPixmap(34, devicePixelRatioF()));
  brandLayout->addWidget(brandLogo_);
  brandText_ = new QWidget(brand_);
  auto* textLayout = new QVBoxLayout(brandText_);
  textLayout->setContentsMargins(0, 0, 0, 0);
  textLayout->setSpacing(0);
  auto* name = new QLabel(QStringLiteral("Kelvora"), brandText_);
  name->setObjectName(QStringLiteral("BrandName"));
  auto* tagline = new QLabel(QStringLiteral("laboratoire de réseaux de neurones"), brandText_);
  tagline->setObjectName(QStringLiteral("BrandTagline"));
  tagline->setWordWrap(true);
  textLayout->addWidget(name);
  textLayout->addWidget(tagline);
  brandLayout->addWidget(brandText_, 1);
  // The labels lie over the button and would take the mouse from it; made transparent, they let
  // hover and clicks through.
  for (QWidget* w : {static_cast<QWidget*>(brandLogo_), brandText_, static_cast<QWidget*>(name),
                     static_cast<QWidget*>(tagline)})
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(brand_, &QPushButton::clicked, this, [this] { ui_.setView(ViewId::accueil); });
  layout->addWidget(brand_);
  layout->addSpacing(10);

  const auto& views = viewCatalogue();
  for (const ViewInfo& v : views) {
    const ViewId id = v.id;
    // Section titles hang on the item that follows them: each is added just before its view,
    // wherever the catalogue puts that view.
    if (id == ViewId::donnees) makeSection(QStringLiteral("Expérience"), layout);
    if (id == ViewId::experiences) {
      layout->addSpacing(6);
      makeSection(QStringLiteral("Comparer et comprendre"), layout);
    }
    // The map serves to find items by id; their order on screen comes from the layout, thus from
    // the catalogue.
    items_.insert(id, makeItem(id, v.label, QString::fromLatin1(v.icon), layout));
  }
  layout->addStretch(1);

  resumeGuide_ = makeButton(QStringLiteral("Reprendre le guide"), ButtonKind::ghost, this);
  resumeGuide_->setObjectName(QStringLiteral("ResumeGuide"));
  setButtonIcon(resumeGuide_, QStringLiteral("compass"));
  resumeGuide_->setToolTip(QStringLiteral("Reprendre le guide"));
  resumeGuide_->setAccessibleName(QStringLiteral("Reprendre le guide"));
  resumeGuide_->setVisible(false);
  connect(resumeGuide_, &QPushButton::clicked, this, [this] {
    ui_.setGuideOpen(true);
    emit guideResumeRequested();
  });
  layout->addWidget(resumeGuide_);

  dataFolder_ = new QLabel(this);
  dataFolder_->setObjectName(QStringLiteral("DataFolderLine"));
  dataFolder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  dataFolder_->setWordWrap(false);
  dataFolder_->setMinimumWidth(0);
  // With its size hint ignored, a long path cannot ask for more width than the rail has.
  dataFolder_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  layout->addWidget(dataFolder_);

  connect(&ui_, &UiState::viewChanged, this, &NavigationRail::refresh);
  connect(&ui_, &UiState::dataDirChanged, this, &NavigationRail::refresh);
  connect(&ui_, &UiState::guideChanged, this, &NavigationRail::refresh);
  // The signal says what changed, but the slot takes no argument: each change of the workspace
  // refreshes the whole rail. This is why refresh() has to stay cheap and harmless when repeated.
  connect(&workspace_, &Workspace::changed, this, &NavigationRail::refresh);
  refresh();
}

// Shows the title in capitals but keeps its normal spelling as the accessible name. The label is
// also kept in sections_, which refresh() uses to hide the titles in the compact rail.
QLabel* NavigationRail::makeSection(const QString& title, QVBoxLayout* into) {
  auto* label = new QLabel(title.toUpper(), this);
  label->setObjectName(QStringLiteral("RailSection"));
  label->setAccessibleName(title);
  sections_ << label;
  into->addWidget(label);
  return label;
}

// Builds one button with its parts laid out inside it. The returned struct only points to them:
// they belong to the button, and the button to the rail. Parts that a view does not have stay
// null, which refresh() tests for.
NavigationRail::Item NavigationRail::makeItem(ViewId viewId, const QString& label, const QString& icon,
                                              QVBoxLayout* into) {
  Item item;
  item.button = new QPushButton(this);
  item.button->setObjectName(QStringLiteral("NavItem"));
  item.button->setCursor(Qt::PointingHandCursor);
  item.button->setAccessibleName(label);
  item.button->setToolTip(label);
  item.button->setMinimumHeight(38);
  auto* row = new QHBoxLayout(item.button);
  row->setContentsMargins(10, 0, 10, 0);
  row->setSpacing(11);
  item.icon = new IconLabel(icon, 18, item.button);
  row->addWidget(item.icon);
  item.label = new QLabel(label, item.button);
  item.label->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The engine status goes under the stage's name: beside it and its number, the rail is too
  // narrow for "en pause".
  QVBoxLayout* labelColumn = nullptr;
  if (viewId == ViewId::entrainement) {
    labelColumn = new QVBoxLayout;
    labelColumn->setContentsMargins(0, 4, 0, 4);
    labelColumn->setSpacing(2);
    labelColumn->addWidget(item.label);
    row->addLayout(labelColumn, 1);
  } else {
    row->addWidget(item.label, 1);
  }
  // Number and check mark are created together and share the end of the row; refresh() shows one
  // or the other, so a test on `number` stands for both.
  if (isStageView(viewId)) {
    item.number = new QLabel(QString::number(stageNumber(viewId)), item.button);
    item.number->setObjectName(QStringLiteral("NavNumber"));
    item.number->setAlignment(Qt::AlignCenter);
    item.number->setFixedSize(20, 20);
    item.number->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(item.number);
    item.check = new IconLabel(QStringLiteral("check"), 16, item.button);
    item.check->setVisible(false);
    row->addWidget(item.check);
  }
  if (viewId == ViewId::entrainement || viewId == ViewId::experiences) {
    item.badge = new QLabel(item.button);
    item.badge->setObjectName(viewId == ViewId::entrainement ? QStringLiteral("EngineStatusBadge")
                                                             : QStringLiteral("RunCountBadge"));
    styleAs(item.badge, BadgeStyle::muted);
    item.badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    item.badge->setVisible(false);
    // labelColumn exists for "entrainement" alone; the run count of "experiences" goes at the end
    // of the row instead.
    if (labelColumn)
      labelColumn->addWidget(item.badge, 0, Qt::AlignLeft);
    else
      row->addWidget(item.badge);
  }
  connect(item.button, &QPushButton::clicked, this, [this, viewId] { ui_.setView(viewId); });
  into->addWidget(item.button);
  return item;
}

// Null for a view that has no item.
QPushButton* NavigationRail::itemFor(ViewId viewId) const {
  auto it = items_.find(viewId);
  return it == items_.end() ? nullptr : it->button;
}

void NavigationRail::setCompact(bool compact) {
  // The window calls this at every resize; the early return spares a full refresh when the mode is
  // the same.
  if (compact == compact_) return;
  compact_ = compact;
  refresh();
}

// Can be called at any time and as often as needed: it keeps no memory of the previous state, and
// hidden parts are shown again when their condition returns.
void NavigationRail::refresh() {
  setFixedWidth(compact_ ? 64 : 236);
  // The compact rail keeps 64 - 8 - 8 = 48 pixels for its buttons, whose own side margins drop to
  // 0 below so that the icon can sit in the middle.
  layout()->setContentsMargins(compact_ ? 8 : 12, 14, compact_ ? 8 : 12, 12);
  brandText_->setVisible(!compact_);
  for (QLabel* s : sections_) s->setVisible(!compact_);
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    const ViewId id = it.key();
    Item& item = it.value();
    const bool current = ui_.view() == id;
    // Must come before refreshColors(), which finds the current item by this flag and not by
    // asking the UI state.
    restyle(item.button, StyleFlag::current, current);
    item.button->setAccessibleDescription(current ? QStringLiteral("page actuelle") : QString());
    item.label->setVisible(!compact_);
    item.button->layout()->setContentsMargins(compact_ ? 0 : 10, 0, compact_ ? 0 : 10, 0);
    // Setting an alignment lays the window out again even when it is the same: the rail is
    // refreshed at every change of the workspace, snapshots of a training included.
    QLayout* row = item.button->layout();
    const Qt::Alignment alignment = compact_ ? Qt::AlignHCenter : Qt::Alignment();
    // makeItem() puts the icon in this row for every item, so indexOf() finds it.
    if (row->itemAt(row->indexOf(item.icon))->alignment() != alignment)
      row->setAlignment(item.icon, alignment);
    if (item.number) {
      // In the wide rail a finished stage shows its check mark in place of its number; the compact
      // rail shows neither.
      const bool done = stageDone(workspace_, id);
      item.number->setVisible(!compact_ && !done);
      item.check->setVisible(!compact_ && done);
      restyle(item.number, StyleFlag::current, current);
    }
    if (item.badge) {
      // The engine status beside "Entraînement" once the engine has shown one; the number of
      // runs beside "Expériences" once there is a run.
      bool shown = false;
      // Without a snapshot the badge stays hidden, so "prêt" appears only when a snapshot reports
      // that status.
      if (id == ViewId::entrainement && workspace_.currentSnapshot()) {
        const StatusBadge badge = engineStatusBadge(workspace_.currentSnapshot()->status);
        item.badge->setText(badge.text);
        restyle(item.badge, badge.style);
        shown = true;
      } else if (id == ViewId::experiences && !workspace_.runs().empty()) {
        item.badge->setText(QString::number(workspace_.runs().size()));
        shown = true;
      }
      item.badge->setVisible(shown && !compact_);
      // The badge sits under the label, so the button needs 56 pixels for two lines. It goes back
      // to 38 when the badge is hidden, in the compact rail too; the button would not grow by
      // itself, as its hint ignores the inner layout.
      if (id == ViewId::entrainement) item.button->setMinimumHeight(shown && !compact_ ? 56 : 38);
    }
  }
  // While the project follows a guide whose panel was closed.
  resumeGuide_->setVisible(currentGuide(workspace_) != nullptr && !ui_.guideOpen());
  // Without text the icon remains, and the tooltip and accessible name set in the constructor
  // still name the button.
  resumeGuide_->setText(compact_ ? QString() : QStringLiteral("Reprendre le guide"));
  const QString line = ui_.backendKind() == QLatin1String("navigateur")
                           ? QStringLiteral("Mode navigateur de développement")
                           : QStringLiteral("Données : ") + ui_.dataDir();
  // Long paths are shortened in the middle; the whole path stays in the tooltip.
  dataFolder_->setText(dataFolder_->fontMetrics().elidedText(line, Qt::ElideMiddle, 236 - 24 - 24));
  // The accessible name takes the full line, so the shortening affects the drawn text alone.
  dataFolder_->setAccessibleName(line);
  dataFolder_->setToolTip(ui_.dataDir());
  dataFolder_->setVisible(!compact_);
  refreshColors();
}

// Icon colours are set by hand from the theme, so they have to be set again both when the current
// item moves and when the theme changes.
void NavigationRail::refreshColors() {
  for (Item& item : items_) {
    const bool current = hasStyle(item.button, StyleFlag::current);
    item.icon->setColor(themeColor(current ? Token::Accent2 : Token::Muted));
    // Views that are not stages have no check mark.
    if (item.check) item.check->setColor(themeColor(Token::Ok));
  }
}

void NavigationRail::changeEvent(QEvent* event) {
  // An event that arrives before the items are made finds an empty map and changes nothing.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) refreshColors();
  QWidget::changeEvent(event);
}

}  // namespace kelvora
