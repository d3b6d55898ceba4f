/*
 * Builds the styled cards, badges and figures that views are made of, and empties layouts in two
 * ways, one deferred and one immediate.
 */
#include "interface/shell/widgets/panels.h"

#include <QVBoxLayout>

#include "interface/shell/core/text.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

QFrame* makeCard(QWidget* parent) {
  auto* frame = new QFrame(parent);
  // The frame owns the layout made here, so callers reach it through frame->layout().
  shapeAsCard(frame);
  return frame;
}

QVBoxLayout* shapeAsCard(QFrame* frame) {
  styleAs(frame, StyleFlag::card);
  // The frame must not have a layout yet: Qt refuses to install a second one.
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(20, 18, 20, 18);
  layout->setSpacing(10);
  return layout;
}

QLabel* makeBadge(const QString& text, BadgeStyle style, QWidget* parent) {
  auto* label = new QLabel(shownText(text), parent);  // a badge may name a value of the file
  styleAs(label, style);
  return label;
}

QFrame* makeFigure(const QString& caption, const QString& value, const QString& note, FigureStyle highlight) {
  // Made without a parent, so the caller must place it in a layout or own it.
  auto* box = new QFrame;
  styleAs(box, highlight);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->setSpacing(2);
  layout->addWidget(makeLabel(caption, LabelRole::faint));
  auto* v = new QLabel(shownText(value));
  styleAs(v, LabelRole::figure);
  layout->addWidget(v);
  if (!note.isEmpty()) layout->addWidget(makeLabel(note, LabelRole::faint));
  // In a row of taller figures the texts stay at the top.
  layout->addStretch(1);
  return box;
}

void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // The widget leaves the screen and its parent now but is deleted from the event loop, so a
      // signal handler of that widget may still finish.
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    if (QLayout* l = item->layout()) clearLayout(l);
    delete item;
  }
}

void deleteLayoutItems(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    // Deleted at once, so do not call this from a handler of one of these widgets.
    delete item->widget();
    if (QLayout* l = item->layout()) deleteLayoutItems(l);
    delete item;
  }
}

}  // namespace kelvora
