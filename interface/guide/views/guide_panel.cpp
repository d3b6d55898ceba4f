/*
 * Shows the guided path of the current example: its goal, its data source, the list of steps, and
 * a card for the step in progress. The constructor creates the fixed widgets empty, and refresh()
 * fills them from the workspace and the UI state. Refreshing has two levels: the texts and step
 * buttons of a guide are rebuilt only when the guide changes, while the current step is redrawn
 * each time. The buttons do not touch the display directly; they ask for a new step or view, and
 * the resulting signals lead back to refresh().
 */
#include "interface/guide/views/guide_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "interface/guide/example_catalogue.h"
#include "interface/guide/french_typography.h"
#include "interface/guide/guide_paths.h"
#include "interface/guide/views/collapsible_section.h"
#include "interface/shell/widgets/fonts.h"
#include "interface/shell/widgets/icons.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/soft_shadow.h"
#include "interface/shell/widgets/theme.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/guide_navigation.h"
#include "interface/shell/workspace/workspace.h"
#include "interface/shell/workspace/workspace_derived.h"

namespace kelvora {

namespace {

QLabel* wrapped(const QString& text, LabelRole role, QWidget* parent) {
  QLabel* label = makeLabel(text, role, parent);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

// The order of construction matters: the build functions create the widgets that refresh() writes
// into, and buildHeader() creates the compass icon coloured further down. The signals are
// connected only once everything exists.
GuidePanel::GuidePanel(const Workspace& workspace, UiState& ui, QWidget* parent)
    : QFrame(parent), workspace_(workspace), ui_(ui) {
  setObjectName(QStringLiteral("GuidePanel"));
  setAttribute(Qt::WA_StyledBackground);
  setAccessibleName(QStringLiteral("Parcours guidé"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll);
  // Created without a parent because setWidget() hands it over to the scroll area, which then owns
  // it.
  auto* inner = new QWidget;
  inner->setObjectName(QStringLiteral("GuideInner"));
  scroll->setWidget(inner);
  auto* layout = new QVBoxLayout(inner);
  layout->setContentsMargins(18, 16, 18, 16);
  layout->setSpacing(12);

  buildHeader(inner, layout);     // 1. badge and close button; 2. title and goal
  buildSource(inner, layout);     // 3. the data's source, for a public dataset
  // Left empty here: rebuildGuide() fills it, as the number of steps depends on the example.
  stepList_ = new QVBoxLayout;    // 4. the numbered steps
  stepList_->setSpacing(2);
  layout->addLayout(stepList_);
  buildStepCard(inner, layout);   // 5. the current step's card
  buildNavigation(inner, layout); // 6. back to the step's screen; 7. previous, next or compare

  // 8. Where the numbers come from.
  auto* footer = wrapped(
      withFrenchSpacing(
          QStringLiteral("Les valeurs affichées viennent toutes du moteur réel : rien n’est préenregistré.")),
      LabelRole::faint, inner);
  footer->setObjectName(QStringLiteral("GuideFooter"));
  layout->addWidget(footer);
  layout->addStretch(1);

  compass_->setColor(themeColor(Token::Accent2));
  connect(&ui_, &UiState::guideChanged, this, &GuidePanel::refresh);
  // The view matters as well as the step, because the button that leads back to the step's screen
  // is hidden while that screen is shown.
  connect(&ui_, &UiState::viewChanged, this, &GuidePanel::refresh);
  // The change argument is a set of flags, so a change that touches the project along with other
  // things still passes the test. Changes without that flag cause no redraw.
  connect(&workspace_, &Workspace::changed, this, [this](WorkspaceChanges what) {
    if (what & WorkspaceChange::Project) refresh();
  });
  // The signals report only later changes, so a guide that is already active has to be drawn now.
  refresh();
}

void GuidePanel::buildHeader(QWidget* inner, QVBoxLayout* layout) {
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  auto* badge = new QFrame(inner);
  badge->setObjectName(QStringLiteral("GuideBadge"));
  auto* badgeRow = new QHBoxLayout(badge);
  badgeRow->setContentsMargins(8, 3, 10, 3);
  badgeRow->setSpacing(5);
  compass_ = new IconLabel(QStringLiteral("compass"), 14, badge);
  badgeRow->addWidget(compass_);
  auto* badgeText = new QLabel(QStringLiteral("Parcours guidé"), badge);
  badgeText->setObjectName(QStringLiteral("GuideBadgeText"));
  badgeRow->addWidget(badgeText);
  top->addWidget(badge);
  top->addStretch(1);
  auto* close = makeButton(QString(), ButtonKind::icon, inner);
  close->setObjectName(QStringLiteral("GuideClose"));
  setButtonIcon(close, QStringLiteral("x"));
  close->setToolTip(QStringLiteral("Masquer le guide"));
  close->setAccessibleName(QStringLiteral("Masquer le guide"));
  connect(close, &QPushButton::clicked, this, [this] { closeGuide(ui_); });
  top->addWidget(close);
  layout->addLayout(top);

  title_ = wrapped(QString(), LabelRole::heading, inner);
  title_->setObjectName(QStringLiteral("GuideTitle"));
  layout->addWidget(title_);
  goal_ = wrapped(QString(), LabelRole::muted, inner);
  goal_->setObjectName(QStringLiteral("GuideGoal"));
  layout->addWidget(goal_);
}

// The section is built for every guide and stays in place; rebuildGuide() hides it when the
// example names no source.
void GuidePanel::buildSource(QWidget* inner, QVBoxLayout* layout) {
  source_ = new CollapsibleSection(QStringLiteral("Source des données"), inner);
  source_->setObjectName(QStringLiteral("GuideSource"));
  sourceText_ = wrapped(QString(), LabelRole::none, source_);
  sourceText_->setObjectName(QStringLiteral("GuideSourceText"));
  // Rich text is needed for the bold name, and it is why the values put into this label have to be
  // escaped.
  sourceText_->setTextFormat(Qt::RichText);
  source_->bodyLayout()->addWidget(sourceText_);
  sourceChanges_ = wrapped(QString(), LabelRole::muted, source_);
  source_->bodyLayout()->addWidget(sourceChanges_);
  sourceUrl_ = wrapped(QString(), LabelRole::faint, source_);
  sourceUrl_->setObjectName(QStringLiteral("GuideSourceUrl"));
  sourceUrl_->setFont(monoFont(11));
  source_->bodyLayout()->addWidget(sourceUrl_);
  layout->addWidget(source_);
}

void GuidePanel::buildStepCard(QWidget* inner, QVBoxLayout* layout) {
  card_ = makeCard(inner);
  card_->setObjectName(QStringLiteral("GuideStepCard"));
  // An unchecked cast that relies on makeCard() giving the card a vertical box layout.
  auto* cardLayout = static_cast<QVBoxLayout*>(card_->layout());
  cardLayout->setContentsMargins(16, 14, 16, 14);
  cardLayout->setSpacing(4);
  cardTitle_ = wrapped(QString(), LabelRole::strong, card_);
  cardTitle_->setObjectName(QStringLiteral("GuideStepTitle"));
  cardLayout->addWidget(cardTitle_);
  // Adds a heading and an empty body to the card and returns both. The first two callers keep only
  // the body, since those sections are always shown; the headings still belong to the card.
  auto section = [&](const QString& heading, const char* name) {
    auto* h = makeLabel(heading, LabelRole::faint, card_);
    h->setObjectName(QStringLiteral("GuideSectionHeading"));
    cardLayout->addSpacing(6);
    cardLayout->addWidget(h);
    QLabel* body = wrapped(QString(), LabelRole::none, card_);
    body->setObjectName(QString::fromLatin1(name));
    cardLayout->addWidget(body);
    return std::make_pair(h, body);
  };
  what_ = section(QStringLiteral("Ce qui se passe"), "GuideWhat").second;
  why_ = section(QStringLiteral("Pourquoi"), "GuideWhy").second;
  // The heading is kept here too, because a step without a suggestion must hide both labels and
  // not leave a heading above nothing.
  std::tie(tryHeading_, tryIt_) = section(QStringLiteral("À essayer"), "GuideTryIt");
  layout->addWidget(card_);
}

void GuidePanel::buildNavigation(QWidget* inner, QVBoxLayout* layout) {
  goToView_ = makeButton(QStringLiteral("Aller à l’écran de cette étape"), ButtonKind::plain, inner);
  goToView_->setObjectName(QStringLiteral("GuideGoToView"));
  setButtonIcon(goToView_, QStringLiteral("eye"));
  // The step is read at the moment of the click, not when the button is made, so the button
  // follows the learner along the path.
  connect(goToView_, &QPushButton::clicked, this,
          [this] { goToGuideStep(workspace_, ui_, ui_.guideStep()); });
  layout->addWidget(goToView_);

  auto* nav = new QHBoxLayout;
  previous_ = makeButton(QStringLiteral("Précédent"), ButtonKind::plain, inner);
  previous_->setObjectName(QStringLiteral("GuidePrevious"));
  setButtonIcon(previous_, QStringLiteral("left"));
  next_ = makeButton(QStringLiteral("Suivant"), ButtonKind::primary, inner);
  next_->setObjectName(QStringLiteral("GuideNext"));
  // Reversing the direction puts the icon on the right of the text; the word itself still reads
  // normally.
  next_->setLayoutDirection(Qt::RightToLeft);  // the arrow after the word
  setButtonIcon(next_, QStringLiteral("right"));
  compare_ = makeButton(QStringLiteral("Comparer"), ButtonKind::primary, inner);
  compare_->setObjectName(QStringLiteral("GuideCompare"));
  setButtonIcon(compare_, QStringLiteral("flask"));
  nav->addWidget(previous_);
  nav->addStretch(1);
  nav->addWidget(next_);
  // Shares the right end of the row with the next button: rebuildStep() shows exactly one of the
  // two.
  nav->addWidget(compare_);
  layout->addLayout(nav);
  connect(previous_, &QPushButton::clicked, this, [this] { goToNeighbourStep(-1); });
  connect(next_, &QPushButton::clicked, this, [this] { goToNeighbourStep(+1); });
  connect(compare_, &QPushButton::clicked, this, [this] { ui_.setView(ViewId::experiences); });
}

// The step before (-1) or after (+1) the current one.
void GuidePanel::goToNeighbourStep(int offset) {
  // Looked up again on each click, since the guide may have gone or changed since the button was
  // made; with no guide the click does nothing.
  const ExampleEntry* guide = currentGuide(workspace_);
  if (guide)
    goToGuideStep(workspace_, ui_, currentStepIndex(ui_.guideStep(), int(guide->steps.size())) + offset);
}

// The compass colour is set by code, so it has to be taken from the theme again when the palette
// or style changes.
void GuidePanel::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
    compass_->setColor(themeColor(Token::Accent2));
}

// Returning early when nothing changes avoids replacing the shadow effect with an identical one.
void GuidePanel::setOverlay(bool overlay) {
  if (overlay == overlay_) return;
  overlay_ = overlay;
  restyle(this, StyleFlag::overlay, overlay_);
  // A floating panel casts the soft shadow of floating panels.
  if (overlay_) {
    // The widget takes ownership of the effect and deletes the one it had, so nothing is freed by
    // hand here or in the other branch.
    setGraphicsEffect(new SoftShadowEffect(14, 32, QPointF(0, 8), QColor(0, 0, 0, 90), this));
  } else {
    setGraphicsEffect(nullptr);
  }
}

// The single entry point for updates. It checks that a guide exists and has at least one step, and
// both rebuild functions rely on that check: they dereference the guide without testing it.
void GuidePanel::refresh() {
  const ExampleEntry* guide = currentGuide(workspace_);
  if (!guide || guide->steps.empty()) {
    // Forgetting the id means that the same guide, if it comes back later, is built afresh. The
    // widgets keep their old texts in the meantime.
    shownGuide_.clear();
    return;
  }
  // Comparing ids keeps the step buttons alive while the learner moves within one guide, so a
  // click on a step does not rebuild the list that holds the clicked button. It also leaves the
  // source section open if the learner opened it.
  if (guide->id != shownGuide_) {
    shownGuide_ = guide->id;
    rebuildGuide();
  }
  rebuildStep();
}

// Must be followed by rebuildStep(), as refresh() does: the new buttons have no number, check mark
// or highlight until then.
void GuidePanel::rebuildGuide() {
  const ExampleEntry& guide = *currentGuide(workspace_);
  title_->setText(guide.title);
  goal_->setText(withFrenchSpacing(guide.goal));
  source_->setVisible(guide.source.has_value());
  // With no source the old texts stay in the labels, but the whole section is hidden.
  if (guide.source) {
    const ExampleSource& s = *guide.source;
    // Name in bold, the attribution and licence; then what was changed, and the address.
    sourceText_->setText(
        QStringLiteral("<b>%1</b>, %2. Licence&nbsp;: %3.")
            .arg(s.name.toHtmlEscaped(), s.author.toHtmlEscaped(), s.licence.toHtmlEscaped()));
    sourceChanges_->setText(withFrenchSpacing(s.changes));
    sourceUrl_->setText(s.url);
  }
  // Each new guide starts with its source folded, whatever the state left by the previous one.
  source_->setOpen(false);

  clearLayout(stepList_);
  // Emptied together with the layout, because rebuildStep() walks this list by index and must find
  // only the buttons of the present guide.
  stepButtons_.clear();
  for (int i = 0; i < int(guide.steps.size()); ++i) {
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("GuideStepItem"));
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(guide.steps[i].title);
    button->setMinimumHeight(36);  // a button's own size hint ignores the row inside it
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(10);
    auto* dot = new QLabel(button);
    dot->setObjectName(QStringLiteral("GuideStepDot"));
    dot->setAlignment(Qt::AlignCenter);
    dot->setFixedSize(22, 22);
    // The dot and the title lie on top of the button; without this attribute they would receive
    // the mouse in place of the button.
    dot->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(dot);
    auto* title = new QLabel(guide.steps[i].title, button);
    title->setObjectName(QStringLiteral("GuideStepLabel"));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(title, 1);
    // The index is captured by value, so each button keeps its own step after the loop has moved
    // on.
    connect(button, &QPushButton::clicked, this, [this, i] { goToGuideStep(workspace_, ui_, i); });
    stepList_->addWidget(button);
    stepButtons_ << button;
  }
}

// Redraws what depends on the current step or view. With 5 steps and a stored index of 2, the
// first two dots show a check mark, the third shows "3" and is highlighted, and the last two show
// "4" and "5".
void GuidePanel::rebuildStep() {
  const ExampleEntry& guide = *currentGuide(workspace_);
  const int count = int(guide.steps.size());
  // A stored index past the end gives the last step, and refresh() has ruled out an empty path, so
  // such an index cannot run off the end of the list below.
  const int current = currentStepIndex(ui_.guideStep(), count);
  const GuideStep& step = guide.steps[current];
  for (int i = 0; i < stepButtons_.size(); ++i) {
    QPushButton* button = stepButtons_[i];
    // Found by the object name given in rebuildGuide(); the two names must stay equal, as the
    // result is used without a null test.
    auto* dot = button->findChild<QLabel*>(QStringLiteral("GuideStepDot"));
    // Steps before the current one are done: a check mark instead of their number.
    dot->setText(i < current ? QStringLiteral("✓") : QString::number(i + 1));
    restyle(button, StyleFlag::current, i == current);
    restyle(dot, StyleFlag::current, i == current);
    restyle(dot, StyleFlag::done, i < current);
    // Gives screen readers in words what the check mark and the highlight show by sight.
    button->setAccessibleDescription(i == current  ? QStringLiteral("étape actuelle")
                                     : i < current ? QStringLiteral("étape faite")
                                                   : QString());
  }
  cardTitle_->setText(step.title);
  what_->setText(step.what);
  why_->setText(step.why);
  tryHeading_->setVisible(step.tryIt.has_value());
  tryIt_->setVisible(step.tryIt.has_value());
  tryIt_->setText(step.tryIt.value_or(QString()));
  // The step stores its view as a string, so the current view is turned into its name for the
  // comparison. The button appears only when the learner has wandered to another screen.
  goToView_->setVisible(viewIdName(ui_.view()) != step.view);
  previous_->setEnabled(current > 0);
  // In a path of 5 steps this is true at index 4, where comparing replaces going on. A path with a
  // single step is first and last at once: the previous button is disabled and the compare button
  // shown.
  const bool last = current >= count - 1;
  next_->setVisible(!last);
  compare_->setVisible(last);
}

}  // namespace kelvora
