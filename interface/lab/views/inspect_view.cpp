#include "interface/lab/views/inspect_view.h"

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/thread/engine_client.h"
#include "interface/lab/neuron_computation.h"
#include "interface/lab/views/influence_panel.h"
#include "interface/lab/views/inspect_header.h"
#include "interface/lab/views/inspection_result_panel.h"
#include "interface/lab/views/last_update_panel.h"
#include "interface/lab/views/network_view.h"
#include "interface/lab/views/neuron_panel.h"
#include "interface/lab/views/readiness_page.h"
#include "interface/lab/views/source_row_panel.h"
#include "interface/lab/views/term_table.h"
#include "interface/shell/core/when_settled.h"
#include "interface/shell/widgets/callout.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/engine_actions.h"
#include "interface/shell/workspace/training_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"
#include "interface/shell/workspace/workspace_derived.h"

namespace kelvora {

namespace {

QStringList qStrings(const std::vector<std::string>& names) {
  QStringList list;
  for (const std::string& name : names) list << QString::fromStdString(name);
  return list;
}

}  // namespace

InspectView::InspectView(Workspace& workspace, UiState& ui, EngineClient& engine, QWidget* parent)
    : QWidget(parent), workspace_(workspace), ui_(ui), engine_(engine) {
  stack_ = new QStackedLayout(this);
  stack_->addWidget(buildReadiness());
  stack_->addWidget(buildContent());
  connect(&workspace_, &Workspace::changed, this, [this](WorkspaceChanges what) {
    if (what & (WorkspaceChange::Snapshot | WorkspaceChange::Engine | WorkspaceChange::Model |
                WorkspaceChange::Training | WorkspaceChange::Encode | WorkspaceChange::Encoding |
                WorkspaceChange::Dataset | WorkspaceChange::Split | WorkspaceChange::Transforms |
                WorkspaceChange::Selection))
      refresh();
  });
  connect(&ui_, &UiState::expertChanged, this, [this] { refresh(); });
  refresh();
}

QWidget* InspectView::buildReadiness() {
  const ReadinessPage r = makeReadinessPage(
      QStringLiteral("InspectNotReady"), QStringLiteral("5. Inspection d’un calcul"),
      QStringLiteral("Rien à inspecter pour l’instant"),
      QStringLiteral("L’inspection lit le réseau qui vit dans le moteur. Lancez, ou faites avancer, un "
                     "entraînement."));
  QPushButton* toTraining = makeButton(QStringLiteral("Aller à l’entraînement"), ButtonKind::primary);
  toTraining->setObjectName(QStringLiteral("GoToTraining"));
  setButtonIcon(toTraining, QStringLiteral("right"));
  connect(toTraining, &QPushButton::clicked, this, [this] { ui_.setView(ViewId::entrainement); });
  r.addButton(toTraining);
  return r.page;
}

QWidget* InspectView::buildContent() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("InspectContent"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);

  header_ = new InspectHeader;
  connect(header_, &InspectHeader::partChosen, this, [this](DataPart part) {
    part_ = part;
    position_ = 0;
    refresh();
  });
  connect(header_, &InspectHeader::positionChosen, this, [this](int position) {
    position_ = position;
    refresh();
  });
  connect(header_, &InspectHeader::randomRequested, this, [this] {
    const std::shared_ptr<const EncodedData> data = currentEncodedData(workspace_);
    const int length = data ? int(rowsOf(*data, part_).size()) : 0;
    if (length == 0) return;
    // A learner's draw, not part of any training: the seeded generator is left alone.
    position_ = int(QRandomGenerator::global()->bounded(length));
    refresh();
  });
  layout->addWidget(header_);

  errorLabel_ = new Callout(CalloutKind::bad);
  errorLabel_->setObjectName(QStringLiteral("InspectionError"));
  layout->addWidget(errorLabel_);

  QFrame* networkCard = makeCard();
  networkCard->setObjectName(QStringLiteral("InspectNetworkCard"));
  network_ = new NetworkView;
  network_->setObjectName(QStringLiteral("InspectNetwork"));
  network_->setDrawingHeight(300);
  connect(network_, &NetworkView::select, this, [this](const NetworkSelection& selection) {
    if (selection.column == 0) return;  // the inputs compute nothing
    // The workspace's selection, which the training view follows too; refresh() takes it.
    selectInNetwork(workspace_, selection);
  });
  networkCard->layout()->addWidget(network_);
  layout->addWidget(networkCard);

  // The neuron's own computation on the left; what the whole example gives on the right.
  columns_ = new QBoxLayout(QBoxLayout::LeftToRight);
  columns_->setSpacing(14);
  // Each column ends with a stretch: side by side, the shorter one keeps its cards at their
  // height.
  const auto column = [](std::initializer_list<QWidget*> cards) {
    auto* box = new QVBoxLayout;
    box->setSpacing(14);
    for (QWidget* card : cards) box->addWidget(card);
    box->addStretch(1);
    return box;
  };
  neuron_ = new NeuronPanel;
  terms_ = new TermTable;
  connect(terms_, &TermTable::heightChanged, this, &InspectView::remeasure);
  update_ = new LastUpdatePanel;
  result_ = new InspectionResultPanel;
  influence_ = new InfluencePanel;
  source_ = new SourceRowPanel;
  columns_->addLayout(column({neuron_, terms_, update_}), 3);
  columns_->addLayout(column({result_, influence_, source_}), 2);
  layout->addLayout(columns_);
  return page;
}

void InspectView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Coming back to the page: the training view may have focused another neuron meanwhile,
  // and updates may have been applied. Ask again for this page's neuron and example.
  focused_.reset();
  inspected_.reset();
  refresh();
}

void InspectView::resizeEvent(QResizeEvent* event) {
  // A width of 999 stacks the columns and 1000 puts them side by side.
  QWidget::resizeEvent(event);
  // Side by side, each column needs room for a table of five numbers.
  columns_->setDirection(width() < 1000 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

bool InspectView::active() const {
  return workspace_.currentSnapshot() && !engineStale(workspace_) && currentEncodedData(workspace_) &&
         workspace_.model() && !workspace_.model()->layers.empty();
}

// Column 0 of the drawing holds the inputs, so column 3 is layer 2. Column 0 itself maps to layer
// 0.
int InspectView::layer() const { return std::max(0, selection_.column - 1); }

int InspectView::neuron() const { return selection_.column == 0 ? 0 : int(selection_.start); }

void InspectView::keepSelectionInModel() {
  // The neuron clicked here or in the training view. Until one is, or when it is an input or
  // lies beyond a network edited since, the first neuron of the first layer.
  const std::vector<double> sizes = layerSizes(*workspace_.model());
  const std::optional<NetworkSelection>& chosen = workspace_.selection();
  const bool fits = chosen && chosen->column >= 1 && std::size_t(chosen->column) < sizes.size() &&
                    chosen->start >= 0 && double(chosen->start) < sizes[std::size_t(chosen->column)];
  const NetworkSelection selection = fits ? *chosen : NetworkSelection{1, 0, 1, -1};
  if (selection != selection_) {
    selection_ = selection;
    termsFor_.reset();  // a new selection folds the term list again
  }
}

// Chooses the page and, when it is visible, runs three steps whose order matters: the selection
// must fit the model before syncEngine() derives a layer and a neuron from it, and render() then
// draws what is known so far.
void InspectView::refresh() {
  if (!active()) {
    stack_->setCurrentIndex(0);
    // Whatever was inspected belonged to a network the engine no longer holds.
    focused_.reset();
    inspected_.reset();
    inspection_.reset();
    error_.clear();
    // A reply still on its way now carries an old serial and will be ignored; otherwise it would
    // fill the page with numbers from the former network.
    ++requestSerial_;
    return;
  }
  stack_->setCurrentIndex(1);
  // Hidden, the page neither asks nor draws: the training view may be following its own
  // neuron, and showEvent brings the page up to date.
  if (!isVisible()) return;
  keepSelectionInModel();
  syncEngine();
  render();
}

void InspectView::syncEngine() {
  const std::pair<int, int> focus{layer(), neuron()};
  if (focused_ != focus) {
    focusEngine(engine_, focus.first, focus.second);
    focused_ = focus;
  }
  const std::shared_ptr<const EncodedData> data = currentEncodedData(workspace_);
  const int32_t row = exampleRowAt(rowsOf(*data, part_), position_);
  if (row < 0) {
    // An empty part: no example, nothing to ask.
    inspected_.reset();
    inspection_.reset();
    error_.clear();
    ++requestSerial_;
    return;
  }
  const InspectKey key{row, layer(), neuron(), workspace_.currentSnapshot()->batch,
                       workspace_.revision(WorkspaceChange::Engine)};
  if (inspected_ != key) requestInspection(key);
}

// The key is stored when the question is asked, not when it is answered, so refreshes in the
// meantime do not repeat it. After a failure it stays stored as well, and the question is asked
// again once the key changes or the page is shown anew.
void InspectView::requestInspection(const InspectKey& key) {
  inspected_ = key;
  // If question 6 is asked while 5 is still open, the reply to 5 finds 6 here and is dropped,
  // whichever reply comes first.
  const quint64 serial = ++requestSerial_;
  whenSettled(
      this, engine_.inspect(key.row, key.layer, key.neuron),
      [this, serial](Inspection inspection) {
        if (serial != requestSerial_) return;  // a newer question is on its way
        inspection_ = std::move(inspection);
        error_.clear();
        render();
      },
      [this, serial](const QString& message) {
        if (serial != requestSerial_) return;
        // The earlier numbers go away with the failure, so that the error does not stand next to
        // results of another question.
        inspection_.reset();
        error_ = message;
        render();
      });
}

void InspectView::remeasure() {
  // Panels that appear or grow (an inspection arriving, the whole term list) hold
  // word-wrapped texts and tables, so the page's height changes after the first measure; the
  // scrolling page around the view only measures its content again on a layout request of
  // its own. Asked once, after the new widths are set.
  if (remeasuring_) return;
  remeasuring_ = true;
  QTimer::singleShot(0, this, [this] {
    remeasuring_ = false;
    // Walks up to the nearest scroll area and stops there; outside one, nothing is posted. The
    // event queue takes ownership of the posted event.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
      if (qobject_cast<QAbstractScrollArea*>(up)) {
        QCoreApplication::postEvent(up, new QEvent(QEvent::LayoutRequest));
        break;
      }
    }
  });
}

void InspectView::render() {
  // The reply callbacks call this directly, without the check in refresh(), so the state has to be
  // tested again before the model and the data are dereferenced.
  if (!active()) return;
  const std::shared_ptr<const EncodedData> data = currentEncodedData(workspace_);
  const int length = int(rowsOf(*data, part_).size());
  // Only the displayed position is limited, and position_ keeps its value: 40 in a part of 12
  // shows as 11, and an empty part shows 0.
  header_->show(part_, std::min(position_, std::max(0, length - 1)), length);
  errorLabel_->setText(error_);
  errorLabel_->setVisible(!error_.isEmpty());
  renderNetwork();
  renderPanels();
  remeasure();
}

void InspectView::renderNetwork() {
  const ModelSpec& model = *workspace_.model();
  network_->setStructure(layerSizes(model), layerActivations(model));
  // Snapshots carry the parameters only now and then: the latest ones stay drawn.
  network_->setParams(workspace_.currentParams() ? std::optional(*workspace_.currentParams()) : std::nullopt);
  std::optional<std::vector<std::vector<double>>> values, errors;
  if (inspection_) {
    values.emplace();
    errors.emplace();
    values->push_back(inspection_->input);
    for (const InspectedLayer& layer : inspection_->layers) {
      values->push_back(layer.a);
      errors->push_back(layer.dz);
    }
  }
  network_->setValues(values);
  network_->setErrors(errors);
  network_->setSelection(selection_);
  const std::shared_ptr<const EncodedData> data = currentEncodedData(workspace_);
  network_->setInputNames(qStrings(data->inputNames));
  network_->setOutputNames(qStrings(data->task == Task::classification ? data->classes : data->outputNames));
}

void InspectView::renderPanels() {
  const ModelSpec& model = *workspace_.model();
  const std::shared_ptr<const EncodedData> data = currentEncodedData(workspace_);
  const int l = layer();
  const int k = neuron();
  const std::vector<double> sizes = layerSizes(model);
  const int inputCount = int(sizes[std::size_t(l)]);
  const QStringList inputNames = layerInputNames(data->inputNames, l, inputCount);

  NeuronPanelInput neuronInput;
  neuronInput.layer = l;
  neuronInput.neuron = k;
  const std::vector<std::string> activations = layerActivations(model);  // dense layers, as the engine's
  neuronInput.outputLayer = std::size_t(l) + 1 == activations.size();
  neuronInput.activation = activations[std::size_t(l)];
  neuronInput.inspection = inspection_ ? &*inspection_ : nullptr;
  neuron_->show(neuronInput);

  const std::tuple<int, int, bool> termsFor{l, k, ui_.expert()};
  if (termsFor_ != termsFor) {
    terms_->reset(inputCount, ui_.expert());
    termsFor_ = termsFor;
  }
  const bool matches = inspection_ && inspection_->layer == l && inspection_->neuron == k;
  const std::optional<NeuronSum> sum = matches ? neuronSum(*inspection_) : std::nullopt;
  terms_->setVisible(bool(sum));
  if (sum) terms_->show(*sum, inputNames, selection_.input >= 0 ? int(selection_.input) : -1);

  const std::optional<UpdateRecord>& last = workspace_.currentSnapshot()->lastUpdate;
  const bool updateMatches = last && last->layer == l && last->neuron == k;
  update_->show(updateMatches ? last : std::nullopt, workspace_.training(), inputNames);

  result_->setVisible(bool(inspection_));
  influence_->setVisible(bool(inspection_));
  if (inspection_) {
    ResultPanelInput resultInput{data->task, qStrings(data->classes), model.loss, ui_.expert()};
    result_->show(*inspection_, resultInput);
    influence_->show(inspection_->inputGradient, layerInputNames(data->inputNames, 0, data->inputSize));
  }

  // The file row the example was encoded from.
  const int32_t row = exampleRowAt(rowsOf(*data, part_), position_);
  const std::shared_ptr<const EncodeResult>& encoded = workspace_.encode().result;
  const bool hasSource =
      row >= 0 && workspace_.table() && encoded && std::size_t(row) < encoded->sourceRows.size();
  source_->setVisible(hasSource);
  if (hasSource) source_->show(*workspace_.table(), encoded->sourceRows[std::size_t(row)]);
}

}  // namespace kelvora
