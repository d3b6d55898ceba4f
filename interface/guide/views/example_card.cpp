/*
 * Builds one example card for the home view and switches it between two states: ready to start, or
 * waiting for a data file. The constructor lays out the whole card from a catalogue entry, then
 * adds a preparation block and hides the start row when the data is missing. setDataReady() makes
 * the opposite switch later, without rebuilding anything. The card is meant to act as a single
 * button, so its ordinary children ignore the mouse and only the file button takes clicks of its
 * own.
 */
#include "interface/guide/views/example_card.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "interface/guide/example_catalogue.h"
#include "interface/shell/widgets/icons.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/theme.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

namespace {

// The text is left unselectable, unlike in the reading views, since the card as a whole is there
// to be pressed.
QLabel* wrapped(const QString& text, LabelRole role, QWidget* parent) {
  auto* label = makeLabel(text, role, parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// Classification leaves the switch and shares the final return, so the function has a result on
// every path. With no default label, compilers can warn when a new task is added and not handled
// here; taskIcon() follows the same pattern and must be extended with it.
QString taskLabel(Task task) {
  switch (task) {
    case Task::classification:
      break;
    case Task::regression:
      return QStringLiteral("Régression");
    case Task::autoencoder:
      return QStringLiteral("Autoencodeur");
  }
  return QStringLiteral("Classification");
}

QString taskIcon(Task task) {
  switch (task) {
    case Task::classification:
      break;
    case Task::regression:
      return QStringLiteral("chart");
    case Task::autoencoder:
      return QStringLiteral("layers");
  }
  return QStringLiteral("target");
}

// The entry is kept by reference, so it must outlive the card: pass an element of the catalogue,
// not a temporary.
ExampleCard::ExampleCard(const ExampleEntry& entry, bool needsData, QWidget* parent)
    : PressableFrame(parent), needsData_(needsData), entry_(entry) {
  setObjectName(QStringLiteral("ExampleCard"));
  setProperty("example", entry.id);
  setAccessibleName(entry.title);
  // The home view's grid decides the width (never below the preferred one): a card's own
  // minimum must not keep the page from narrowing.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 16, 18, 16);
  layout->setSpacing(8);

  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  icon_ = new IconLabel(taskIcon(entry.task), 20, this);
  icon_->setObjectName(QStringLiteral("ExampleTaskIcon"));
  icon_->setColor(themeColor(Token::Accent2));
  top->addWidget(icon_);
  top->addWidget(makeBadge(taskLabel(entry.task), BadgeStyle::accent, this));
  top->addWidget(makeBadge(exampleLevelText(entry.level), BadgeStyle::muted, this));
  top->addStretch(1);
  layout->addLayout(top);

  auto* title = wrapped(entry.title, LabelRole::strong, this);
  title->setObjectName(QStringLiteral("ExampleTitle"));
  layout->addWidget(title);
  auto* summary = wrapped(entry.summary, LabelRole::muted, this);
  summary->setObjectName(QStringLiteral("ExampleSummary"));
  layout->addWidget(summary);
  if (entry.source) {
    // Passing both values in one arg() call fills the two places in a single pass, so a "%2"
    // inside the name would stay as text.
    auto* source = wrapped(QStringLiteral("Source : %1 · %2").arg(entry.source->name, entry.source->licence),
                           LabelRole::faint, this);
    source->setObjectName(QStringLiteral("ExampleSource"));
    layout->addWidget(source);
  }
  // Takes up the spare height, so the start row stays at the bottom when the card is made taller
  // than its content.
  layout->addStretch(1);
  start_ = new QWidget(this);
  auto* start = new QHBoxLayout(start_);
  start->setContentsMargins(0, 0, 0, 0);
  start->setSpacing(6);
  auto* startText = makeLabel(QStringLiteral("Commencer · %1").arg(entry.duration), LabelRole::none, this);
  startText->setObjectName(QStringLiteral("ExampleStart"));
  // Adding the label to this layout also moves it under start_, although it was created with the
  // card as parent. Hiding start_ therefore hides the text and the arrow together.
  start->addWidget(startText);
  auto* arrow = new IconLabel(QStringLiteral("right"), 16, this);
  start->addWidget(arrow);
  start->addStretch(1);
  layout->addWidget(start_);

  // The card is one button: its labels let the mouse through.
  for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);

  // This block must come after the loop above: built earlier, its button would also have been made
  // transparent to the mouse and could not be pressed.
  if (needsData_) {
    // The data cannot be shipped: where it comes from, and the way to bring it in.
    preparation_ = new QWidget(this);
    auto* box = new QVBoxLayout(preparation_);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    auto* text =
        wrapped(QStringLiteral(
                    "Données non fournies avec Kelvora : choisissez le fichier public des DVF géolocalisées "
                    "de 2024 (data.gouv.fr), de la Haute-Savoie ou d’Annecy."),
                LabelRole::faint, preparation_);
    text->setObjectName(QStringLiteral("ExampleDataOrigin"));
    // Created after the loop, so the label needs the attribute set by hand.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->addWidget(text);
    auto* choose = new QPushButton(QStringLiteral("Choisir le fichier DVF…"), preparation_);
    choose->setObjectName(QStringLiteral("ChooseDvfFile"));
    connect(choose, &QPushButton::clicked, this, &ExampleCard::dataRequested);
    box->addWidget(choose, 0, Qt::AlignLeft);
    // Inserting at the index of start_ places the block just before it, in the same spot at the
    // bottom of the card. The start row is then hidden but keeps its place in the layout for
    // setDataReady().
    layout->insertWidget(layout->indexOf(start_), preparation_);
    start_->hide();
  }
}

// Can be called more than once, and on a card that never lacked its data, where preparation_ is
// still null. There is no way back to the waiting state.
void ExampleCard::setDataReady() {
  needsData_ = false;
  if (preparation_) preparation_->hide();
  start_->show();
}

// The icon's colour is set by code, so a style change does not update it by itself. The null test
// covers events that arrive before the icon exists.
void ExampleCard::changeEvent(QEvent* event) {
  // A new theme: the icon takes its accent colour.
  if (event->type() == QEvent::StyleChange && icon_) icon_->setColor(themeColor(Token::Accent2));
  PressableFrame::changeEvent(event);
}

// The wrapped texts make the height depend on the width, so the hint asks for the height needed at
// the preferred width and not at some other one.
QSize ExampleCard::sizeHint() const { return {kPreferredWidth, heightForWidth(kPreferredWidth)}; }

}  // namespace kelvora
