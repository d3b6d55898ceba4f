#include "interface/shell/widgets/callout.h"

#include <QLayout>

#include "interface/shell/core/text.h"

namespace kelvora {

Callout::Callout(CalloutKind kind, const QString& text, QWidget* parent)
    : MeasuredLabel(shownText(text, 4 * kShownTextUnits), parent), kind_(kind) {
  // Texts may quote the learner's file, as a label's do: only a prefix is measured.
  styleAs(this, kind);
  setWordWrap(true);
}

void Callout::setKind(CalloutKind kind) {
  kind_ = kind;
  restyle(this, kind);
}

int Callout::heightForWidth(int width) const {
  return layout() ? QWidget::heightForWidth(width) : MeasuredLabel::heightForWidth(width);
}

QSize Callout::sizeHint() const { return layout() ? QWidget::sizeHint() : MeasuredLabel::sizeHint(); }

QSize Callout::minimumSizeHint() const {
  return layout() ? QWidget::minimumSizeHint() : MeasuredLabel::minimumSizeHint();
}

}  // namespace kelvora
