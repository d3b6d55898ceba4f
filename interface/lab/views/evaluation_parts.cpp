/*
 * Builds labels, figures, cards and legends on top of the shell's widget makers. None of the
 * builders takes a parent or keeps state between calls, so the caller places each result in a
 * layout. Object names are set along the way so that widgets can be looked up later.
 */
#include "interface/lab/views/evaluation_parts.h"

#include <QVBoxLayout>

#include "interface/shell/core/text.h"
#include "interface/shell/widgets/flow_layout.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

QFrame* evaluationFigure(const QString& objectName, const QString& caption, const QString& value,
                         const QString& hint) {
  QFrame* figure = makeFigure(caption, value, hint);
  figure->setObjectName(objectName);
  figure->setMinimumWidth(170);
  // The value label is found by tests and screen readers under one name.
  for (QLabel* label : figure->findChildren<QLabel*>())
    if (hasStyle(label, LabelRole::figure)) label->setObjectName(QStringLiteral("FigureValue"));
  return figure;
}

QWidget* figureRow(const QList<QFrame*>& figures) {
  auto* row = new QWidget;
  auto* flow = new FlowLayout(row, 10, 10);
  flow->setUniformLineHeight(true);
  flow->setContentsMargins(0, 0, 0, 0);
  for (QFrame* figure : figures) flow->addWidget(figure);
  return row;
}

std::pair<QFrame*, QVBoxLayout*> titledCard(const QString& objectName, const QString& heading) {
  QFrame* card = makeCard();
  card->setObjectName(objectName);
  // The cast is unchecked: it relies on makeCard() installing a QVBoxLayout, and must change along
  // with the card's layout type.
  auto* layout = static_cast<QVBoxLayout*>(card->layout());
  QLabel* title = makeLabel(heading, LabelRole::heading);
  title->setWordWrap(true);
  // The title's name derives from the card's, so a card named "Errors" holds a label named
  // "ErrorsTitle".
  title->setObjectName(objectName + QStringLiteral("Title"));
  layout->addWidget(title);
  return {card, layout};
}

QLabel* noteLabel(const QString& text, LabelRole role, const QString& objectName) {
  QLabel* label = makeLabel(text, role);
  label->setWordWrap(true);
  if (!objectName.isEmpty()) label->setObjectName(objectName);
  return label;
}

// The result is markup, so the text is escaped: a name like "a<b" becomes "a&lt;b" instead of
// opening a tag. Both values go into one arg() call, which leaves a "%1" inside the text
// untouched.
QString dotted(const QColor& color, const QString& text) {
  return QStringLiteral("<span style=\"color:%1\">●</span>&nbsp;%2")
      .arg(color.name(), shownText(text).toHtmlEscaped());
}

QWidget* colourLegend(const QList<std::pair<QString, QColor>>& entries) {
  auto* legend = new QWidget;
  legend->setObjectName(QStringLiteral("ColourLegend"));
  auto* flow = new FlowLayout(legend, 14, 4);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const auto& [name, color] : entries) {
    auto* label = new QLabel(dotted(color, name));
    label->setTextFormat(Qt::RichText);
    label->setObjectName(QStringLiteral("LegendEntry"));
    flow->addWidget(label);
  }
  return legend;
}

}  // namespace kelvora
