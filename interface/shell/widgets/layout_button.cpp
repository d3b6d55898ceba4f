/*
 * Makes a push button take its size from the layout placed on it, and falls back to the plain
 * QPushButton answers while it has none.
 */
#include "interface/shell/widgets/layout_button.h"

#include <QLayout>

namespace kelvora {

LayoutButton::LayoutButton(QWidget* parent) : QPushButton(parent) {
  setCursor(Qt::PointingHandCursor);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void LayoutButton::sealFace() {
  // The search goes down through nested children but sees just those present now, so a widget
  // added later still takes the clicks until this runs again.
  for (QWidget* w : findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
  updateGeometry();
}

QSize LayoutButton::sizeHint() const {
  return layout() ? layout()->totalSizeHint().expandedTo(minimumSize()) : QPushButton::sizeHint();
}

QSize LayoutButton::minimumSizeHint() const {
  return layout() ? layout()->totalMinimumSize() : QPushButton::minimumSizeHint();
}

bool LayoutButton::hasHeightForWidth() const { return layout() && layout()->hasHeightForWidth(); }

int LayoutButton::heightForWidth(int width) const {
  if (!layout()) return QPushButton::heightForWidth(width);
  return std::max(minimumHeight(), layout()->totalHeightForWidth(width));
}

}  // namespace kelvora
