/*
 * Lays out the catalogue of notions as a column of cards under a title and a search field, and
 * keeps them in step with the search text and the detail level. All widgets are created once in
 * the constructor; afterwards cards are only shown or hidden and their detail sections opened or
 * closed. The cards are matched to the catalogue by position, so both must keep the same order and
 * length. The link buttons write the chosen view into the shared UI state.
 */
#include "interface/guide/views/concepts_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "interface/guide/french_typography.h"
#include "interface/guide/notions.h"
#include "interface/guide/views/collapsible_section.h"
#include "interface/shell/widgets/fonts.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/ui_state.h"

namespace kelvora {

namespace {

// Wrapping lets long prose follow the width of the page, and the selection flag lets the learner
// copy it.
QLabel* paragraph(const QString& text, LabelRole role, QWidget* parent) {
  QLabel* label = makeLabel(text, role, parent);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

ConceptsView::ConceptsView(UiState& ui, QWidget* parent) : QWidget(parent), ui_(ui) {
  setObjectName(QStringLiteral("ConceptsView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);

  // 1. Title, the line under it, and the search field beside them.
  auto* header = new QHBoxLayout;
  header->setSpacing(18);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  titles->addWidget(makeLabel(QStringLiteral("Notions"), LabelRole::title, this));
  titles->addWidget(paragraph(
      withFrenchSpacing(
          QStringLiteral("Chaque notion en trois temps : l’intuition, l’explication, puis les formules.")),
      LabelRole::subtitle, this));
  // The stretch of 1 gives the titles the spare width, while the search field stays between its
  // minimum and maximum.
  header->addLayout(titles, 1);
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("NotionSearch"));
  search_->setPlaceholderText(QStringLiteral("Rechercher une notion…"));
  search_->setAccessibleName(QStringLiteral("Rechercher une notion"));
  search_->setClearButtonEnabled(true);
  search_->setMinimumWidth(220);
  search_->setMaximumWidth(320);
  header->addWidget(search_, 0, Qt::AlignBottom);
  layout->addLayout(header);

  // 2. One panel per notion.
  for (const Notion& notion : notionCatalogue()) {
    QFrame* card = makeCard(this);
    card->setObjectName(QStringLiteral("Notion-") + notion.id);
    // The cast is unchecked: it relies on makeCard() installing a vertical box layout on the card.
    auto* body = static_cast<QVBoxLayout*>(card->layout());
    body->setSpacing(8);
    body->addWidget(makeLabel(notion.title, LabelRole::heading, card));
    body->addWidget(paragraph(notion.simple, LabelRole::none, card));

    auto* detail = new CollapsibleSection(QStringLiteral("En détail"), card);
    detail->setObjectName(QStringLiteral("NotionDetail"));
    detail->bodyLayout()->addWidget(paragraph(notion.detail, LabelRole::muted, detail));
    if (notion.math) {
      // The formulas as written, runs of spaces included, in a block of their own.
      QLabel* math = paragraph(*notion.math, LabelRole::none, detail);
      math->setObjectName(QStringLiteral("NotionMath"));
      // Plain text keeps QLabel from guessing the format; as rich text, the runs of spaces that
      // separate two formulas would collapse into one.
      math->setTextFormat(Qt::PlainText);
      math->setFont(monoFont(13));
      detail->bodyLayout()->addWidget(math);
    }
    body->addWidget(detail);
    details_ << detail;

    if (notion.see) {
      // The view name is a string in the catalogue, so it is parsed here. A name that does not
      // parse still gives a button, but one with no click handler.
      const std::optional<ViewId> target = parseViewId(notion.see->view);
      QPushButton* link = makeButton(notion.see->label + QStringLiteral(" →"), ButtonKind::plain, card);
      link->setObjectName(QStringLiteral("NotionLink"));
      link->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
      if (target) connect(link, &QPushButton::clicked, this, [this, target] { ui_.setView(*target); });
      body->addWidget(link, 0, Qt::AlignLeft);
    }
    layout->addWidget(card);
    // Exactly one card is appended per notion, whatever optional parts it has, because
    // applySearch() uses the same index for both lists.
    cards_ << card;
  }
  layout->addStretch(1);

  connect(search_, &QLineEdit::textChanged, this, &ConceptsView::applySearch);
  connect(&ui_, &UiState::expertChanged, this, &ConceptsView::applyDetailLevel);
  // The signal reports only later changes, so the sections need this first call to match the
  // current level.
  applyDetailLevel();
}

// Runs on each edit of the field, including its clear button; an empty field matches every notion
// and so brings all the cards back.
void ConceptsView::applySearch() {
  const QString query = search_->text();
  const auto& notions = notionCatalogue();
  for (int i = 0; i < cards_.size(); ++i)
    cards_[i]->setVisible(notionMatches(notions[std::size_t(i)], query));
}

void ConceptsView::applyDetailLevel() {
  // "Détaillé" opens every section, "Découverte" closes them; the learner can still toggle
  // each one by hand until the level changes again.
  for (CollapsibleSection* detail : details_) detail->setOpen(ui_.expert());
}

}  // namespace kelvora
