/*
 * Draws one step of a field's chain: its position, the buttons that move or remove it, the editors
 * of its parameters and what fitting measured. The constructor picks the editors by step type, and
 * they send their edits through change(), which writes a whole StepSpec back to the plan at field_
 * and index_. showFitted() runs at the end of construction and again for later results; it touches
 * only the input callout and the fitted box, so the editors keep their text and focus.
 */
#include "interface/encoding/views/step_row.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "interface/encoding/step_catalogue.h"
#include "interface/encoding/views/encoding_view_parts.h"
#include "interface/encoding/views/encoding_view_rules.h"
#include "interface/shell/core/number_text.h"
#include "interface/shell/core/text.h"
#include "interface/shell/widgets/callout.h"
#include "interface/shell/widgets/number_fields.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/plan_actions.h"
#include "interface/shell/workspace/workspace.h"

namespace kelvora {

namespace {

// The order here is the order in the combo box. Only the labels are meant for reading; the choice
// is stored and found again by the name from imputeStrategyName().
const QList<QPair<ImputeStrategy, QString>>& imputeStrategies() {
  static const QList<QPair<ImputeStrategy, QString>> list{
      {ImputeStrategy::median, QStringLiteral("médiane")},
      {ImputeStrategy::mean, QStringLiteral("moyenne")},
      {ImputeStrategy::mode, QStringLiteral("valeur la plus fréquente")},
      {ImputeStrategy::constant, QStringLiteral("constante")}};
  return list;
}

// The text can be empty, as for the button with only an icon, so the name serves as both tooltip
// and accessible name.
QPushButton* smallButton(const QString& text, const QString& name) {
  auto* button = makeButton(text, ButtonKind::ghost);
  button->setToolTip(name);
  button->setAccessibleName(name);
  button->setStyleSheet(QStringLiteral("padding: 4px 8px;"));
  return button;
}

}  // namespace

// Both indexes must exist in the current plan, as they are used unchecked. The row keeps them for
// its whole life; after a change of plan the chain makes new rows instead of renumbering these.
StepRow::StepRow(Workspace& workspace, int fieldIndex, int stepIndex, const FittedField* fitted,
                 QWidget* parent)
    : QFrame(parent),
      workspace_(workspace),
      field_(fieldIndex),
      index_(stepIndex),
      step_(workspace.encoding().fields[size_t(fieldIndex)].steps[size_t(stepIndex)]) {
  const StepTypeInfo& info = stepTypeInfo(step_.type);
  styleAs(this, FigureStyle::plain);
  setObjectName(QStringLiteral("StepRow"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 8, 12, 10);
  layout->setSpacing(6);

  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  top->addWidget(makeBadge(QString::number(index_ + 1), BadgeStyle::accent));
  auto* label = new QLabel(stepLabel(step_.type));
  styleAs(label, LabelRole::strong);
  label->setWordWrap(true);
  top->addWidget(label, 1);
  if (info.fitted) {
    auto* badge = makeBadge(QStringLiteral("ajusté sur l’entraînement"), BadgeStyle::muted);
    badge->setToolTip(QStringLiteral("Ses paramètres sont mesurés sur le jeu d’entraînement seul"));
    top->addWidget(badge);
  }
  const int count = int(workspace.encoding().fields[size_t(field_)].steps.size());
  auto* up = smallButton(QStringLiteral("↑"), QStringLiteral("Monter"));
  // The ends are disabled so that moveStep() gets only positions inside the chain. With three
  // steps, the row at index 0 cannot go up to -1 and the row at index 2 cannot go down to 3.
  up->setEnabled(index_ > 0);
  auto* down = smallButton(QStringLiteral("↓"), QStringLiteral("Descendre"));
  down->setEnabled(index_ < count - 1);
  auto* remove = smallButton(QString(), QStringLiteral("Supprimer l’étape"));
  setButtonIcon(remove, QStringLiteral("trash"));
  connect(up, &QPushButton::clicked, this, [this] { moveStep(workspace_, field_, index_, index_ - 1); });
  connect(down, &QPushButton::clicked, this, [this] { moveStep(workspace_, field_, index_, index_ + 1); });
  connect(remove, &QPushButton::clicked, this, [this] { removeStep(workspace_, field_, index_); });
  for (QPushButton* b : {up, down, remove}) top->addWidget(b);
  layout->addLayout(top);

  QString hint = info.hint;
  // A custom step shows the name of its transform in place of the catalogue's hint, or says that
  // the transform was not found when its id matches none.
  if (step_.type == StepType::custom) {
    const CustomTransform* t = findTransform(workspace.transforms(), step_.transformId.value_or(QString()));
    hint = t ? t->name : QStringLiteral("transformation introuvable");
  }
  if (!hint.isEmpty()) layout->addWidget(wrappedLabel(hint, LabelRole::faint));
  // A script after other steps works on their output, and its numbers take their place.
  input_ = new Callout(CalloutKind::info);
  input_->setObjectName(QStringLiteral("CustomStepInput"));
  input_->hide();
  layout->addWidget(input_);
  if (QWidget* params = makeParameters()) layout->addWidget(params);
  // The fitted texts have their own box, so they can be replaced later without touching the rest
  // of the row. It stays hidden while empty and takes no space.
  fittedBox_ = new QWidget;
  auto* box = new QVBoxLayout(fittedBox_);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(layout->spacing());
  fittedBox_->hide();
  layout->addWidget(fittedBox_);
  // This comes last because showFitted() writes into input_ and fittedBox_, which must both exist
  // by then.
  showFitted(fitted);
}

// A null pointer is allowed: the fitted box then ends up empty and hidden, while the callout still
// gets whatever customStepInputText() says without a result.
void StepRow::showFitted(const FittedField* fitted) {
  const QString input = customStepInputText(workspace_.encoding().fields[size_t(field_)], index_,
                                            workspace_.transforms(), fitted);
  if (input_->text() != input) input_->setText(input);
  input_->setVisible(!input.isEmpty());
  // The explanation first ("→ "), then each warning ("⚠ ").
  QStringList texts;
  // The fitted field may hold fewer steps than the plan. With two fitted steps, the row at index 2
  // gets no text instead of reading past the end.
  if (fitted && index_ < int(fitted->steps.size())) {
    const FittedStep& f = fitted->steps[size_t(index_)];
    if (!f.explanation.isEmpty()) texts << QStringLiteral("→ ") + f.explanation;
    for (const QString& w : f.warnings) texts << QStringLiteral("⚠ ") + w;
  }
  // With the same texts the labels are kept, along with any selection the user made in them. On
  // the first call an empty list also stops here, and the box stays hidden.
  if (texts == fittedTexts_) return;
  fittedTexts_ = texts;
  deleteLayoutItems(fittedBox_->layout());
  for (const QString& text : texts) {
    // The prefixes added above tell the two kinds apart. An explanation starts with its arrow, so
    // it is never taken for a warning, whatever its own text begins with.
    const bool warning = text.startsWith(QStringLiteral("⚠ "));
    auto* label = wrappedLabel(text, warning ? LabelRole::warn : LabelRole::none);
    label->setObjectName(warning ? QStringLiteral("FittedWarning") : QStringLiteral("FittedExplanation"));
    if (!warning) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fittedBox_->layout()->addWidget(label);
  }
  fittedBox_->setVisible(!texts.isEmpty());
}

// The edit is applied to a copy and the whole step is sent, so the parameters that the editor does
// not handle keep their values.
template <class Change>
void StepRow::change(Change&& apply) {
  StepSpec changed = step_;
  apply(changed);
  setStep(workspace_, field_, index_, changed);
}

// Returns null for a step type without parameters, and the constructor then adds nothing.
QWidget* StepRow::makeParameters() {
  const StepType type = step_.type;
  QWidget* editors = nullptr;
  if (type == StepType::impute)
    editors = makeImpute();
  else if (type == StepType::clip)
    editors = makeClip();
  else if (type == StepType::oneHot || type == StepType::bagOfWords)
    editors = makeCount();
  else if (type == StepType::custom)
    editors = makeCustom();
  // The cast relies on each editor box coming from parameterBox(), which gives it a QHBoxLayout; a
  // new editor must start from there too. The stretch keeps the fields to the left.
  if (editors) static_cast<QHBoxLayout*>(editors->layout())->addStretch(1);
  return editors;
}

namespace {

QWidget* parameterBox() {
  auto* box = new QWidget;
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 2, 0, 0);
  layout->setSpacing(10);
  return box;
}

}  // namespace

QWidget* StepRow::makeImpute() {
  QWidget* box = parameterBox();
  auto* strategy = new QComboBox;
  strategy->setAccessibleName(QStringLiteral("Stratégie"));
  for (const auto& [value, label] : imputeStrategies()) strategy->addItem(label, imputeStrategyName(value));
  // A step without a strategy is shown as the median; the plan itself is not written until the
  // user picks an entry.
  const ImputeStrategy current = step_.strategy.value_or(ImputeStrategy::median);
  strategy->setCurrentIndex(std::max(0, strategy->findData(imputeStrategyName(current))));
  connect(strategy, &QComboBox::activated, this, [this, strategy](int i) {
    const auto value = parseImputeStrategy(strategy->itemData(i).toString());
    if (value) change([&](StepSpec& st) { st.strategy = value; });
  });
  box->layout()->addWidget(strategy);
  // The value field is decided when the row is made, so choosing the constant shows it only once
  // the chain has built the row again.
  if (current == ImputeStrategy::constant) {
    auto* value = new QLineEdit(step_.value.value_or(QString()));
    value->setPlaceholderText(QStringLiteral("valeur"));
    value->setAccessibleName(QStringLiteral("valeur"));
    connect(value, &QLineEdit::editingFinished, this, [this, value] {
      const QString text = value->text();
      change([&](StepSpec& st) {
        if (st.value != text) st.value = text;
      });
    });
    box->layout()->addWidget(value);
  }
  return box;
}

QWidget* StepRow::makeClip() {
  QWidget* box = parameterBox();
  const StepSpec& defaults = stepTypeInfo(step_.type).defaults;
  for (const bool isMin : {true, false}) {
    const std::optional<double> stored = isMin ? step_.min : step_.max;
    // The bound shown is the step's own, else the catalogue's default, else 0 for min and 1 for
    // max.
    const double fallback = (isMin ? defaults.min : defaults.max).value_or(isMin ? 0 : 1);
    // Read with a decimal comma or point, written the French way.
    const auto shown = [](double x) { return canonicalNumber(x).replace(u'.', u','); };
    auto* input = new QLineEdit(shown(stored.value_or(fallback)));
    input->setAccessibleName(isMin ? QStringLiteral("min") : QStringLiteral("max"));
    input->setMaximumWidth(140);
    // stored and fallback are copies from when the row was made; they serve both to restore the
    // text and to recognise an unchanged value.
    connect(input, &QLineEdit::editingFinished, this, [this, input, isMin, stored, fallback, shown] {
      const QString typed = trimmed(input->text());
      const ReadNumber read = readNumberText(typed);
      // The typed text was read beforehand because setText() replaces it. Typing "abc" over 0,5
      // brings 0,5 back, while the refusal still receives "abc".
      if (!read.isFinite()) {
        input->setText(shown(stored.value_or(fallback)));
        refuseFieldValue(input, typed, QStringLiteral("il faut un nombre"));
        return;
      }
      clearFieldRefusal(input);
      // editingFinished also comes when the field merely loses focus, so an equal value is not
      // written again. If the step had no bound, leaving the field stores the one displayed.
      if (stored && *stored == read.value) return;
      change([&](StepSpec& st) { (isMin ? st.min : st.max) = read.value; });
    });
    box->layout()->addWidget(captioned(isMin ? QStringLiteral("min") : QStringLiteral("max"), input));
  }
  return box;
}

QWidget* StepRow::makeCount() {
  QWidget* box = parameterBox();
  const bool oneHot = step_.type == StepType::oneHot;
  auto* input = new IntegerSpinBox;
  // The range comes before the value, because a spin box clamps what it is given to its current
  // range. QSpinBox stops at 99 by default, so a vocabulary of 150 set first could be cut.
  input->setRange(1, oneHot ? 200 : 1000);
  const std::optional<double> stored = oneHot ? step_.maxCategories : step_.vocabSize;
  input->setValue(int(std::lround(stored.value_or(oneHot ? 20 : 50))));
  const QString caption =
      oneHot ? QStringLiteral("catégories au plus") : QStringLiteral("mots du vocabulaire");
  input->setAccessibleName(caption);
  input->setMinimumWidth(110);
  connect(input, &QSpinBox::editingFinished, this, [this, input, oneHot, stored] {
    const double value = input->value();
    // The comparison is with the unrounded stored number: a stored 20 is left alone, while an
    // unset one is written as the displayed count when editing finishes.
    if (stored && *stored == value) return;
    change([&](StepSpec& st) { (oneHot ? st.maxCategories : st.vocabSize) = value; });
  });
  box->layout()->addWidget(captioned(caption, input));
  return box;
}

QWidget* StepRow::makeCustom() {
  QWidget* box = parameterBox();
  auto* choice = new QComboBox;
  choice->setAccessibleName(QStringLiteral("Transformation"));
  for (const CustomTransform& t : workspace_.transforms())
    choice->addItem(QStringLiteral("%1 (v%2)").arg(t.name).arg(t.version), t.id);
  const QString id = step_.transformId.value_or(QString());
  const int at = choice->findData(id);
  // An id that matches no transform gets an entry of its own, still carrying that id. Without it
  // the box would show the first transform as if the step used it.
  if (at < 0) {
    choice->addItem(QStringLiteral("transformation introuvable"), id);
    choice->setCurrentIndex(choice->count() - 1);
  } else {
    choice->setCurrentIndex(at);
  }
  connect(choice, &QComboBox::activated, this, [this, choice](int i) {
    const QString chosen = choice->itemData(i).toString();
    change([&](StepSpec& st) { st.transformId = chosen; });
  });
  box->layout()->addWidget(choice);
  auto* open = makeButton(QStringLiteral("Ouvrir l’éditeur"));
  setButtonIcon(open, QStringLiteral("code"));
  // Only a transform found in the workspace can be opened. The id is the one the row was made
  // with, and the signal is passed on by the chain.
  open->setEnabled(at >= 0);
  connect(open, &QPushButton::clicked, this, [this, id] { emit openTransformRequested(id); });
  box->layout()->addWidget(open);
  return box;
}

}  // namespace kelvora
