/*
 * Edits the training settings and the display pace held by the workspace. Input goes one way
 * through commit() for the form and applyDisplay() for the sliders; refresh() goes the other way
 * and copies the workspace back into the widgets. It blocks their signals while doing so,
 * otherwise showing a value would count as editing it. The fields hold no meaningful values until
 * the first refresh(), which the owner must call after construction and whenever the workspace
 * changes.
 */
#include "interface/lab/views/training_settings_panel.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "engine/training_settings.h"
#include "interface/shell/widgets/number_fields.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/engine_actions.h"
#include "interface/shell/workspace/training_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"

namespace kelvora {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Wide enough to pass any value on where a setting has no bound of its own.
constexpr double kAnyNumber = 1e15;

// The bounds the project reader holds each setting to: a value it would refuse when the
// project is opened again is refused here, where it is typed, with the reader's words.
void applyReaderRange(QDoubleSpinBox* field, double TrainingSettings::*member) {
  // The ranges, whole-number rule and error text used below belong to DecimalSpinBox, so another
  // kind of spin box is left unchanged.
  auto* decimal = qobject_cast<DecimalSpinBox*>(field);
  if (!decimal) return;
  for (const TrainingSettingRange& range : trainingSettingRanges()) {
    // Entries are matched by pointer to member, not by name or position. A setting without an
    // entry keeps the wide range from numberField().
    if (range.value != member) continue;
    // Narrowing the range moves the field's blank start value; the settings come in refresh().
    const QSignalBlocker block(decimal);
    // An infinite bound becomes the wide finite one: a minimum of 0 with no maximum gives 0 to
    // 1e15.
    decimal->setRange(std::isfinite(range.min) ? range.min : -kAnyNumber,
                      std::isfinite(range.max) ? range.max : kAnyNumber);
    decimal->setWholeNumbers(range.whole);
    decimal->setRangeText(QStringLiteral("il faut un nombre") + qs(range.bounds));
  }
}

}  // namespace

// The workspace, UI state and engine are kept as references, so they must outlive the panel.
TrainingSettingsPanel::TrainingSettingsPanel(Workspace& workspace, UiState& ui, EngineClient& engine,
                                             QWidget* parent)
    : QFrame(parent), workspace_(workspace), ui_(ui), engine_(engine) {
  setObjectName(QStringLiteral("TrainingSettings"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);

  layout->addWidget(buildSettingsCard());
  layout->addWidget(buildDisplayCard());
}

// "Réglages de l’entraînement": the optimizer, the numbers of the training and early stopping.
QFrame* TrainingSettingsPanel::buildSettingsCard() {
  auto* settings = new QFrame;
  styleAs(settings, StyleFlag::card);
  auto* settingsLayout = new QVBoxLayout(settings);
  settingsLayout->setContentsMargins(18, 16, 18, 16);
  settingsLayout->addWidget(makeLabel(QStringLiteral("Réglages de l’entraînement"), LabelRole::heading));
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  optimizer_ = new QComboBox;
  optimizer_->setObjectName(QStringLiteral("Optimizer"));
  // Each item carries its kind as data. commit() and refresh() go through that data, so the order
  // of the catalogue does not affect which optimizer is chosen.
  for (const OptimizerInfo& info : optimizerCatalogue()) optimizer_->addItem(qs(info.label), int(info.kind));
  // activated is emitted for a choice by the user, not when code sets the index.
  connect(optimizer_, &QComboBox::activated, this, [this] { commit(); });
  form->addRow(QStringLiteral("Optimiseur"), optimizer_);
  optimizerHint_ = makeLabel({}, LabelRole::faint);
  optimizerHint_->setWordWrap(true);
  form->addRow(QString(), optimizerHint_);
  optimizerFormula_ = makeLabel({}, LabelRole::faint);
  optimizerFormula_->setWordWrap(true);
  form->addRow(QString(), optimizerFormula_);

  learningRate_ = numberField(
      "LearningRate", 0.001,
      QStringLiteral("Taille du pas : trop grand, l’apprentissage diverge ; trop petit, il traîne"));
  form->addRow(QStringLiteral("Taux d’apprentissage η"), learningRate_);
  momentum_ = numberField("Momentum", 0.05, {});
  // Kept as a member, unlike the other row labels, because refresh() hides it together with its
  // field.
  momentumLabel_ = new QLabel(QStringLiteral("Momentum μ"));
  form->addRow(momentumLabel_, momentum_);
  batchSize_ =
      numberField("BatchSize", 1,
                  QStringLiteral("Nombre d’exemples dont on moyenne le gradient avant chaque mise à jour"));
  form->addRow(QStringLiteral("Taille de lot"), batchSize_);
  epochs_ =
      numberField("Epochs", 1, QStringLiteral("Une époque = un passage sur tout le jeu d’entraînement"));
  form->addRow(QStringLiteral("Époques"), epochs_);
  weightDecay_ =
      numberField("WeightDecay", 0.0001, QStringLiteral("Pénalise les grands poids (régularisation L2)"));
  form->addRow(QStringLiteral("Régularisation L2 λ"), weightDecay_);
  seed_ = numberField(
      "Seed", 1,
      QStringLiteral("Même graine, même tirage des poids et même ordre des exemples : même résultat"));
  form->addRow(QStringLiteral("Graine"), seed_);
  // These calls run before patience_ is created, while commit() reads all the fields. The signal
  // blocker in applyReaderRange() is what keeps a moved start value from calling commit() on a
  // half-built form.
  applyReaderRange(learningRate_, &TrainingSettings::learningRate);
  applyReaderRange(momentum_, &TrainingSettings::momentum);
  applyReaderRange(batchSize_, &TrainingSettings::batchSize);
  applyReaderRange(epochs_, &TrainingSettings::epochs);
  applyReaderRange(weightDecay_, &TrainingSettings::weightDecay);
  applyReaderRange(seed_, &TrainingSettings::seed);
  patience_ =
      numberField("Patience", 1,
                  QStringLiteral("Arrête l’entraînement quand la perte de validation ne s’est pas améliorée "
                                 "depuis ce nombre d’époques, et reprend les poids de la meilleure époque. "
                                 "0 : désactivé"));
  // The special text appears when the field is at its minimum, so the range must start at 0 for
  // "désactivé" to stand for 0.
  patience_->setRange(0, kMaxPatience);
  patience_->setSpecialValueText(QStringLiteral("désactivé"));
  form->addRow(QStringLiteral("Arrêt anticipé"), patience_);
  settingsLayout->addLayout(form);
  return settings;
}

// "Affichage": how fast the training goes and how often the screen follows it.
QFrame* TrainingSettingsPanel::buildDisplayCard() {
  auto* display = new QFrame;
  styleAs(display, StyleFlag::card);
  auto* displayLayout = new QVBoxLayout(display);
  displayLayout->setContentsMargins(18, 16, 18, 16);
  displayLayout->addWidget(makeLabel(QStringLiteral("Affichage"), LabelRole::heading));
  speedLabel_ = makeLabel({}, LabelRole::muted);
  speedLabel_->setObjectName(QStringLiteral("SpeedLabel"));
  speed_ = new QSlider(Qt::Horizontal);
  speed_->setObjectName(QStringLiteral("Speed"));
  speed_->setRange(0, 60);
  speed_->setAccessibleName(QStringLiteral("Vitesse"));
  refreshLabel_ = makeLabel({}, LabelRole::muted);
  refreshLabel_->setObjectName(QStringLiteral("RefreshLabel"));
  refresh_ = new QSlider(Qt::Horizontal);
  refresh_->setObjectName(QStringLiteral("Refresh"));
  refresh_->setRange(3, 100);  // tens of milliseconds: 30 to 1000 in steps of 10
  refresh_->setAccessibleName(QStringLiteral("Rafraîchissement de l’écran"));
  for (QSlider* slider : {speed_, refresh_}) {
    // Applied when let go (or moved by the keyboard), so that a running training takes the
    // new values at once; while dragging only the labels follow.
    connect(slider, &QSlider::valueChanged, this, [this, slider] {
      refreshDisplayLabels();
      if (!slider->isSliderDown()) applyDisplay();
    });
    // The handler above skips applying during a drag, so the release has to do it, once, with the
    // final position.
    connect(slider, &QSlider::sliderReleased, this, [this] { applyDisplay(); });
  }
  displayLayout->addWidget(speedLabel_);
  displayLayout->addWidget(speed_);
  displayLayout->addWidget(refreshLabel_);
  displayLayout->addWidget(refresh_);
  QLabel* note =
      makeLabel(QStringLiteral(
                    "Le calcul ne ralentit pas avec l’affichage : seul l’écran est rafraîchi moins souvent."),
                LabelRole::faint);
  note->setWordWrap(true);
  displayLayout->addWidget(note);
  return display;
}

QDoubleSpinBox* TrainingSettingsPanel::numberField(const char* objectName, double step,
                                                   const QString& tooltip) {
  // Read with a decimal comma or point, written the French way; typed values are kept as typed.
  auto* field = new DecimalSpinBox;
  field->setObjectName(QString::fromLatin1(objectName));
  field->setSingleStep(step);
  field->setRange(-kAnyNumber, kAnyNumber);
  field->setToolTip(tooltip);
  // Without this, each keystroke would commit: typing 0,05 would pass through 0 on the way. The
  // value is reported when editing ends instead.
  field->setKeyboardTracking(false);
  // Connected after the range is set, so that creating a field cannot trigger commit().
  connect(field, &QDoubleSpinBox::valueChanged, this, [this] { commit(); });
  return field;
}

void TrainingSettingsPanel::commit() {
  // Starts from the current settings, so that members without a field here keep their values. The
  // fields are all read, whichever one changed; a hidden momentum is written back too and is still
  // there when SGD is chosen again.
  TrainingSettings settings = workspace_.training();
  settings.optimizer = OptimizerKind(optimizer_->currentData().toInt());
  settings.learningRate = learningRate_->value();
  settings.momentum = momentum_->value();
  settings.batchSize = batchSize_->value();
  settings.epochs = epochs_->value();
  settings.weightDecay = weightDecay_->value();
  settings.seed = seed_->value();
  settings.patience = patience_->value();
  editTraining(workspace_, settings);
}

void TrainingSettingsPanel::applyDisplay() {
  // Both sliders are sent together, whichever moved. The refresh slider counts tens of
  // milliseconds, so position 25 is passed as 250.
  applyDisplaySettings(workspace_, engine_, refresh_->value() * 10, speed_->value());
}

void TrainingSettingsPanel::refreshDisplayLabels() {
  // Position 0 means no limit, not a standstill, hence its own wording.
  speedLabel_->setText(speed_->value() == 0
                           ? QStringLiteral("Vitesse : maximale")
                           : QStringLiteral("Vitesse : %1 lot(s) par seconde").arg(speed_->value()));
  refreshLabel_->setText(
      QStringLiteral("Rafraîchissement de l’écran : toutes les %1 ms").arg(refresh_->value() * 10));
}

// Safe to call while the user is editing only because of the checks in the helper below; keep new
// fields going through it.
void TrainingSettingsPanel::refresh(bool running) {
  const TrainingSettings& t = workspace_.training();
  const auto set = [](QDoubleSpinBox* field, double value) {
    // A focused field is skipped so that a refresh during training or after another edit does not
    // overwrite what is being typed. An equal value is skipped too, since setting it again could
    // rewrite the typed text.
    if (field->hasFocus() || field->value() == value) return;
    const QSignalBlocker block(field);
    field->setValue(value);
  };
  {
    const QSignalBlocker block(optimizer_);
    optimizer_->setCurrentIndex(optimizer_->findData(int(t.optimizer)));
  }
  set(learningRate_, t.learningRate);
  set(momentum_, t.momentum);
  set(batchSize_, t.batchSize);
  set(epochs_, t.epochs);
  set(weightDecay_, t.weightDecay);
  set(seed_, t.seed);
  set(patience_, t.patience);
  const OptimizerInfo& info = optimizerInfo(t.optimizer);
  optimizerHint_->setText(qs(info.hint));
  optimizerFormula_->setText(qs(info.formula));
  // The formula is meant for expert mode; the hint above it is shown in both modes.
  optimizerFormula_->setVisible(ui_.expert());
  // The momentum is SGD's alone.
  const bool sgd = t.optimizer == OptimizerKind::sgd;
  momentum_->setVisible(sgd);
  momentumLabel_->setVisible(sgd);
  // The form is locked while the engine runs. The two display sliders are left out on purpose of
  // this list, since their values can be applied to a running training.
  for (QWidget* field :
       {static_cast<QWidget*>(optimizer_), static_cast<QWidget*>(learningRate_),
        static_cast<QWidget*>(momentum_), static_cast<QWidget*>(batchSize_), static_cast<QWidget*>(epochs_),
        static_cast<QWidget*>(weightDecay_), static_cast<QWidget*>(seed_), static_cast<QWidget*>(patience_)})
    field->setEnabled(!running);

  if (!speed_->isSliderDown()) {
    const QSignalBlocker a(speed_), b(refresh_);
    speed_->setValue(int(std::lround(workspace_.engine().batchesPerSecond)));
    // Inverse of the factor 10 in applyDisplay(): 250 ms gives position 25. A stored 20 ms would
    // round to 2 and be held at the slider's minimum of 3, shown as 30 ms, without changing the
    // workspace.
    refresh_->setValue(int(std::lround(workspace_.engine().refreshMs / 10.0)));
  }
  // Needed because the blocked signals above also silence the handler that normally updates these
  // labels.
  refreshDisplayLabels();
}

}  // namespace kelvora
