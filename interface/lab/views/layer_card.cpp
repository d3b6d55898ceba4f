/*
 * Edits one layer of the model, either a dense layer with its units and activation or a dropout
 * layer with its rate. The constructor builds the fields for both kinds, and show() picks the set
 * to display and fills it from the given layer. An edit is not written into the card: the signal
 * handlers pass it to the workspace through the model actions, with the index that show() stored
 * last. Refreshing therefore has to avoid looking like an edit and must leave alone a field the
 * user is typing in.
 */
#include "interface/lab/views/layer_card.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "interface/shell/core/format.h"
#include "interface/shell/widgets/callout.h"
#include "interface/shell/widgets/flow_layout.h"
#include "interface/shell/widgets/number_fields.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/model_actions.h"

namespace kelvora {

namespace {

// The length is passed because a string_view need not end in a zero byte.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

// Joins the message and its optional hint with one space; without a hint the message stands alone.
QString diagnosticText(const Diagnostic& diagnostic) {
  QString text = QString::fromStdString(diagnostic.message);
  if (diagnostic.hint) text += QLatin1Char(' ') + QString::fromStdString(*diagnostic.hint);
  return text;
}

LayerCard::LayerCard(Workspace& workspace, QWidget* parent) : QFrame(parent), workspace_(workspace) {
  styleAs(this, StyleFlag::card);
  setObjectName(QStringLiteral("LayerCard"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 14);
  layout->setSpacing(8);

  QHBoxLayout* top = buildTopRow();
  layout->addLayout(top);

  sizes_ = makeLabel({}, LabelRole::muted);
  sizes_->setObjectName(QStringLiteral("LayerSizes"));
  sizes_->setWordWrap(true);
  layout->addWidget(sizes_);

  QWidget* unitsGroup = buildUnitsGroup();
  QWidget* activationGroup = buildActivationGroup();
  // The activation goes under the units when the card is narrow.
  auto* fieldsBox = new QWidget;
  auto* flow = new FlowLayout(fieldsBox, 20, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  flow->addWidget(unitsGroup);
  flow->addWidget(activationGroup);
  layout->addWidget(fieldsBox);
  // Kept as a whole so that show() can swap it with rateFields_ in one call, depending on the kind
  // of layer.
  denseFields_ = fieldsBox;

  rateFields_ = buildRateFields();
  layout->addWidget(rateFields_);

  // Said once the field reaches its top: the + button then does nothing more.
  cap_ = makeLabel(QStringLiteral("1024 neurones au plus par couche."), LabelRole::faint);
  cap_->setObjectName(QStringLiteral("LayerUnitsCap"));
  cap_->setVisible(false);
  layout->addWidget(cap_);

  hint_ = makeLabel({}, LabelRole::faint);
  hint_->setWordWrap(true);
  layout->addWidget(hint_);
  formula_ = makeLabel({}, LabelRole::faint);
  formula_->setObjectName(QStringLiteral("LayerFormula"));
  formula_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(formula_);
  diagnostics_ = new QVBoxLayout;
  diagnostics_->setSpacing(6);
  layout->addLayout(diagnostics_);
}

// The layer's title and its remove button.
QHBoxLayout* LayerCard::buildTopRow() {
  auto* top = new QHBoxLayout;
  title_ = makeLabel({}, LabelRole::strong);
  title_->setObjectName(QStringLiteral("LayerTitle"));
  top->addWidget(title_);
  top->addStretch(1);
  remove_ = makeButton({}, ButtonKind::icon);
  remove_->setObjectName(QStringLiteral("RemoveLayer"));
  remove_->setToolTip(QStringLiteral("Supprimer cette couche"));
  remove_->setAccessibleName(QStringLiteral("Supprimer cette couche"));
  setButtonIcon(remove_, QStringLiteral("trash"));
  // index_ is read at the click, not when connecting, so the button acts on the layer that show()
  // set last.
  connect(remove_, &QPushButton::clicked, this, [this] { removeLayer(workspace_, index_); });
  top->addWidget(remove_);
  return top;
}

// "Neurones" with − and + around the field.
QWidget* LayerCard::buildUnitsGroup() {
  auto* unitsGroup = new QWidget;
  auto* fields = new QHBoxLayout(unitsGroup);
  fields->setContentsMargins(0, 0, 0, 0);
  fields->setSpacing(6);
  fields->addWidget(makeLabel(QStringLiteral("Neurones"), LabelRole::muted));
  fewer_ = makeButton(QStringLiteral("−"));
  fewer_->setObjectName(QStringLiteral("FewerUnits"));
  fewer_->setAccessibleName(QStringLiteral("Un neurone de moins"));
  auto* units = new IntegerSpinBox;
  units->setRangeText(QStringLiteral("une couche a de 1 à 1024 neurones"));
  units_ = units;
  units_->setObjectName(QStringLiteral("LayerUnits"));
  units_->setRange(1, 1024);
  // Takes focus by tab or click but not by the wheel, so scrolling the page over the field does
  // not focus it. That matters because show() does not refresh a focused field.
  units_->setFocusPolicy(Qt::StrongFocus);
  units_->setAccessibleName(QStringLiteral("Neurones"));
  more_ = makeButton(QStringLiteral("+"));
  more_->setObjectName(QStringLiteral("MoreUnits"));
  more_->setAccessibleName(QStringLiteral("Un neurone de plus"));
  // Both buttons count from the stored size, not from the field, which may show a clamped value:
  // for a stored 2000 the field reads 1024, yet the minus button asks for 1999.
  connect(fewer_, &QPushButton::clicked, this,
          [this] { setLayerUnits(workspace_, index_, unitsShown_ - 1); });
  connect(more_, &QPushButton::clicked, this, [this] { setLayerUnits(workspace_, index_, unitsShown_ + 1); });
  // Sent on Enter or when the field loses focus, so typing 128 does not pass through layers of 1
  // and 12 neurones.
  connect(units_, &QSpinBox::editingFinished, this,
          [this] { setLayerUnits(workspace_, index_, units_->value()); });
  fields->addWidget(fewer_);
  fields->addWidget(units_);
  fields->addWidget(more_);
  return unitsGroup;
}

QWidget* LayerCard::buildActivationGroup() {
  auto* activationGroup = new QWidget;
  auto* activationRow = new QHBoxLayout(activationGroup);
  activationRow->setContentsMargins(0, 0, 0, 0);
  activationRow->setSpacing(6);
  activationRow->addWidget(makeLabel(QStringLiteral("Activation"), LabelRole::muted));
  activation_ = new QComboBox;
  activation_->setObjectName(QStringLiteral("LayerActivation"));
  activation_->setFocusPolicy(Qt::StrongFocus);
  activation_->setAccessibleName(QStringLiteral("Activation"));
  // The width comes from a fixed number of characters instead of the longest label, so a long
  // activation name does not widen the card.
  activation_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  activation_->setMinimumContentsLength(12);
  // activated is emitted for a choice by the user only, so filling the list or setting its index
  // from code does not write to the workspace.
  connect(activation_, &QComboBox::activated, this, [this](int i) {
    setLayerActivation(workspace_, index_, activation_->itemData(i).toString().toStdString());
  });
  activationRow->addWidget(activation_, 1);
  return activationGroup;
}

// The rate of a dropout layer.
QWidget* LayerCard::buildRateFields() {
  auto* rateFields = new QWidget;
  auto* rateRow = new QHBoxLayout(rateFields);
  rateRow->setContentsMargins(0, 0, 0, 0);
  rateRow->setSpacing(6);
  rateRow->addWidget(makeLabel(QStringLiteral("Taux"), LabelRole::muted));
  rate_ = new DecimalSpinBox;
  rate_->setObjectName(QStringLiteral("DropoutRate"));
  rate_->setAccessibleName(QStringLiteral("Taux de dropout"));
  rate_->setToolTip(QStringLiteral("Part des neurones éteints à chaque exemple, de 0 à 0,9"));
  // Up to 1, so that a rate the engine refuses can be typed and its diagnostic read.
  rate_->setRange(0, 1);
  rate_->setSingleStep(0.05);
  rate_->setDecimals(2);
  rate_->setFocusPolicy(Qt::StrongFocus);
  // As for the units, the rate goes out once typing ends, so entering 0.25 does not first apply
  // 0.2.
  connect(rate_, &QDoubleSpinBox::editingFinished, this,
          [this] { setDropoutRate(workspace_, index_, rate_->value()); });
  rateRow->addWidget(rate_);
  rateRow->addStretch(1);
  return rateFields;
}

// The visible text is the label, while the item data holds the name that the layer stores; the
// edit handler and the lookup in show() both rely on that data.
void LayerCard::fillActivations(bool isOutput) {
  activation_->clear();
  for (const ActivationInfo& info : activationCatalogue()) {
    // Hidden layers offer only what a hidden layer may use; the output layer offers all.
    if (!isOutput && !info.hidden) continue;
    activation_->addItem(qs(info.label), qs(info.name));
  }
  // Remembered so that show() can tell when the list was filled for the other role.
  activationsForOutput_ = isOutput;
}

// Can be called again at any time, also for another index or kind of layer, since it sets the
// title, sizes and fields of the chosen kind anew. inSize is the number of values entering the
// layer; isOutput matters only for a dense layer.
void LayerCard::show(int index, const LayerSpec& layer, double inSize, bool isOutput, bool canDelete,
                     const std::vector<Diagnostic>& diagnostics, bool expert) {
  index_ = index;
  unitsShown_ = layer.units;
  const bool dropout = isDropout(layer);
  denseFields_->setVisible(!dropout);
  rateFields_->setVisible(dropout);
  if (dropout) {
    title_->setText(QStringLiteral("Dropout (couche %1)").arg(index + 1));
    // Both places take the same number, because dropout leaves the size unchanged: 64 values in
    // give "64 → 64".
    sizes_->setText(QStringLiteral("%1 → %1 · aucun paramètre : à l’entraînement, chaque neurone est éteint "
                                   "avec la probabilité du taux")
                        .arg(formatNumber(inSize)));
    // A refresh while the user is typing would replace the unfinished number, so a focused field
    // is left as it is. The blocker keeps setValue from emitting signals during the refresh.
    if (!rate_->hasFocus()) {
      const QSignalBlocker block(rate_);
      rate_->setValue(layer.rate);
    }
    remove_->setVisible(canDelete);
    const LayerKindInfo* kind = findLayerKind("dropout");
    hint_->setText(kind ? qs(kind->description) : QString());
    formula_->setText(QStringLiteral(
        "a = m·x / (1 - taux), m = 0 ou 1 tiré à chaque exemple ; rien n’est éteint hors entraînement"));
    formula_->setVisible(expert);
  } else {
    title_->setText(isOutput ? QStringLiteral("Sortie") : QStringLiteral("Couche cachée %1").arg(index + 1));
    const double params = layerParameterCount(layer, inSize);
    // With 4 inputs and 8 units the formula in brackets reads 4 × 8 weights + 8 biases, which
    // makes 40 parameters.
    sizes_->setText(QStringLiteral("%1 → %2 · %3 param. (%1 × %2 poids + %2 biais)")
                        .arg(formatNumber(inSize), formatNumber(layer.units), formatCount(params)));

    // Each button is off at its end of the range: at 1 neurone only + works, at 1024 only −.
    fewer_->setEnabled(layer.units > 1);
    more_->setEnabled(layer.units < 1024);
    cap_->setVisible(layer.units >= 1024);
    if (!units_->hasFocus()) {
      const QSignalBlocker block(units_);
      // The field holds 1 to 1024; a stored value outside (a document's 2000) is shown clamped
      // while the diagnostics name the stored one.
      units_->setValue(int(std::clamp(layer.units, 1.0, 1024.0)));
    }
    // The list is rebuilt only when it is empty or the card changes between hidden and output
    // layer, as the two roles offer different choices.
    if (activation_->count() == 0 || activationsForOutput_ != isOutput) fillActivations(isOutput);
    {
      const QSignalBlocker block(activation_);
      const int at = activation_->findData(QString::fromStdString(layer.activation));
      // A stored activation that the list does not offer is added under its raw name and selected,
      // so the card shows what the model really holds. With five entries in the list, it becomes
      // the sixth, at index 5.
      if (at < 0)
        activation_->addItem(QString::fromStdString(layer.activation),
                             QString::fromStdString(layer.activation));
      activation_->setCurrentIndex(at < 0 ? activation_->count() - 1 : at);
    }
    remove_->setVisible(canDelete);

    const ActivationInfo* info = findActivation(layer.activation);
    hint_->setText(info ? qs(info->hint) : QString());
    formula_->setText(info ? qs(info->formula) + QStringLiteral("   ·   ") + qs(info->derivative)
                           : QString());
    // An activation missing from the catalogue has no formula, so the line stays hidden even in
    // expert mode.
    formula_->setVisible(expert && info);
  }

  // The callouts of the previous call are removed first; otherwise they would pile up with each
  // refresh.
  clearLayout(diagnostics_);
  bool bad = false;
  for (const Diagnostic& d : diagnostics) {
    auto* label = new Callout(d.level == "error" ? CalloutKind::bad : CalloutKind::warn, diagnosticText(d));
    label->setObjectName(QStringLiteral("LayerDiagnostic"));
    diagnostics_->addWidget(label);
    // One error is enough to mark the card as bad, whatever follows it; warnings alone leave it
    // normal. The state is set on each call, so the mark goes away once the error does.
    bad = bad || d.level == "error";
  }
  restyle(this, bad ? CardState::bad : CardState::normal);
}

}  // namespace kelvora
