#include "interface/lab/views/step_panel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "interface/shell/core/format.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

namespace {

// "[" + the first 8 values (3 decimals) joined by " ; " + " ; …" when there are more + "]".
QString valueList(const std::vector<double>& values) {
  QStringList parts;
  // Exactly 8 values are written without the ellipsis; a ninth adds it.
  for (std::size_t i = 0; i < values.size() && i < 8; ++i) parts << formatNumber(values[i], 3);
  return QStringLiteral("[") + parts.join(QStringLiteral(" ; ")) +
         (values.size() > 8 ? QStringLiteral(" ; …") : QString()) + QStringLiteral("]");
}

}  // namespace

// The list has 2 × layers + 3 entries, 7 for two layers. stepIndex computes positions in this
// order, so a change here must be made there too.
QStringList stepNames(int layers) {
  QStringList names{QStringLiteral("Choisir un exemple")};
  for (int n = 1; n <= layers; ++n) names << QStringLiteral("Avant, couche %1").arg(n);
  names << QStringLiteral("Calculer la perte");
  // Backward entries go from the last layer to the first, the order in which the error travels.
  for (int n = layers; n >= 1; --n) names << QStringLiteral("Arrière, couche %1").arg(n);
  names << QStringLiteral("Mettre à jour les poids");
  return names;
}

// phase.layer counts from 0 while the displayed names count from 1. For two layers, forward gives
// 1 and 2, loss 3, backward 4 for layer 1 and 5 for layer 0, update 6.
int stepIndex(const TrainingPhase& phase, int layers) {
  switch (phase.kind) {
    case PhaseKind::select:
      return 0;
    case PhaseKind::forward:
      return 1 + phase.layer;
    case PhaseKind::loss:
      return 1 + layers;
    case PhaseKind::backward:
      return 2 + layers + (layers - 1 - phase.layer);
    case PhaseKind::update:
      return 2 + 2 * layers;
    case PhaseKind::done:
      return -1;
  }
  // Reached only by a value outside the enumeration; like "done", it marks no entry.
  return -1;
}

// The phase in a snapshot is the step about to run, not the one just finished, which is why the
// texts announce it. showExample relies on the same meaning for the loss.
QString phaseExplanation(PhaseKind kind) {
  switch (kind) {
    case PhaseKind::select:
      return QStringLiteral("Prochaine étape : choisir le prochain exemple du lot.");
    case PhaseKind::forward:
      return QStringLiteral(
          "Prochaine étape : propager l’exemple dans une couche, z = W·x + b puis a = f(z).");
    case PhaseKind::loss:
      return QStringLiteral("Prochaine étape : comparer la sortie à la cible et calculer la perte.");
    case PhaseKind::backward:
      return QStringLiteral(
          "Prochaine étape : rétropropager l’erreur dans une couche et accumuler les gradients.");
    case PhaseKind::update:
      return QStringLiteral("Prochaine étape : appliquer le gradient moyen du lot à tous les poids.");
    case PhaseKind::done:
      return QStringLiteral("Entraînement terminé.");
  }
  return {};
}

QString failureExplanation(const std::optional<std::string>& error) {
  // A divergence is told by the trainer's message, which says so; any other failure (the
  // memory running out...) gets the general sentence, the message itself being shown above.
  if (error && error->find("diverg") != std::string::npos)
    return QStringLiteral(
        "L’entraînement a divergé : la perte est devenue infinie. Baissez le taux d’apprentissage η "
        "dans les réglages, puis « Lancer » repart d’un réseau neuf.");
  return QStringLiteral("L’entraînement s’est arrêté sur une erreur : « Lancer » repart d’un réseau neuf.");
}

namespace {

const QString& idleExplanation() {
  static const QString text = QStringLiteral("Avancez d’une étape pour voir un exemple traverser le réseau.");
  return text;
}

}  // namespace

StepPanel::StepPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("StepPanel"));
  styleAs(this, StyleFlag::card);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 16, 18, 16);
  layout->setSpacing(10);
  layout->addWidget(makeLabel(QStringLiteral("Pas à pas"), LabelRole::heading));
  steps_ = new QVBoxLayout;
  steps_->setSpacing(2);
  layout->addLayout(steps_);
  explanation_ = makeLabel({}, LabelRole::muted);
  explanation_->setObjectName(QStringLiteral("PhaseExplanation"));
  explanation_->setWordWrap(true);
  explanation_->installEventFilter(this);
  layout->addWidget(explanation_);
  auto* buttons = new QHBoxLayout;
  const std::pair<const char*, StepKind> kinds[] = {{"Étape", StepKind::phase},
                                                    {"Exemple", StepKind::sample},
                                                    {"Lot", StepKind::batch},
                                                    {"Époque", StepKind::epoch}};
  for (const auto& [text, kind] : kinds) {
    QPushButton* button = makeButton(QString::fromUtf8(text));
    button->setObjectName(QStringLiteral("Step") + QString::fromUtf8(text));
    connect(button, &QPushButton::clicked, this, [this, kind = kind] { emit stepRequested(kind); });
    buttons->addWidget(button);
    buttons_ << button;
  }
  buttons->addStretch(1);
  layout->addLayout(buttons);

  example_ = new QFrame;
  example_->setObjectName(QStringLiteral("CurrentExample"));
  auto* exampleLayout = new QVBoxLayout(example_);
  exampleLayout->setContentsMargins(0, 6, 0, 0);
  exampleLayout->setSpacing(6);
  exampleTitle_ = makeLabel({}, LabelRole::strong);
  exampleTitle_->setObjectName(QStringLiteral("ExampleTitle"));
  exampleLayout->addWidget(exampleTitle_);
  exampleRows_ = new QVBoxLayout;
  exampleRows_->setSpacing(4);
  exampleLayout->addLayout(exampleRows_);
  layout->addWidget(example_);
  layout->addStretch(1);
}

void StepPanel::show(int layers, const EngineSnapshot* s, Task task,
                     const std::vector<std::string>& classes) {
  const QStringList names = stepNames(layers);
  if (stepLabels_.size() != names.size()) {
    clearLayout(steps_);
    stepLabels_.clear();
    for (const QString& name : names) {
      QLabel* label = makeLabel(name, LabelRole::muted);
      label->setObjectName(QStringLiteral("StepEntry"));
      steps_->addWidget(label);
      stepLabels_ << label;
    }
  }
  const int current = s ? stepIndex(s->phase, layers) : -1;
  for (int i = 0; i < stepLabels_.size(); ++i) {
    stepLabels_[i]->setText((i == current ? QStringLiteral("▸ ") : QStringLiteral("   ")) + names[i]);
    restyle(stepLabels_[i], i == current ? LabelRole::strong : LabelRole::muted);
  }
  const bool failed = s && s->status == EngineStatus::error;
  explanation_->setText(failed ? failureExplanation(s->error)
                        : s    ? phaseExplanation(s->phase.kind)
                               : idleExplanation());
  // Nothing can be stepped while it runs, once it is over, or after a failure.
  const bool busy = s && (s->status == EngineStatus::running || s->status == EngineStatus::done || failed);
  for (QPushButton* button : buttons_) button->setEnabled(!busy);

  // The output of a newly selected example does not exist before it has gone forward.
  const bool exampleShown = s && s->current && !s->layers.empty() && s->phase.kind != PhaseKind::forward;
  if (!exampleShown) {
    example_->hide();
    // The rows are made as soon as the classes are known, so that the first example of a
    // training only fills them in.
    const qsizetype rows = task == Task::classification ? qsizetype(classes.size()) : -1;
    if (rows != builtRows_) buildExampleRows(rows);
    return;
  }
  showExample(*s, task, classes);
  example_->show();
}

bool StepPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == explanation_ &&
      (event->type() == QEvent::Resize || event->type() == QEvent::FontChange ||
       event->type() == QEvent::StyleChange || event->type() == QEvent::Polish))
    reserveExplanationHeight();
  return QFrame::eventFilter(watched, event);
}

void StepPanel::reserveExplanationHeight() {
  const int width = explanation_->contentsRect().width() - 2 * explanation_->margin();
  if (width <= 0) return;
  // Every text shown while steps can be taken; after a failure the buttons are disabled and
  // the longer text may push them.
  QStringList texts{idleExplanation()};
  for (PhaseKind kind : {PhaseKind::select, PhaseKind::forward, PhaseKind::loss, PhaseKind::backward,
                         PhaseKind::update, PhaseKind::done})
    texts << phaseExplanation(kind);
  const QFontMetrics metrics(explanation_->font());
  int tallest = 0;
  for (const QString& text : texts)
    tallest = std::max(tallest, metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height());
  const QMargins margins = explanation_->contentsMargins();
  const int reserved = tallest + margins.top() + margins.bottom() + 2 * explanation_->margin();
  if (explanation_->minimumHeight() != reserved) explanation_->setMinimumHeight(reserved);
}

void StepPanel::showExample(const EngineSnapshot& s, Task task, const std::vector<std::string>& classes) {
  const CurrentSample& sample = *s.current;
  const QString loss = s.phase.kind == PhaseKind::loss
                           ? QStringLiteral("perte à calculer")
                           : QStringLiteral("perte %1").arg(formatNumber(sample.loss, 4));
  exampleTitle_->setText(QStringLiteral("Exemple n° %1 · %2").arg(sample.index + 1).arg(loss));
  const std::vector<double>& output = s.layers.back().a;
  // The rows stay from one snapshot to the next while their number does not change: making
  // and styling them anew at every refresh cost more than the rest of the page.
  const qsizetype rows = task == Task::classification ? qsizetype(output.size()) : -1;
  if (rows != builtRows_) {
    // Made while the example is hidden: widgets added to a shown panel are shown one at a
    // time afterwards, and each of them lays the whole page out again.
    example_->hide();
    buildExampleRows(rows);
  }
  if (task == Task::classification) {
    for (std::size_t k = 0; k < output.size(); ++k) {
      const bool target = int(k) == sample.label;
      const ClassRow& row = classRows_[qsizetype(k)];
      QString name = k < classes.size() ? QString::fromStdString(classes[k]) : QString::number(k + 1);
      if (target) name += QStringLiteral(" ✓ (bonne réponse)");
      row.name->setText(name);
      restyle(row.name, target ? LabelRole::strong : LabelRole::none);
      setProgressValue(row.bar, int(std::clamp(output[k], 0.0, 1.0) * 1000));
      row.share->setText(formatPercent(output[k]));
    }
  } else {
    outputValues_->setText(QStringLiteral("sortie : ") + valueList(output));
    targetValues_->setText(s.target ? QStringLiteral("cible : ") + valueList(*s.target) : QString());
    targetValues_->setVisible(s.target.has_value());
  }
}

void StepPanel::buildExampleRows(qsizetype classRows) {
  clearLayout(exampleRows_);
  classRows_.clear();
  builtRows_ = classRows;
  for (qsizetype k = 0; k < classRows; ++k) {
    auto* layout = new QHBoxLayout;
    ClassRow row;
    row.name = makeLabel({});
    row.name->setObjectName(QStringLiteral("ExampleClass"));
    // The role that showExample gives the rows that are not the answer: set before the label is
    // styled, so that the first example restyles only the answer's row.
    styleAs(row.name, LabelRole::none);
    row.name->setMinimumWidth(120);
    layout->addWidget(row.name, 2);
    row.bar = new QProgressBar;
    row.bar->setTextVisible(false);
    row.bar->setRange(0, 1000);
    row.bar->setFixedHeight(8);
    layout->addWidget(row.bar, 3);
    row.bar->setObjectName(QStringLiteral("ExampleProbability"));
    row.share = makeLabel({}, LabelRole::muted);
    row.share->setObjectName(QStringLiteral("ExampleShare"));
    layout->addWidget(row.share);
    exampleRows_->addLayout(layout);
    classRows_ << row;
  }
  // Output and target values of the other tasks, hidden beside class rows.
  outputValues_ = makeLabel({}, LabelRole::muted);
  targetValues_ = makeLabel({}, LabelRole::muted);
  outputValues_->setObjectName(QStringLiteral("ExampleOutput"));
  targetValues_->setObjectName(QStringLiteral("ExampleTarget"));
  exampleRows_->addWidget(outputValues_);
  exampleRows_->addWidget(targetValues_);
  outputValues_->setVisible(classRows < 0);
  targetValues_->setVisible(classRows < 0);
}

}  // namespace kelvora
