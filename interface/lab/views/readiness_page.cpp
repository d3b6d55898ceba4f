/*
 * Builds a waiting page as a title above one card, and hands back pointers to its parts so that
 * the caller can change the texts or add buttons later.
 */
#include "interface/lab/views/readiness_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

void ReadinessPage::addButton(QPushButton* button) const {
  // The last item of the row is the stretch, so count() - 1 is the place just before it: 0 for the
  // first button, 1 for the second.
  buttons->insertWidget(buttons->count() - 1, button);
}

ReadinessPage makeReadinessPage(const QString& objectName, const QString& title, const QString& heading,
                                const QString& text) {
  ReadinessPage r;
  r.page = new QWidget;
  r.page->setObjectName(objectName);
  auto* layout = new QVBoxLayout(r.page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  layout->addWidget(makeLabel(title, LabelRole::title));
  QFrame* card = makeCard();
  r.heading = makeLabel(heading, LabelRole::heading);
  r.text = makeLabel(text, LabelRole::muted);
  r.text->setWordWrap(true);
  card->layout()->addWidget(r.heading);
  card->layout()->addWidget(r.text);
  r.buttons = new QHBoxLayout;
  r.buttons->addStretch(1);
  // addLayout belongs to box layouts, not to QLayout; the cast relies on makeCard giving the card
  // a QVBoxLayout.
  static_cast<QVBoxLayout*>(card->layout())->addLayout(r.buttons);
  layout->addWidget(card);
  layout->addStretch(1);
  return r;
}

}  // namespace kelvora
