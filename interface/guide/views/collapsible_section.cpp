/*
 * Builds a titled block whose body is shown or hidden by clicking its summary line, with open_ as
 * the one state behind the triangle, the accessible description and the body's visibility.
 */
#include "interface/guide/views/collapsible_section.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace kelvora {

CollapsibleSection::CollapsibleSection(const QString& summary, QWidget* parent)
    : QFrame(parent), text_(summary) {
  setObjectName(QStringLiteral("CollapsibleSection"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  summary_ = new QPushButton(this);
  summary_->setObjectName(QStringLiteral("SectionSummary"));
  summary_->setCursor(Qt::PointingHandCursor);
  summary_->setAccessibleName(summary);
  layout->addWidget(summary_);
  body_ = new QWidget(this);
  bodyLayout_ = new QVBoxLayout(body_);
  bodyLayout_->setContentsMargins(18, 0, 0, 2);
  bodyLayout_->setSpacing(6);
  layout->addWidget(body_);
  connect(summary_, &QPushButton::clicked, this, [this] { setOpen(!open_); });
  // Draws the closed state directly: open_ starts false, so setOpen(false) would return early
  // here.
  refresh();
}

// Emits toggled only on a real change, and after the redraw, so a listener finds the section
// already in its new state.
void CollapsibleSection::setOpen(bool open) {
  if (open == open_) return;
  open_ = open;
  refresh();
  emit toggled(open_);
}

void CollapsibleSection::refresh() {
  // The triangle points right when closed and down when open.
  summary_->setText((open_ ? QStringLiteral("▾  ") : QStringLiteral("▸  ")) + text_);
  summary_->setAccessibleDescription(open_ ? QStringLiteral("ouvert") : QStringLiteral("fermé"));
  body_->setVisible(open_);
}

}  // namespace kelvora
