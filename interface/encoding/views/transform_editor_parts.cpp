/*
 * Makes the labels and empties the grids behind the editor's tables; a label is returned without a
 * parent, so the caller's layout has to take it over.
 */
#include "interface/encoding/views/transform_editor_parts.h"

#include <QGridLayout>
#include <QLabel>

namespace kelvora {

QLabel* editorValueLabel(const QString& text, const QString& objectName) {
  auto* label = new QLabel;
  if (text.size() > kEditorShownChars) {
    // 89 characters and the ellipsis make exactly 90, while a text of 90 is shown whole.
    label->setText(text.left(kEditorShownChars - 1) + QStringLiteral("…"));
    label->setToolTip(text);
  } else {
    label->setText(text);
  }
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  if (!objectName.isEmpty()) label->setObjectName(objectName);
  return label;
}

QLabel* editorColumnHeader(const QString& text) {
  auto* label = new QLabel(text);
  label->setObjectName(QStringLiteral("TableHeader"));
  label->setWordWrap(true);
  return label;
}

void clearEditorGrid(QGridLayout* grid) {
  while (QLayoutItem* item = grid->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Hidden at once, since deleteLater keeps the widget alive until control is back in the
      // event loop.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
}

}  // namespace kelvora
