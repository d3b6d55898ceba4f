/*
 * Shows either a page saying that no trained model is ready or the evaluation page, and chooses
 * between them from the workspace's state. Workspace changes, part switches and finished
 * evaluations all pass through refresh(), which updates the labels, the task's section and the try
 * panel, then issues whatever requests are due. Engine replies arrive later, so each callback
 * compares the state it was started for with the present one before it shows anything. Since
 * refresh() runs very often, its steps remember what they last handled and return early when
 * nothing has changed.
 */
#include "interface/lab/views/evaluation_view.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "engine/thread/engine_client.h"
#include "interface/guide/guide_paths.h"
#include "interface/lab/evaluation_logic.h"
#include "interface/lab/prediction.h"
#include "interface/lab/views/autoencoder_section.h"
#include "interface/lab/views/classification_section.h"
#include "interface/lab/views/predict_panel.h"
#include "interface/lab/views/readiness_page.h"
#include "interface/lab/views/regression_section.h"
#include "interface/shell/core/when_settled.h"
#include "interface/shell/widgets/callout.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/engine_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"
#include "interface/shell/workspace/workspace_derived.h"

namespace kelvora {

namespace {

QLabel* wrapped(const QString& text, LabelRole role, const QString& objectName = {}) {
  QLabel* label = makeLabel(text, role);
  label->setWordWrap(true);
  if (!objectName.isEmpty()) label->setObjectName(objectName);
  return label;
}

}  // namespace

void EvaluationView::setExports(DocumentStore& store) { predict_->setExports(&ui_, &store); }

EvaluationView::EvaluationView(Workspace& workspace, UiState& ui, EngineClient& engine,
                               SandboxClient* sandbox, QWidget* parent)
    : QWidget(parent), workspace_(workspace), ui_(ui), engine_(engine), sandbox_(sandbox) {
  setObjectName(QStringLiteral("EvaluationView"));
  stack_ = new QStackedLayout(this);
  // The order fixes the stack's indexes: refresh() selects 0 for the readiness page and 1 for the
  // content.
  stack_->addWidget(buildReadiness());
  stack_->addWidget(buildContent());
  // The mask lists the changes that can alter what active(), the sections or the pending requests
  // read. A new dependency in refresh() needs its flag here, or the page stays outdated until
  // another change arrives.
  connect(&workspace_, &Workspace::changed, this, [this](WorkspaceChanges what) {
    if (what & (WorkspaceChange::Snapshot | WorkspaceChange::Engine | WorkspaceChange::Evaluations |
                WorkspaceChange::Encode | WorkspaceChange::Encoding | WorkspaceChange::Dataset |
                WorkspaceChange::Split | WorkspaceChange::Transforms | WorkspaceChange::Model |
                WorkspaceChange::Training | WorkspaceChange::Project))
      refresh();
  });
  // This comes last because refresh() uses the stack, the buttons, the sections and the try panel,
  // which the two build methods create.
  refresh();
}

QWidget* EvaluationView::buildReadiness() {
  const ReadinessPage r = makeReadinessPage(
      QStringLiteral("EvaluationNotReady"), QStringLiteral("6. Évaluation"),
      QStringLiteral("Pas encore de modèle entraîné"),
      QStringLiteral("L’évaluation mesure un réseau entraîné sur des exemples qu’il n’a jamais vus."));
  QPushButton* go = makeButton(QStringLiteral("Aller à l’entraînement"), ButtonKind::primary);
  go->setObjectName(QStringLiteral("GoToTraining"));
  connect(go, &QPushButton::clicked, this, [this] { ui_.setView(ViewId::entrainement); });
  r.addButton(go);
  return r.page;
}

QWidget* EvaluationView::buildContent() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("EvaluationContent"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  titles->addWidget(makeLabel(QStringLiteral("6. Évaluation"), LabelRole::title));
  sentence_ = wrapped({}, LabelRole::subtitle, QStringLiteral("HonestSentence"));
  titles->addWidget(sentence_);
  layout->addLayout(titles);

  auto* actions = new QHBoxLayout;
  auto* segmented = new QFrame;
  segmented->setObjectName(QStringLiteral("Segmented"));
  auto* segments = new QHBoxLayout(segmented);
  segments->setContentsMargins(3, 3, 3, 3);
  segments->setSpacing(2);
  testButton_ = makeButton({}, ButtonKind::segment);
  testButton_->setObjectName(QStringLiteral("PartTest"));
  validationButton_ = makeButton({}, ButtonKind::segment);
  validationButton_->setObjectName(QStringLiteral("PartValidation"));
  // A checkable button toggles itself when clicked, so clicking the part already shown would
  // uncheck it. The click handlers go through refresh(), which sets both checked states from part_
  // again.
  for (QPushButton* b : {testButton_, validationButton_}) {
    b->setCheckable(true);
    segments->addWidget(b);
  }
  connect(testButton_, &QPushButton::clicked, this, [this] { showPart(DataPart::test); });
  connect(validationButton_, &QPushButton::clicked, this, [this] { showPart(DataPart::validation); });
  actions->addWidget(segmented);
  reevaluate_ = makeButton(QStringLiteral("Réévaluer"));
  reevaluate_->setObjectName(QStringLiteral("ReevaluateButton"));
  setButtonIcon(reevaluate_, QStringLiteral("refresh"));
  connect(reevaluate_, &QPushButton::clicked, this, [this] { evaluate(); });
  actions->addWidget(reevaluate_);
  actions->addStretch(1);
  layout->addLayout(actions);

  errorLabel_ = new Callout(CalloutKind::bad);
  errorLabel_->setObjectName(QStringLiteral("EvaluationError"));
  layout->addWidget(errorLabel_);
  pending_ =
      wrapped(QStringLiteral("Évaluation en cours…"), LabelRole::muted, QStringLiteral("EvaluationPending"));
  layout->addWidget(pending_);

  classification_ = new ClassificationSection;
  regression_ = new RegressionSection;
  autoencoder_ = new AutoencoderSection;
  // All three sections are created hidden and stay in the layout; refreshSections() shows at most
  // one of them, according to the task of the evaluation.
  for (QWidget* section : {static_cast<QWidget*>(classification_), static_cast<QWidget*>(regression_),
                           static_cast<QWidget*>(autoencoder_)}) {
    section->hide();
    layout->addWidget(section);
  }
  layout->addWidget(buildTrySection());
  layout->addStretch(1);
  return page;
}

QWidget* EvaluationView::buildTrySection() {
  QFrame* card = makeCard();
  card->setObjectName(QStringLiteral("TryCard"));
  auto* layout = static_cast<QVBoxLayout*>(card->layout());
  layout->addWidget(wrapped(QStringLiteral("Essayer le modèle sur vos propres valeurs"), LabelRole::heading));
  layout->addWidget(wrapped(
      QStringLiteral("Saisissez une ligne nouvelle et regardez ce que le réseau en dit."), LabelRole::muted));
  auto* buttons = new QHBoxLayout;
  try_ = makeButton(QStringLiteral("Essayer"), ButtonKind::primary);
  try_->setObjectName(QStringLiteral("TryButton"));
  setButtonIcon(try_, QStringLiteral("spark"));
  connect(try_, &QPushButton::clicked, this, [this] { tryModel(); });
  buttons->addWidget(try_);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  tryError_ = new Callout(CalloutKind::bad);
  tryError_->setObjectName(QStringLiteral("TryError"));
  tryError_->hide();
  layout->addWidget(tryError_);
  predict_ = new PredictPanel(sandbox_);
  predict_->hide();
  layout->addWidget(predict_);
  return card;
}

// Results can be shown when a snapshot exists, the engine is not stale, encoded data is current,
// and the network has either seen samples with loss points recorded or come from a loaded run.
// Callers use a true result as leave to dereference the current snapshot and the encoded data.
bool EvaluationView::active() const {
  const auto& snapshot = workspace_.currentSnapshot();
  // The loss points belong to the current setup; until its first snapshot arrives, the one
  // still current may tell of the examples an earlier training saw.
  const bool examplesSeen = snapshot && snapshot->samplesSeen > 0 && !workspace_.lossPoints().empty();
  return snapshot && !engineStale(workspace_) && currentEncodedData(workspace_) &&
         (examplesSeen || workspace_.engine().loadedRun.has_value());
}

// Switching parts only changes which stored evaluation is displayed. It starts no evaluation as
// long as the test part already has one.
void EvaluationView::showPart(DataPart part) {
  part_ = part;
  refresh();
}

// While the page is hidden, refresh() cannot start the first evaluation because of the isVisible()
// check. This gives it another chance when the page appears.
void EvaluationView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  maybeEvaluateAtOnce();
}

void EvaluationView::refresh() {
  if (!active()) {
    stack_->setCurrentIndex(0);
    // The page can become inactive while a try model is loaded; dropping it here keeps it from
    // reappearing with the next network.
    dropTryModel();
    return;
  }
  stack_->setCurrentIndex(1);
  // The pointer needs no null check, because active() has just required current encoded data.
  const std::shared_ptr<const EncodedData> data = currentEncodedData(workspace_);
  testButton_->setText(QStringLiteral("Test (%1)").arg(data->split.test.size()));
  validationButton_->setText(QStringLiteral("Validation (%1)").arg(data->split.validation.size()));
  testButton_->setChecked(part_ == DataPart::test);
  validationButton_->setChecked(part_ == DataPart::validation);
  sentence_->setText(honestMeasureSentence(part_));
  reevaluate_->setEnabled(!busy_);
  errorLabel_->setText(error_);
  errorLabel_->setVisible(!error_.isEmpty());
  // The try model holds the weights of one update: another update makes it stale.
  if (predict_->model() && workspace_.currentSnapshot()->batch != tryBatch_) dropTryModel();
  refreshSections();
  requestDecisionMap();
  requestLatent();
  // This may start an evaluation, which calls refresh() again from inside this call. The nested
  // call ends here because busy_ is already set.
  maybeEvaluateAtOnce();
}

// Visibility is updated on every call, but the costly show() calls run only when the key differs
// from the last one.
void EvaluationView::refreshSections() {
  const auto& evaluation =
      part_ == DataPart::test ? workspace_.evaluations().test : workspace_.evaluations().validation;
  // An empty part is never evaluated: say so rather than wait for it.
  const std::shared_ptr<const EncodedData> data = currentEncodedData(workspace_);
  const bool empty = data && rowsOf(*data, part_).empty();
  pending_->setText(empty ? QStringLiteral("Cet ensemble est vide : il n’y a rien à évaluer.")
                          : QStringLiteral("Évaluation en cours…"));
  pending_->setVisible(!evaluation);
  // The classification fallback is only a placeholder: without an evaluation, the visibility tests
  // below hide all three sections whatever the task.
  const Task task = evaluation ? metricsTask(evaluation->metrics) : Task::classification;
  classification_->setVisible(evaluation && task == Task::classification);
  regression_->setVisible(evaluation && task == Task::regression);
  autoencoder_->setVisible(evaluation && task == Task::autoencoder);
  if (!evaluation) {
    // Clearing the key forces a rebuild when an evaluation comes back, even if the part and the
    // revisions match those shown before.
    shownKey_.clear();
    return;
  }
  // Snapshots arrive many times a second: the displays are rebuilt only when what they show changed.
  const QString key = QStringLiteral("%1/%2/%3/%4/%5")
                          .arg(int(part_))
                          .arg(workspace_.revision(WorkspaceChange::Evaluations))
                          .arg(workspace_.revision(WorkspaceChange::Encode))
                          .arg(workspace_.revision(WorkspaceChange::Dataset))
                          .arg(workspace_.revision(WorkspaceChange::Model));
  // The key joins the part and four revision counters. If only the evaluations move from revision
  // 7 to 8, the second field changes and the section is rebuilt; a snapshot that touches none of
  // the five fields stops here.
  if (key == shownKey_) return;
  shownKey_ = key;
  EvaluationContext context;
  context.part = part_;
  context.data = currentEncodedData(workspace_);
  context.table = workspace_.table();
  // Without an encoding result the list stays empty, so sections cannot count on one source row
  // for each example.
  if (workspace_.encode().result) context.sourceRows = workspace_.encode().result->sourceRows;
  context.model = workspace_.model();
  context.preferredColour = latentColourColumn(workspace_.project().guide);
  if (task == Task::classification) classification_->show(*evaluation, context);
  if (task == Task::regression) regression_->show(*evaluation, context);
  if (task == Task::autoencoder) autoencoder_->show(*evaluation, context, workspace_.profiles().get());
}

// Starts the first evaluation without a click, provided that the page is visible and active,
// nothing is running and the test part has no evaluation yet.
void EvaluationView::maybeEvaluateAtOnce() {
  // Once per setup of the engine: a part that cannot be evaluated is not asked again and again.
  const quint64 engineRevision = workspace_.revision(WorkspaceChange::Engine);
  if (!isVisible() || !active() || busy_ || workspace_.evaluations().test ||
      evaluatedAtOnceFor_ == engineRevision)
    return;
  // The revision is recorded before the outcome is known. After a failure, evaluate() clears busy_
  // and refreshes with the test evaluation still absent; without this mark that refresh would
  // start the same evaluation again, endlessly. The button calls evaluate() directly and can still
  // retry.
  evaluatedAtOnceFor_ = engineRevision;
  evaluate();
}

void EvaluationView::evaluate() {
  if (busy_) return;
  // Set before refresh(), so that the button is disabled at once and the nested
  // maybeEvaluateAtOnce() does not start a second run.
  busy_ = true;
  error_.clear();
  refresh();
  auto* watcher = new QFutureWatcher<void>(this);
  // Connected before setFuture(), so that a future which has already finished still reaches the
  // handler. The watcher is a child of the view, so no handler runs once the view is destroyed.
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
    watcher->deleteLater();
    try {
      // The future is already finished, so this does not block; it is called to rethrow an
      // exception stored in the future, which the catch turns into the error text.
      watcher->future().waitForFinished();
    } catch (...) {
      error_ = errorText(std::current_exception());
    }
    // Cleared before refresh(), which derives the button's enabled state from it.
    busy_ = false;
    refresh();
  });
  watcher->setFuture(evaluateParts(workspace_, engine_));
}

// Requests the background once for each test evaluation, whichever part is on screen. Evaluations
// are compared by pointer, so a new evaluation object triggers a new request even if its numbers
// are equal.
void EvaluationView::requestDecisionMap() {
  const std::shared_ptr<const Evaluation> test = workspace_.evaluations().test;
  if (test == mapFor_) return;
  // Recorded before the request is made, so later refreshes do not repeat it. A request that fails
  // is therefore not retried until the test evaluation changes.
  mapFor_ = test;
  // The old background goes away immediately, as it was computed for another evaluation; the plot
  // has none until the reply arrives or when there are no bounds.
  classification_->setDecisionMap(std::nullopt);
  const std::shared_ptr<const EncodedData> data = currentEncodedData(workspace_);
  const std::optional<PlotBounds> bounds = test && data ? decisionMapBounds(*data) : std::nullopt;
  if (!bounds) return;
  const quint64 request = ++requests_;
  // The callback holds `test` as a shared pointer, which keeps that evaluation alive. Its address
  // cannot be reused meanwhile, so comparing it with mapFor_ reliably detects a newer evaluation.
  whenSettled(
      this, engine_.grid(bounds->x0, bounds->x1, bounds->y0, bounds->y1, kDecisionMapCells),
      [this, request, test, bounds = *bounds](DecisionGrid grid) {
        if (mapFor_ != test || request > requests_) return;
        classification_->setDecisionMap(decisionMapBackground(grid, bounds));
      },
      [](const QString&) {});  // a failed request leaves no background
}

// Unlike the decision map, the latent values depend on the part shown, so a change of either the
// test evaluation or the part clears them and leads to a new request.
void EvaluationView::requestLatent() {
  const std::shared_ptr<const Evaluation> test = workspace_.evaluations().test;
  if (test == latentFor_ && part_ == latentPart_) return;
  latentFor_ = test;
  latentPart_ = part_;
  autoencoder_->setLatent(std::nullopt);
  const std::shared_ptr<const EncodedData> data = currentEncodedData(workspace_);
  if (!test || !data || data->task != Task::autoencoder || !workspace_.model()) return;
  const std::optional<Bottleneck> bottleneck = bottleneckOf(*workspace_.model());
  // At least two units are needed: a bottleneck of one unit sends no request and leaves the
  // section without latent values.
  if (!bottleneck || bottleneck->units < 2) return;
  // Copied for the callback. If the learner switches from test to validation before the reply,
  // latentPart_ no longer equals this copy and the reply is dropped, while the request for the new
  // part goes on.
  const DataPart part = part_;
  whenSettled(
      this, engine_.activations(part, bottleneck->layer),
      [this, test, part](Activations latent) {
        if (latentFor_ != test || latentPart_ != part) return;
        autoencoder_->setLatent(std::move(latent));
      },
      [](const QString&) {});
}

// Fetches the engine's current model for the prediction panel. It needs a fitted encoding as well
// as the model, since typed rows must be encoded as the training data was.
void EvaluationView::tryModel() {
  const auto& result = workspace_.encode().result;
  if (!active() || !workspace_.model() || !result || !result->fitted) return;
  // Disabled until one of the two callbacks runs, so that clicks cannot stack up requests.
  try_->setEnabled(false);
  tryError_->hide();
  whenSettled(
      this, tryModelFromEngine(engine_, *workspace_.model(), *result->fitted, workspace_.transforms()),
      [this](std::shared_ptr<const PredictModel> model) {
        try_->setEnabled(true);
        // The state may have changed during the wait. Checking again avoids showing a model on an
        // inactive page and makes the snapshot below safe to dereference.
        if (!active()) return;
        // refresh() compares this number with the current snapshot's batch and drops the model
        // once they differ.
        tryBatch_ = workspace_.currentSnapshot()->batch;
        predict_->setTable(workspace_.table());
        predict_->setModel(std::move(model));
        predict_->show();
      },
      [this](const QString& message) {
        try_->setEnabled(true);
        tryError_->setText(message);
        tryError_->show();
      });
}

// Does nothing without a model, so refresh() can call it freely while the page is inactive.
void EvaluationView::dropTryModel() {
  if (!predict_->model()) return;
  predict_->setModel(nullptr);
  predict_->hide();
}

}  // namespace kelvora
