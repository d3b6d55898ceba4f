/*
 * The full name stays in QLineEdit; only its drawing changes. shownText() fits the text to the
 * width from textArea(), and both paintEvent() and refreshToolTip() compare the result with text()
 * to tell whether the name was shortened. Text changes and resizes refresh the tooltip, while
 * focus changes ask for a repaint, since focus decides which of the two drawings is used.
 */
#include "interface/shell/views/project_name_field.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace kelvora {

ProjectNameField::ProjectNameField(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, &ProjectNameField::refreshToolTip);
}

QRect ProjectNameField::textArea() const {
  QStyleOptionFrame option;
  initStyleOption(&option);
  // The margins a line edit keeps around its text inside its contents.
  constexpr int kHorizontalMargin = 2;
  constexpr int kVerticalMargin = 1;
  return style()
      ->subElementRect(QStyle::SE_LineEditContents, &option, this)
      .marginsRemoved(textMargins())
      .adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin);
}

QString ProjectNameField::shownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, textArea().width());
}

void ProjectNameField::paintEvent(QPaintEvent* event) {
  const QString shown = shownText();
  // The base class paints while the field has focus or nothing is cut, so the cursor, the
  // selection and an empty field's placeholder remain its work.
  if (hasFocus() || shown == text()) {
    QLineEdit::paintEvent(event);
    return;
  }
  QPainter painter(this);
  QStyleOptionFrame option;
  initStyleOption(&option);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(textArea(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

void ProjectNameField::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  // The width decides what is cut, so a resize can add or remove the tooltip without any text
  // change.
  refreshToolTip();
}

void ProjectNameField::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  update();
}

void ProjectNameField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // The next edit starts from the beginning that is shown.
  setCursorPosition(0);
  update();
}

void ProjectNameField::refreshToolTip() { setToolTip(shownText() == text() ? QString() : text()); }

}  // namespace kelvora
