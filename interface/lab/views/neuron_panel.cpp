/*
 * Shows one neuron's computation as a card: the weighted sum, the activation and the error, with
 * the values recomputed here checked against the engine's. The constructor builds the labels once;
 * show() stores what to display and render() rewrites the texts from that stored state. A theme
 * change runs render() again, so it must work from the panel's own copies. Until an inspection of
 * the requested neuron is at hand, a waiting line replaces the body.
 */
#include "interface/lab/views/neuron_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "engine/model_spec.h"
#include "interface/lab/views/inspection_parts.h"
#include "interface/lab/neuron_computation.h"
#include "interface/shell/core/format.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

namespace {

// The length is passed because a string_view need not end with a null character.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The activation's formula without its left-hand side: "max(0, z)" for "f(z) = max(0, z)".
QString formulaBody(std::string_view formula) {
  QString body = qs(formula);
  // A formula that starts with neither head is returned whole.
  for (const QString& head : {QStringLiteral("f(z)ⱼ = "), QStringLiteral("f(z) = ")})
    if (body.startsWith(head)) return body.mid(head.size());
  return body;
}

// Puts the mark in front itself, so the text passed in must come without one and begin with its
// own space.
QString checkHtml(bool agree, const QString& text) {
  return tonedHtml((agree ? QStringLiteral("✓") : QStringLiteral("✗")) + text,
                   agree ? Token::Ok : Token::Bad);
}

}  // namespace

// The mark is a single character at the start; render() relies on this when it cuts it off to
// colour the line.
QString zCheckText(double viewZ, double engineZ) {
  return (valuesAgree(viewZ, engineZ) ? QStringLiteral("✓") : QStringLiteral("✗")) +
         QStringLiteral(" Recalcul à partir des poids : identique à la valeur du moteur (%1).")
             .arg(formatNumber(engineZ, 9));
}

NeuronPanel::NeuronPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("NeuronPanel"));
  QVBoxLayout* layout = shapeAsCard(this);
  auto* head = new QHBoxLayout;
  title_ = makeLabel({}, LabelRole::heading);
  title_->setObjectName(QStringLiteral("NeuronTitle"));
  title_->setWordWrap(true);
  badge_ = makeBadge({}, BadgeStyle::accent);
  badge_->setObjectName(QStringLiteral("ActivationBadge"));
  head->addWidget(title_, 1);
  head->addWidget(badge_, 0, Qt::AlignTop);
  layout->addLayout(head);

  reading_ = makeLabel(QStringLiteral("Lecture des valeurs…"), LabelRole::muted);
  reading_->setObjectName(QStringLiteral("NeuronReading"));
  layout->addWidget(reading_);

  // Created without a parent; adding it to the card's layout at the end of the constructor hands
  // it to the panel, which then deletes it. Grouping the sections in one widget lets render() hide
  // or show them together.
  body_ = new QWidget;
  auto* body = new QVBoxLayout(body_);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(6);
  // Adds to the body at the moment of the call, so each section must be opened before its own
  // labels are added.
  const auto section = [&](const QString& title, const QString& explanation) {
    QLabel* heading = makeLabel(title, LabelRole::strong);
    body->addSpacing(6);
    body->addWidget(heading);
    if (!explanation.isEmpty()) {
      QLabel* text = makeLabel(explanation, LabelRole::muted);
      text->setWordWrap(true);
      body->addWidget(text);
    }
  };
  section(
      QStringLiteral("Somme pondérée"),
      QStringLiteral("Chaque entrée est multipliée par son poids, on additionne, puis on ajoute le biais."));
  sum_ = richLabel(QStringLiteral("WeightedSum"));
  zCheck_ = richLabel(QStringLiteral("ZCheck"));
  body->addWidget(sum_);
  body->addWidget(zCheck_);

  section(QStringLiteral("Activation"), {});
  activationHint_ = richLabel(QStringLiteral("ActivationHint"), LabelRole::muted);
  activationFormula_ = richLabel(QStringLiteral("ActivationFormula"));
  activationCheck_ = richLabel(QStringLiteral("ActivationCheck"));
  body->addWidget(activationHint_);
  body->addWidget(activationFormula_);
  body->addWidget(activationCheck_);

  section(QStringLiteral("Erreur du neurone (rétropropagation)"), {});
  errorSign_ = richLabel(QStringLiteral("ErrorSign"), LabelRole::muted);
  errorFormula_ = richLabel(QStringLiteral("ErrorFormula"));
  body->addWidget(errorSign_);
  body->addWidget(errorFormula_);
  layout->addWidget(body_);
}

void NeuronPanel::show(const NeuronPanelInput& input) {
  input_ = input;
  inspection_.reset();
  // The inspection is copied and the pointer then cleared, because a later theme change renders
  // again when the caller's object may be gone. A null pointer leaves inspection_ empty, which
  // brings back the waiting line.
  if (input.inspection) inspection_ = *input.inspection;
  input_.inspection = nullptr;
  render();
}

void NeuronPanel::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  // The checks and signs are coloured from the theme: a new theme repaints them.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) render();
}

void NeuronPanel::render() {
  // Indices count from 0 and the title from 1: layer 0, neuron 4 reads "Neurone 5 de la couche 1".
  const QString where = input_.outputLayer ? QStringLiteral("couche de sortie")
                                           : QStringLiteral("couche %1").arg(input_.layer + 1);
  title_->setText(QStringLiteral("Neurone %1 de la %2").arg(input_.neuron + 1).arg(where));
  const ActivationInfo* activation = findActivation(input_.activation);
  badge_->setText(activation ? qs(activation->label) : qs(input_.activation));

  // Until the engine answers for this very neuron, the numbers of another one would mislead.
  const bool matches =
      inspection_ && inspection_->layer == input_.layer && inspection_->neuron == input_.neuron;
  // Empty when the inspection is for another neuron or when neuronSum gives no result. The title
  // and badge are already set by then, so the card names the requested neuron while it waits.
  const std::optional<NeuronSum> sum = matches ? neuronSum(*inspection_) : std::nullopt;
  reading_->setVisible(!sum);
  body_->setVisible(bool(sum));
  if (!sum) return;

  // The plain part is escaped before the bold number is appended; escaping the whole would show
  // the tags as text. The parentheses keep a negative bias readable, as in 1.5 + (-0.25).
  sum_->setText(QStringLiteral("z = Σ wᵢ·xᵢ + b = %1 + (%2) = ")
                    .arg(formatNumber(sum->sum, 5), formatNumber(sum->bias, 5))
                    .toHtmlEscaped() +
                boldHtml(formatNumber(sum->z, 6)));
  const QString zText = zCheckText(sum->z, sum->engineZ);
  // Drops the plain mark from zText, since checkHtml adds its own in colour.
  zCheck_->setText(checkHtml(valuesAgree(sum->z, sum->engineZ), zText.mid(1)));

  const bool softmax = input_.activation == "softmax";
  activationHint_->setText(activation ? qs(activation->hint).toHtmlEscaped() : QString());
  QString formula = QStringLiteral("a = ") + (activation ? formulaBody(activation->formula) : QString());
  // Softmax has no f of a single z, so this step is left out for it.
  if (!softmax) formula += QStringLiteral(" = f(%1)").arg(formatNumber(sum->z, 4));
  // The result shown is the engine's value; the recomputed one serves only for the check below.
  activationFormula_->setText(formula.toHtmlEscaped() + QStringLiteral(" = ") +
                              boldHtml(formatNumber(sum->engineA, 6)));
  if (softmax) {
    activationCheck_->setText(
        QStringLiteral(
            "Softmax dépend de toute la couche : chaque sortie est e^z divisé par la somme des e^z de "
            "la couche.")
            .toHtmlEscaped());
  } else {
    // Applies the activation to the z recomputed from the weights, so agreement here covers the
    // sum as well as the function.
    const bool agree = valuesAgree(scalarActivation(input_.activation, sum->z), sum->engineA);
    activationCheck_->setText(agree ? checkHtml(true, QStringLiteral(" Identique à la valeur du moteur."))
                                    : checkHtml(false, QStringLiteral(" Écart avec la valeur du moteur.")));
  }

  QString sign;
  // A positive derivative means the loss grows with z: at dz = 0.2, raising z by 0.01 adds about
  // 0.002 to the loss.
  if (sum->dz > 0) {
    sign = QStringLiteral("Positive : pour réduire l’erreur, z doit baisser.");
  } else if (sum->dz < 0) {
    sign = QStringLiteral("Négative : pour réduire l’erreur, z doit monter.");
  } else {
    sign = QStringLiteral("Nulle : ce neurone ne contribue pas à l’erreur sur cet exemple");
    // ReLU is flat for z ≤ 0, so no error passes through it. The test on z is needed because dz
    // can also be zero while the neuron is active.
    if (input_.activation == "relu" && sum->z <= 0) sign += QStringLiteral(" (ReLU éteinte : z ≤ 0)");
    sign += QStringLiteral(".");
  }
  errorSign_->setText(
      (QStringLiteral("dL/dz indique comment la perte varierait si z augmentait. ") + sign).toHtmlEscaped());
  const QString dz = formatNumber(sum->dz, 6);
  // Same colours as the circle outlines of the network drawing: grad-up when z must fall,
  // grad-down when it must rise, none at zero.
  const QString dzHtml = sum->dz > 0   ? QStringLiteral("<b>%1</b>").arg(tonedHtml(dz, Token::GradUp))
                         : sum->dz < 0 ? QStringLiteral("<b>%1</b>").arg(tonedHtml(dz, Token::GradDown))
                                       : boldHtml(dz);
  // Non-breaking spaces keep a line from wrapping next to the dot.
  const QString separator = QStringLiteral("\u00A0·\u00A0");
  // Both follow from z = Σ wᵢ·xᵢ + b: a weight's effect on z is its input, the bias's is 1. With
  // dL/dz = 0.5 and xᵢ = 2, dL/dwᵢ is 1 and dL/db is 0.5.
  errorFormula_->setText(QStringLiteral("dL/dz = ") + dzHtml + separator +
                         QStringLiteral("dL/dwᵢ = dL/dz × xᵢ") + separator + QStringLiteral("dL/db = dL/dz"));
}

}  // namespace kelvora
