/*
 * Shows the network's answer for one example beside the expected one, with its loss. show() stores
 * copies of the inspection and its settings, and render() fills the widgets from those copies
 * alone. That lets changeEvent draw the same result again when the style or palette changes, which
 * is needed because the colours are fixed in the bars and in the HTML. The constructor creates all
 * the widgets once; render() only switches their visibility and text by task.
 */
#include "interface/lab/views/inspection_result_panel.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/metrics.h"
#include "engine/model_spec.h"
#include "interface/data/views/bar_list.h"
#include "interface/lab/views/inspection_parts.h"
#include "interface/shell/core/format.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

namespace {

// The view need not end in a zero byte, so its length is passed along.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The class of a one-hot target: the position of its 1 (the largest value if none is exactly 1).
int trueClass(const std::vector<double>& target) {
  // For {0, 0, 1} the result is 2; for a target such as {0.1, 0.9}, with no exact 1, argmax
  // decides.
  const auto one = std::find(target.begin(), target.end(), 1.0);
  return one != target.end() ? int(one - target.begin()) : argmax(target);
}

QString className(const QStringList& classes, int index) {
  // A position without a name gets a number counted from 1: index 3 with three names gives "classe
  // 4".
  return index >= 0 && index < classes.size() ? classes[index] : QStringLiteral("classe %1").arg(index + 1);
}

}  // namespace

QString shortValueList(const std::vector<double>& values) {
  QStringList parts;
  // Nine values give eight numbers followed by " ; …", eight give no ellipsis, and an empty list
  // gives "[]".
  for (std::size_t i = 0; i < values.size() && i < 8; ++i) parts << formatNumber(values[i], 4);
  return QStringLiteral("[") + parts.join(QStringLiteral(" ; ")) +
         (values.size() > 8 ? QStringLiteral(" ; …") : QString()) + QStringLiteral("]");
}

InspectionResultPanel::InspectionResultPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("InspectionResult"));
  QVBoxLayout* layout = shapeAsCard(this);
  layout->addWidget(sectionTitle(QStringLiteral("Résultat pour cet exemple")));
  bars_ = new BarList;
  bars_->setObjectName(QStringLiteral("ResultBars"));
  bars_->setFormat([](double v) { return formatPercent(v); });
  layout->addWidget(bars_);
  prediction_ = richLabel(QStringLiteral("PredictionLine"));
  output_ = richLabel(QStringLiteral("OutputLine"));
  target_ = richLabel(QStringLiteral("TargetLine"));
  regressionNote_ = richLabel(QStringLiteral("RegressionNote"), LabelRole::faint);
  regressionNote_->setText(QStringLiteral(
      "Valeurs encodées (standardisées) : l’écran Évaluation les ramène à l’unité d’origine."));
  loss_ = richLabel(QStringLiteral("LossLine"));
  formula_ = richLabel(QStringLiteral("LossFormula"), LabelRole::faint);
  formula_->setTextFormat(Qt::PlainText);  // the formula's double spaces are part of it
  for (QLabel* label : {prediction_, output_, target_, regressionNote_, loss_, formula_})
    layout->addWidget(label);
}

void InspectionResultPanel::show(const Inspection& inspection, const ResultPanelInput& input) {
  inspection_ = inspection;
  input_ = input;
  render();
}

// Style events can arrive before the first show(); render() then returns at once because there is
// no inspection yet.
void InspectionResultPanel::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) render();
}

void InspectionResultPanel::render() {
  if (!inspection_) return;
  const Inspection& in = *inspection_;
  const bool classification = input_.task == Task::classification;
  bars_->setVisible(classification);
  prediction_->setVisible(classification);
  output_->setVisible(!classification);
  target_->setVisible(!classification);
  // Tested apart from the output and target lines: these appear for each task that is not a
  // classification, but the note on standardised values holds for regression only.
  regressionNote_->setVisible(input_.task == Task::regression);
  if (classification) {
    const int expected = trueClass(in.target);
    const int predicted = argmax(in.output);
    const bool right = predicted == expected;
    QList<BarItem> items;
    for (std::size_t c = 0; c < in.output.size(); ++c) {
      BarItem item;
      item.label = className(input_.classes, int(c));
      item.note = item.label;
      item.value = in.output[c];
      // The expected class is tested first, so it is green even when the prediction is wrong. With
      // class 2 expected and class 0 predicted, bar 2 is green, bar 0 red and the others faint;
      // with a right answer no bar is red.
      item.color = int(c) == expected              ? themeColor(Token::Ok)
                   : int(c) == predicted && !right ? themeColor(Token::Bad)
                                                   : themeColor(Token::Faint);
      items << item;
    }
    bars_->setItems(items, 1.0);
    // The sentence is escaped after the class names are filled in, so a name containing "<" shows
    // literally; the coloured mark is joined afterwards because its span must stay HTML.
    prediction_->setText(
        QStringLiteral("Prédiction : %1 · réponse attendue : %2")
            .arg(className(input_.classes, predicted), className(input_.classes, expected))
            .toHtmlEscaped() +
        (right ? tonedHtml(QStringLiteral(" ✓"), Token::Ok) : tonedHtml(QStringLiteral(" ✗"), Token::Bad)));
  } else {
    output_->setText((QStringLiteral("sortie : ") + shortValueList(in.output)).toHtmlEscaped());
    target_->setText((QStringLiteral("cible : ") + shortValueList(in.target)).toHtmlEscaped());
  }
  const LossInfo* loss = findLoss(input_.loss);
  // A loss name that the catalogue does not know is shown as it stands, and its formula line is
  // hidden below.
  const QString label = loss ? qs(loss->label).toLower() : qs(input_.loss);
  loss_->setText(QStringLiteral("perte = %1 = ").arg(label).toHtmlEscaped() +
                 boldHtml(formatNumber(in.loss, 6)));
  formula_->setVisible(input_.detailed && loss);
  formula_->setText(loss ? qs(loss->formula) : QString());
}

}  // namespace kelvora
