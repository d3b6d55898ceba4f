/*
 * Shows a loss gradient as a short list of signed bars, one for each input picked by
 * mostInfluential. The panel keeps its own copy of the last gradient and names, so that render()
 * can rebuild the bars both for new data and after a theme change, without asking the caller
 * again.
 */
#include "interface/lab/views/influence_panel.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "interface/data/views/bar_list.h"
#include "interface/lab/views/inspection_parts.h"
#include "interface/lab/neuron_computation.h"
#include "interface/shell/core/format.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

InfluencePanel::InfluencePanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("InfluencePanel"));
  QVBoxLayout* layout = shapeAsCard(this);
  layout->addWidget(sectionTitle(QStringLiteral("Entrées les plus influentes")));
  QLabel* text =
      makeLabel(QStringLiteral(
                    "dL/dx : de combien la perte varierait si l’on touchait à chaque entrée de cet exemple."),
                LabelRole::muted);
  text->setWordWrap(true);
  layout->addWidget(text);
  bars_ = new BarList;
  bars_->setObjectName(QStringLiteral("InfluenceBars"));
  bars_->setFormat([](double v) { return formatNumber(v, 3); });
  layout->addWidget(bars_);
}

void InfluencePanel::show(const std::vector<double>& inputGradient, const QStringList& inputNames) {
  gradient_ = inputGradient;
  names_ = inputNames;
  render();
}

void InfluencePanel::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  // The bars carry the theme's colours: a new theme recolours them.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) render();
}

void InfluencePanel::render() {
  QList<BarItem> items;
  for (const int i : mostInfluential(gradient_)) {
    BarItem item;
    // Names may be fewer than gradient entries: index 4 without a name becomes "entrée 5", counted
    // from one for the reader.
    item.label = i < names_.size() ? names_[i] : QStringLiteral("entrée %1").arg(i + 1);
    item.note = item.label;
    item.value = gradient_[std::size_t(i)];
    // The colour is fixed in the item when it is built, hence the rebuild on a theme change. A
    // gradient of exactly zero takes the GradUp colour.
    item.color = themeColor(item.value >= 0 ? Token::GradUp : Token::GradDown);
    items << item;
  }
  bars_->setItems(items, std::nullopt, true);
}

}  // namespace kelvora
