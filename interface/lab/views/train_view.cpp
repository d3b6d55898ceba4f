/*
 * Builds the training page and keeps it in step with the workspace. Two child pages share the
 * space: a readiness page while data or architecture are missing, and the training page otherwise;
 * refresh() picks one. The buttons do not update the widgets themselves: they call engine and
 * workspace actions, and the display follows when the workspace signals a change. Each refresh
 * takes one live snapshot, null when there is none or it is out of date, and hands it to the
 * header, counters, network, steps and curves so that they all show the same moment.
 */
#include "interface/lab/views/train_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "engine/thread/engine_messages.h"
#include "interface/lab/views/network_view.h"
#include "interface/lab/views/readiness_page.h"
#include "interface/lab/views/step_panel.h"
#include "interface/lab/views/training_counters.h"
#include "interface/lab/views/training_curves.h"
#include "interface/lab/views/training_settings_panel.h"
#include "interface/shell/widgets/callout.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/engine_actions.h"
#include "interface/shell/workspace/model_actions.h"
#include "interface/shell/workspace/training_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"
#include "interface/shell/workspace/workspace_derived.h"

namespace kelvora {

namespace {

QLabel* callout(const QString& objectName, CalloutKind kind) {
  auto* label = new Callout(kind);
  label->setObjectName(objectName);
  return label;
}

// Without a data shape the task falls back to classification, so callers always get a value.
Task taskOf(const Workspace& workspace) {
  const std::optional<DataShape> shape = dataShape(workspace);
  return shape ? shape->task : Task::classification;
}

}  // namespace

TrainView::TrainView(Workspace& workspace, UiState& ui, EngineClient& engine, QWidget* parent)
    : QWidget(parent), workspace_(workspace), ui_(ui), engine_(engine) {
  // The readiness page or the training page, one of them shown. A plain box ignores the hidden
  // one; a stacked layout would measure both, word-wrapped texts included, at every layout pass.
  auto* pages = new QVBoxLayout(this);
  pages->setContentsMargins(0, 0, 0, 0);
  pages->setSpacing(0);
  readiness_ = buildReadiness();
  content_ = buildContent();
  content_->hide();
  pages->addWidget(readiness_);
  pages->addWidget(content_);
  // Changes of other kinds leave this page as it is: anything new that a refresh method reads from
  // the workspace needs its flag in this list.
  connect(&workspace_, &Workspace::changed, this, [this](WorkspaceChanges what) {
    if (what & (WorkspaceChange::Snapshot | WorkspaceChange::Engine | WorkspaceChange::Model |
                WorkspaceChange::Training | WorkspaceChange::Encode | WorkspaceChange::Encoding |
                WorkspaceChange::Dataset | WorkspaceChange::Split | WorkspaceChange::Transforms |
                WorkspaceChange::Runs | WorkspaceChange::Selection))
      refreshWhenSeen();
  });
  connect(&ui_, &UiState::expertChanged, this, [this] { refreshWhenSeen(); });
  // Called directly rather than through refreshWhenSeen(), so that the page has its first state
  // whatever its visibility. It uses the widgets made by both build methods and must come after
  // them.
  refresh();
}

// Another page in front (an encoding being applied, a training watched from the inspection):
// this one catches up when it is shown, rather than lay out and draw every snapshot unseen.
void TrainView::refreshWhenSeen() {
  // Postponed only when the window is visible and this page is not; while the window itself is
  // hidden, the refresh happens at once. The flag holds no count: fifty snapshots arriving behind
  // another page cost one refresh when this one is shown.
  if (window()->isVisible() && !isVisible()) {
    refreshPending_ = true;
    return;
  }
  refresh();
}

void TrainView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The flag is cleared before refreshing, and showing the page with nothing pending costs no
  // refresh.
  if (std::exchange(refreshPending_, false)) refresh();
}

// The two buttons only ask ui_ for another view. This page gives way to the training page when
// refresh() finds its conditions met.
QWidget* TrainView::buildReadiness() {
  const ReadinessPage r = makeReadinessPage(
      QStringLiteral("TrainNotReady"), QStringLiteral("4. Entraînement"),
      QStringLiteral("Pas encore prêt à entraîner"),
      QStringLiteral("Il faut des données encodées à jour et une architecture validée par le moteur."));
  QPushButton* encoding = makeButton(QStringLiteral("Encodage"));
  encoding->setObjectName(QStringLiteral("GoToEncoding"));
  connect(encoding, &QPushButton::clicked, this, [this] { ui_.setView(ViewId::encodage); });
  QPushButton* architecture = makeButton(QStringLiteral("Architecture"), ButtonKind::primary);
  architecture->setObjectName(QStringLiteral("GoToArchitecture"));
  connect(architecture, &QPushButton::clicked, this, [this] { ui_.setView(ViewId::architecture); });
  r.addButton(encoding);
  r.addButton(architecture);
  return r.page;
}

// Creates the member widgets that the refresh methods use without a null check. They are made
// without a parent and get one, which then owns them, through the layouts installed on the page.
QWidget* TrainView::buildContent() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TrainContent"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);

  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  titles->addWidget(makeLabel(QStringLiteral("4. Entraînement"), LabelRole::title));
  QLabel* subtitle =
      makeLabel(QStringLiteral("Un vrai entraînement, sur le processeur, dans un fil de calcul séparé : "
                               "l’interface reste fluide."),
                LabelRole::subtitle);
  subtitle->setWordWrap(true);
  titles->addWidget(subtitle);
  header->addLayout(titles, 1);
  // The buttons go under the titles: beside them they would push a narrow page sideways.
  QHBoxLayout* actions = buildActions();
  layout->addLayout(header);
  layout->addLayout(actions);

  error_ = callout(QStringLiteral("TrainingError"), CalloutKind::bad);
  // refreshHeader() puts a bold tag in this text, so the format is fixed to rich text rather than
  // left to detection.
  error_->setTextFormat(Qt::RichText);
  stale_ = callout(QStringLiteral("TrainingStale"), CalloutKind::warn);
  stale_->setText(
      QStringLiteral("Les réglages, l’encodage ou l’architecture ont changé : le prochain lancement "
                     "repartira d’un réseau neuf."));
  loaded_ = callout(QStringLiteral("LoadedRun"), CalloutKind::info);
  layout->addWidget(error_);
  layout->addWidget(stale_);
  layout->addWidget(loaded_);

  counters_ = new TrainingCounters;
  layout->addWidget(counters_);

  QFrame* networkCard = buildNetworkCard();
  layout->addWidget(networkCard);

  // Kept as a member because resizeEvent() changes its direction.
  columns_ = new QBoxLayout(QBoxLayout::LeftToRight);
  auto* columns = columns_;
  columns->setSpacing(14);
  steps_ = new StepPanel;
  connect(steps_, &StepPanel::stepRequested, this,
          [this](StepKind kind) { stepEngine(workspace_, engine_, kind); });
  columns->addWidget(steps_, 1);
  settings_ = new TrainingSettingsPanel(workspace_, ui_, engine_);
  columns->addWidget(settings_, 1);
  layout->addLayout(columns);

  curves_ = new TrainingCurves;
  layout->addWidget(curves_);
  return page;
}

// Run, stop and reset, in a row that ends in a stretch.
QHBoxLayout* TrainView::buildActions() {
  // The row has no parent yet: buildContent() adds it to the page's layout, which also gives the
  // three buttons their parent.
  auto* actions = new QHBoxLayout;
  primary_ = makeButton(QStringLiteral("Lancer"), ButtonKind::primary);
  primary_->setObjectName(QStringLiteral("RunButton"));
  connect(primary_, &QPushButton::clicked, this, [this] {
    // The state is read at the moment of the click. Only a running engine is paused; with a
    // paused, finished or failed training, or no live snapshot, the same button goes to
    // startEngine().
    const EngineSnapshot* live = liveSnapshot();
    if (live && live->status == EngineStatus::running)
      pauseEngine(engine_);
    else
      startEngine(workspace_, engine_);
  });
  stop_ = makeButton(QStringLiteral("Arrêter"));
  stop_->setObjectName(QStringLiteral("StopButton"));
  setButtonIcon(stop_, QStringLiteral("stop"));
  connect(stop_, &QPushButton::clicked, this, [this] { stopEngine(engine_); });
  reset_ = makeButton(QStringLiteral("Réinitialiser"));
  reset_->setObjectName(QStringLiteral("ResetButton"));
  reset_->setToolTip(QStringLiteral("Nouveau réseau, poids tirés au hasard avec la graine"));
  setButtonIcon(reset_, QStringLiteral("refresh"));
  connect(reset_, &QPushButton::clicked, this, [this] { setupEngine(workspace_, engine_); });
  for (QPushButton* b : {primary_, stop_, reset_}) actions->addWidget(b);
  actions->addStretch(1);
  return actions;
}

// The network as it trains, and the caption under it.
QFrame* TrainView::buildNetworkCard() {
  QFrame* networkCard = makeCard();
  networkCard->setObjectName(QStringLiteral("TrainNetworkCard"));
  network_ = new NetworkView;
  network_->setObjectName(QStringLiteral("TrainNetwork"));
  network_->setDrawingHeight(340);
  // Column 0 of the drawing holds the inputs, so column c is engine layer c - 1: a selection in
  // column 2 focuses layer 1. A selection in column 0 is stored in the workspace but moves no
  // focus.
  connect(network_, &NetworkView::select, this, [this](const NetworkSelection& selection) {
    // The workspace's selection: the inspection view opens on the same neuron.
    selectInNetwork(workspace_, selection);
    // A neuron of a layer: the engine records its next updates for the inspection.
    if (selection.column > 0) focusEngine(engine_, selection.column - 1, int(selection.start));
  });
  networkCard->layout()->addWidget(network_);
  networkCaption_ = makeLabel({}, LabelRole::faint);
  networkCaption_->setObjectName(QStringLiteral("TrainNetworkCaption"));
  networkCaption_->setWordWrap(true);
  networkCard->layout()->addWidget(networkCaption_);
  return networkCard;
}

// At 899 pixels the two parts stack; at 900 they stand side by side.
void TrainView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The step list and the settings side by side need room; on a narrow page they stack.
  columns_->setDirection(width() < 900 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

// Null means either no snapshot or one that no longer matches the current settings, and callers
// treat both as no training. The pointer is borrowed from the workspace, which may replace its
// snapshot: use it within one call and do not store it.
const EngineSnapshot* TrainView::liveSnapshot() const {
  if (!workspace_.currentSnapshot() || engineStale(workspace_)) return nullptr;
  return workspace_.currentSnapshot().get();
}

void TrainView::refresh() {
  // The code below relies on this check: it dereferences the model and the encoded data, here and
  // in refreshNetwork(), without testing them again. On the early return the training page keeps
  // its old contents, hidden, until a later refresh passes.
  if (!currentEncodedData(workspace_) || !architectureValid(workspace_) || !workspace_.model()) {
    content_->hide();
    readiness_->show();
    return;
  }
  readiness_->hide();
  content_->show();
  const EngineSnapshot* live = liveSnapshot();
  const Task task = taskOf(workspace_);
  refreshHeader(live);
  counters_->show(live, workspace_.training(), task);
  refreshNetwork(live);
  const std::shared_ptr<const EncodedData> data = currentEncodedData(workspace_);
  // The layer count comes from the model, not the snapshot, so it is known even when live is null.
  steps_->show(int(layerActivations(*workspace_.model()).size()), live, task, data->classes);
  settings_->refresh(live && live->status == EngineStatus::running);
  curves_->show(live, workspace_.lossPoints(), workspace_.trackedPoints(), task);
}

// With live null all four flags are false: the button reads "Lancer", stop is disabled and reset
// enabled. A training paused after 120 samples has only started set, which gives "Reprendre" and
// enables stop.
void TrainView::refreshHeader(const EngineSnapshot* live) {
  const bool running = live && live->status == EngineStatus::running;
  const bool done = live && live->status == EngineStatus::done;
  const bool failed = live && live->status == EngineStatus::error;
  const bool started = live && live->samplesSeen > 0;
  if (running) {
    primary_->setText(QStringLiteral("Pause"));
    setButtonIcon(primary_, QStringLiteral("pause"));
  } else {
    // A training in error cannot go on: the button starts a new one.
    primary_->setText(started && !done && !failed ? QStringLiteral("Reprendre") : QStringLiteral("Lancer"));
    setButtonIcon(primary_, QStringLiteral("play"));
  }
  // Stop needs at least one sample seen and a training neither finished nor failed, so it works
  // both while running and while paused.
  stop_->setEnabled(live && !done && !failed && started);
  reset_->setEnabled(!running);

  // Read from the workspace's engine state rather than from live, so the message shows even
  // without a live snapshot.
  const QString& error = workspace_.engine().error;
  // Escaped because the label reads rich text: a "<" or "&" in the message must appear as written.
  error_->setText(QStringLiteral("<b>Entraînement interrompu.</b> ") + error.toHtmlEscaped());
  error_->setVisible(!error.isEmpty());
  // Taken from the workspace because liveSnapshot() returns null exactly when the engine is stale,
  // the case this warning is for. With no sample seen there is no training to lose, and the
  // warning stays hidden.
  const auto& snapshot = workspace_.currentSnapshot();
  stale_->setVisible(snapshot && snapshot->samplesSeen > 0 && engineStale(workspace_));
  // Requires a live snapshot in the done state too, so the notice goes away once the loaded
  // network is out of date or trains again.
  const bool loaded = workspace_.engine().loadedRun.has_value() && done;
  if (loaded) {
    // The run's name, as the experiments table shows it; its id only if the run is gone.
    QString name = *workspace_.engine().loadedRun;
    for (const Run& run : workspace_.runs())
      if (run.id == *workspace_.engine().loadedRun) name = run.name;
    loaded_->setText(
        QStringLiteral("Réseau entraîné chargé (%1). Inspectez-le ou évaluez-le ; « Réinitialiser » repart "
                       "de zéro.")
            .arg(name));
  }
  loaded_->setVisible(loaded);
}

void TrainView::refreshNetwork(const EngineSnapshot* live) {
  const ModelSpec& model = *workspace_.model();
  // Structure comes from the model, so the network can be drawn before any training.
  network_->setStructure(layerSizes(model), layerActivations(model));
  // Snapshots carry the parameters only now and then: the latest ones stay drawn.
  network_->setParams(live && workspace_.currentParams() ? std::optional(*workspace_.currentParams())
                                                         : std::nullopt);
  network_->setSelection(workspace_.selection());
  // Both stay unset without live layers, which replaces what an earlier snapshot had drawn.
  // Otherwise values has one entry more than errors, because the inputs come first: two layers
  // give values {x, a0, a1} and errors {dz0, dz1}. Layer l is thus at l + 1 in the first and at l
  // in the second.
  std::optional<std::vector<std::vector<double>>> values, errors;
  if (live && !live->layers.empty()) {
    values.emplace();
    errors.emplace();
    values->push_back(live->layers.front().x);
    for (const LayerState& layer : live->layers) {
      values->push_back(layer.a);
      errors->push_back(layer.dz);
    }
  }
  network_->setValues(values);
  network_->setErrors(errors);
  // Column l is the input of layer l: what dropout switched off for the current example.
  std::vector<std::vector<uint8_t>> switchedOff;
  // Decides whether the caption explains the crossed-out neurons; once one is found, the later
  // layers are no longer searched.
  bool anyOff = false;
  if (live)
    for (const LayerState& layer : live->layers) {
      switchedOff.push_back(layer.switchedOff);
      anyOff = anyOff ||
               std::find(layer.switchedOff.begin(), layer.switchedOff.end(), 1) != layer.switchedOff.end();
    }
  network_->setSwitchedOff(switchedOff);
  // Only the forward and backward phases belong to a layer. The + 1 skips the input column: layer
  // 0 lights column 1. In any other phase, or without a snapshot, the highlight is removed.
  const bool inLayer =
      live && (live->phase.kind == PhaseKind::forward || live->phase.kind == PhaseKind::backward);
  network_->setHighlightLayer(inLayer ? std::optional<int>(live->phase.layer + 1) : std::nullopt);
  if (const std::shared_ptr<const EncodedData> data = currentEncodedData(workspace_)) {
    QStringList inputs, outputs;
    for (const std::string& name : data->inputNames) inputs << QString::fromStdString(name);
    // A classification has one output per class and takes the class names; other tasks use the
    // names of the output values.
    for (const std::string& name : data->task == Task::classification ? data->classes : data->outputNames)
      outputs << QString::fromStdString(name);
    network_->setInputNames(inputs);
    network_->setOutputNames(outputs);
  }
  const bool running = live && live->status == EngineStatus::running;
  // The full stop is added after the optional refresh-rate phrase, so the sentence ends properly
  // with or without it; the dropout sentence follows as a separate one.
  networkCaption_->setText(
      QStringLiteral("Cliquez un neurone pour suivre ses poids pendant les mises à jour (écran "
                     "Inspection). Couleurs : valeurs de l’exemple le plus récent") +
      (running ? QStringLiteral(", rafraîchies à la fréquence choisie") : QString()) + QStringLiteral(".") +
      (anyOff ? QStringLiteral(" Neurones barrés : éteints par le dropout pour cet exemple.") : QString()));
}

}  // namespace kelvora
