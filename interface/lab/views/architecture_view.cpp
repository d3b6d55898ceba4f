/*
 * Shows the network being designed and lets the learner change its layers and loss. The page holds
 * no copy of the model: buttons and choices call workspace actions, the workspace announces a
 * change, and refresh rewrites the widgets from the workspace state. Two stacked pages are built
 * once, one for when there is no model and one for the drawing, layer cards, loss and side panel.
 * While the page is hidden in a visible window, workspace changes only set refreshPending_, which
 * showEvent settles later.
 */
#include "interface/lab/views/architecture_view.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "engine/diagnostics.h"
#include "interface/lab/views/architecture_side_panel.h"
#include "interface/lab/views/layer_card.h"
#include "interface/lab/views/network_view.h"
#include "interface/lab/views/readiness_page.h"
#include "interface/shell/core/format.h"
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

// Takes the length from the view, since the text need not end with a zero byte.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QLabel* paragraph(const QString& text, LabelRole role = LabelRole::none) {
  QLabel* label = makeLabel(text, role);
  label->setWordWrap(true);
  return label;
}

// Losses that suit a task: classification learns with the cross-entropy only.
bool lossAllowed(Task task, std::string_view loss) {
  if (task == Task::classification) return loss == "crossEntropy";
  // Every other task chooses between these two and is refused the cross-entropy.
  return loss == "mse" || loss == "mae";
}

}  // namespace

// Both pages are built before the first refresh, which writes straight into their widgets without
// null checks. The order of the two addWidget calls also matters: refresh picks page 0 for the
// empty state and page 1 for the content.
ArchitectureView::ArchitectureView(Workspace& workspace, UiState& ui, QWidget* parent)
    : QWidget(parent), workspace_(workspace), ui_(ui) {
  stack_ = new QStackedLayout(this);
  stack_->addWidget(buildEmptyState());
  stack_->addWidget(buildContent());
  connect(&workspace_, &Workspace::changed, this, [this](WorkspaceChanges what) {
    // These are the changes that lead to a redraw; a change with none of these flags is ignored. A
    // new part of the workspace shown on this page needs its flag added here, or the page would
    // keep old values.
    if (!(what & (WorkspaceChange::Model | WorkspaceChange::Encode | WorkspaceChange::Encoding |
                  WorkspaceChange::Dataset | WorkspaceChange::Split | WorkspaceChange::Transforms |
                  WorkspaceChange::Engine | WorkspaceChange::Snapshot | WorkspaceChange::Selection)))
      return;
    // Snapshots stream in while a training runs, and each key typed in the transform editor or
    // each applied encoding changes the data under the network, most often with another page
    // of the window in front: a hidden page catches up with the last change when it is shown.
    if (window()->isVisible() && !isVisible())
      refreshPending_ = true;
    else
      refresh();
  });
  // Expert mode affects the layer cards and the loss formula. Unlike workspace changes, it
  // refreshes at once, even on a hidden page.
  connect(&ui_, &UiState::expertChanged, this, [this] { refresh(); });
  refresh();
}

// Both buttons are created here, and refresh then shows just one of them: going to the encoding
// while there is no data shape, proposing an architecture once there is one.
QWidget* ArchitectureView::buildEmptyState() {
  const ReadinessPage r =
      makeReadinessPage(QStringLiteral("ArchitectureEmpty"), QStringLiteral("3. Architecture"));
  emptyTitle_ = r.heading;
  emptyText_ = r.text;
  emptyToEncoding_ = makeButton(QStringLiteral("Aller à l’encodage"), ButtonKind::primary);
  emptyToEncoding_->setObjectName(QStringLiteral("GoToEncoding"));
  connect(emptyToEncoding_, &QPushButton::clicked, this, [this] { ui_.setView(ViewId::encodage); });
  emptyPropose_ = makeButton(QStringLiteral("Proposer une architecture"), ButtonKind::primary);
  emptyPropose_->setObjectName(QStringLiteral("ProposeFromEmpty"));
  connect(emptyPropose_, &QPushButton::clicked, this, [this] { proposeArchitecture(workspace_); });
  r.addButton(emptyToEncoding_);
  r.addButton(emptyPropose_);
  return r.page;
}

// Creates the widgets with little or no content and keeps pointers to those that vary. Texts,
// badges and enabled states that depend on the model are filled in by refresh, so a new varying
// widget needs both a member set here and a line there.
QWidget* ArchitectureView::buildContent() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("ArchitectureContent"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);

  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  titles->addWidget(makeLabel(QStringLiteral("3. Architecture"), LabelRole::title));
  summary_ = paragraph({}, LabelRole::subtitle);
  summary_->setObjectName(QStringLiteral("ArchitectureSummary"));
  // The summary puts the parameter count in bold, so whatever is inserted into it must be valid
  // HTML.
  summary_->setTextFormat(Qt::RichText);
  titles->addWidget(summary_);
  header->addLayout(titles, 1);
  status_ = new QLabel;
  status_->setObjectName(QStringLiteral("ArchitectureStatus"));
  header->addWidget(status_, 0, Qt::AlignTop);
  propose_ = makeButton(QStringLiteral("Proposer une architecture"));
  propose_->setObjectName(QStringLiteral("ProposeArchitecture"));
  connect(propose_, &QPushButton::clicked, this, [this] { proposeArchitecture(workspace_); });
  train_ = makeButton(QStringLiteral("Entraîner"), ButtonKind::primary);
  train_->setObjectName(QStringLiteral("GoToTraining"));
  setButtonIcon(train_, QStringLiteral("right"));
  connect(train_, &QPushButton::clicked, this, [this] { ui_.setView(ViewId::entrainement); });
  header->addWidget(propose_, 0, Qt::AlignTop);
  header->addWidget(train_, 0, Qt::AlignTop);
  layout->addLayout(header);

  // This first text is replaced on each refresh that finds a model, because the same callout also
  // serves for data not yet encoded and for an encoding under way.
  staleWarning_ = new Callout(CalloutKind::warn,
                              QStringLiteral("L’encodage a changé depuis : réappliquez-le pour que le moteur "
                                             "valide ce réseau contre les données actuelles."));
  staleWarning_->setObjectName(QStringLiteral("EncodingChangedWarning"));
  layout->addWidget(staleWarning_);

  QFrame* drawing = makeCard();
  drawing->setObjectName(QStringLiteral("NetworkCard"));
  network_ = new NetworkView;
  network_->setObjectName(QStringLiteral("ArchitectureNetwork"));
  network_->setDrawingHeight(360);
  // The page keeps the selection: a click anywhere selects, a click on nothing changes nothing.
  connect(network_, &NetworkView::select, network_,
          [this](const NetworkSelection& selection) { selectInNetwork(workspace_, selection); });
  drawing->layout()->addWidget(network_);
  drawingCaption_ = paragraph({}, LabelRole::faint);
  drawingCaption_->setObjectName(QStringLiteral("NetworkCaption"));
  drawing->layout()->addWidget(drawingCaption_);
  layout->addWidget(drawing);

  auto* columns = new QHBoxLayout;
  columns->setSpacing(16);
  auto* main = new QVBoxLayout;
  main->setSpacing(10);
  main->addWidget(makeLabel(QStringLiteral("Couches"), LabelRole::heading));
  QFrame* inputs = makeCard();
  inputs->setObjectName(QStringLiteral("InputsCard"));
  auto* inputsTop = new QHBoxLayout;
  inputsTop->addWidget(makeLabel(QStringLiteral("Entrées"), LabelRole::strong));
  inputsTop->addStretch(1);
  inputsBadge_ = makeBadge({}, BadgeStyle::accent);
  inputsTop->addWidget(inputsBadge_);
  static_cast<QVBoxLayout*>(inputs->layout())->addLayout(inputsTop);
  inputs->layout()->addWidget(
      paragraph(QStringLiteral("Fixées par l’encodage : une entrée par dimension."), LabelRole::faint));
  main->addWidget(inputs);
  // Left empty here: refreshLayers fills it with a row of insert buttons and a card for each
  // layer.
  layers_ = new QVBoxLayout;
  layers_->setSpacing(10);
  main->addLayout(layers_);
  main->addWidget(buildLossCard());
  main->addStretch(1);
  columns->addLayout(main, 1);
  side_ = new ArchitectureSidePanel;
  side_->setMinimumWidth(260);
  side_->setMaximumWidth(340);
  columns->addWidget(side_, 0, Qt::AlignTop);
  layout->addLayout(columns);
  return page;
}

// The combo box is filled once from the catalogue with all the losses. Those that do not suit the
// task are disabled later by refreshLoss rather than removed, so the learner still sees that they
// exist.
QWidget* ArchitectureView::buildLossCard() {
  QFrame* card = makeCard();
  card->setObjectName(QStringLiteral("LossCard"));
  card->layout()->addWidget(makeLabel(QStringLiteral("Fonction de perte"), LabelRole::strong));
  loss_ = new QComboBox;
  loss_->setObjectName(QStringLiteral("LossChoice"));
  loss_->setAccessibleName(QStringLiteral("Fonction de perte"));
  loss_->setFocusPolicy(Qt::StrongFocus);
  // The label is what the learner reads; the name goes in the item data, where setLoss,
  // lossAllowed and findData expect it.
  for (const LossInfo& info : lossCatalogue()) loss_->addItem(qs(info.label), qs(info.name));
  // activated is emitted only when the user picks an entry, so the index set by refreshLoss does
  // not come back here as an edit.
  connect(loss_, &QComboBox::activated, this,
          [this](int i) { setLoss(workspace_, loss_->itemData(i).toString().toStdString()); });
  card->layout()->addWidget(loss_);
  lossHint_ = paragraph({}, LabelRole::faint);
  card->layout()->addWidget(lossHint_);
  lossFormula_ = makeLabel({}, LabelRole::faint);
  lossFormula_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  card->layout()->addWidget(lossFormula_);
  return card;
}

// Catches up once with the changes received while hidden, however many there were. Nothing is
// replayed, since refresh reads the current state.
void ArchitectureView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (refreshPending_) refresh();
}

// The single entry point for updating the page. The helpers called at its end dereference
// workspace_.model() without a check, so they may only run past the early return for a missing
// model.
void ArchitectureView::refresh() {
  // Cleared first so that both ways out, with or without a model, leave no refresh owed.
  refreshPending_ = false;
  const std::optional<DataShape> shape = dataShape(workspace_);
  if (!workspace_.model()) {
    stack_->setCurrentIndex(0);
    const bool encoded = shape.has_value();
    emptyTitle_->setText(encoded ? QStringLiteral("L’encodage est prêt. Générez une architecture de départ.")
                                 : QStringLiteral("Pas encore de réseau"));
    emptyText_->setText(
        QStringLiteral("Le réseau se construit à partir des données encodées : leur nombre de "
                       "dimensions fixe le nombre d’entrées."));
    // The explanation is only useful before the encoding; once data is ready, the title alone
    // invites the learner to generate a network.
    emptyText_->setVisible(!encoded);
    emptyToEncoding_->setVisible(!encoded);
    emptyPropose_->setVisible(encoded);
    return;
  }
  stack_->setCurrentIndex(1);
  const ModelSpec& model = *workspace_.model();
  const std::vector<Diagnostic> diagnostics = architectureDiagnostics(workspace_);
  int errors = 0;
  // Counts the errors of the layers and of the network together; warnings do not block training.
  for (const Diagnostic& d : diagnostics) errors += d.level == "error" ? 1 : 0;

  QStringList sizes;
  for (double size : layerSizes(model)) sizes << formatNumber(size);
  // Both values go through one arg call, so they are substituted in a single pass. For sizes 4, 8,
  // 3 the text starts with "4 → 8 → 3"; this part is escaped because the label reads HTML.
  summary_->setText(
      QStringLiteral("%1 · <b>%2</b> paramètres entraînables (poids et biais)")
          .arg(sizes.join(QStringLiteral(" → ")).toHtmlEscaped(), formatCount(specParameterCount(model))));
  // Without any encoded data (an example's network before its first encoding, an encoding
  // under way or failed) nothing was checked yet: the texts say so rather than "validée".
  if (!shape) {
    status_->setText(QStringLiteral("en attente de l’encodage"));
    restyle(status_, BadgeStyle::warn);
  } else if (errors > 0) {
    status_->setText(QStringLiteral("%1 erreur(s) bloquante(s)").arg(errors));
    restyle(status_, BadgeStyle::bad);
  } else {
    status_->setText(QStringLiteral("✓ validée par le moteur"));
    restyle(status_, BadgeStyle::ok);
  }
  // A proposal needs the data shape, so the button waits for one.
  propose_->setEnabled(shape.has_value());
  // Depends on errors alone, not on the shape. The button only opens the training page and starts
  // nothing itself.
  train_->setEnabled(errors == 0);
  if (!shape)
    staleWarning_->setText(
        workspace_.encode().busy
            ? QStringLiteral(
                  "Encodage en cours : le moteur validera ce réseau dès que les données seront encodées.")
            : QStringLiteral(
                  "Les données ne sont pas encore encodées : appliquez l’encodage pour que le moteur "
                  "valide ce réseau."));
  else
    staleWarning_->setText(
        QStringLiteral("L’encodage a changé depuis : réappliquez-le pour que le moteur valide ce réseau contre "
                       "les données actuelles."));
  // Visibility follows the current encoded data, not the shape: a shape may be known while this
  // data is missing, and the callout then asks for the encoding to be applied again.
  staleWarning_->setVisible(currentEncodedData(workspace_) == nullptr);
  inputsBadge_->setText(QStringLiteral("%1 nombres").arg(model.inputSize));

  refreshDrawing();
  refreshLayers();
  refreshLoss();
  side_->show(diagnostics, modelIsSuggestion(workspace_) ? suggestArchitecture(*shape).reasons
                                                         : std::vector<std::string>{});
}

// Needs a model. Feeds the drawing its structure, weights, selection and names, then words the
// caption to match whether weights are drawn.
void ArchitectureView::refreshDrawing() {
  const ModelSpec& model = *workspace_.model();
  network_->setStructure(layerSizes(model), layerActivations(model));
  const std::optional<std::vector<double>> weights = shownWeights();
  // Passed on even when empty, so that the drawing is told when there are no weights to show.
  network_->setParams(weights);
  // Reads back the selection kept by the workspace, where a click on the drawing sends it.
  network_->setSelection(workspace_.selection());

  QStringList inputs, outputs;
  // Without encoded data both lists stay empty and are still handed over, so names from an earlier
  // encoding are not left in place. For a classification the outputs carry the class names,
  // otherwise the output names.
  if (workspace_.encode().result && workspace_.encode().result->data) {
    const EncodedData& data = *workspace_.encode().result->data;
    for (const std::string& name : data.inputNames) inputs << QString::fromStdString(name);
    for (const std::string& name : data.task == Task::classification ? data.classes : data.outputNames)
      outputs << QString::fromStdString(name);
  }
  network_->setInputNames(inputs);
  network_->setOutputNames(outputs);

  drawingCaption_->setText(
      QStringLiteral("Le flux va de gauche à droite. ") +
      (weights
           ? QStringLiteral("Les connexions montrent les poids actuels du moteur.")
           : QStringLiteral("Les poids n’existent pas encore : ils seront tirés au hasard au lancement de "
                            "l’entraînement.")) +
      QStringLiteral(" Au-delà de 16 neurones, une couche est dessinée par groupes."));
}

std::optional<std::vector<double>> ArchitectureView::shownWeights() const {
  // The engine's weights belong to this very architecture only while the engine is current.
  // The latest ones the engine sent: a snapshot without parameters keeps them drawn.
  const auto& params = workspace_.currentParams();
  // All three conditions are needed: a snapshot, parameters received at some point, and an engine
  // that still matches the workspace.
  if (!workspace_.currentSnapshot() || !params || engineStale(workspace_)) return std::nullopt;
  // A flat list only makes sense if its length matches the edited network. The count is compared
  // as a double because that is how specParameterCount is used here.
  if (double(params->size()) != specParameterCount(*workspace_.model())) return std::nullopt;
  return *params;
}

// Keeps one card per layer in cards_, in layer order. Cards are rebuilt only when the number of
// layers changes; any other edit, such as new units, reuses them and just calls show again, so the
// widgets being used are not replaced under the learner.
void ArchitectureView::refreshLayers() {
  const ModelSpec& model = *workspace_.model();
  const std::size_t count = model.layers.size();
  if (cards_.size() != count) {
    // The layout and cards_ are emptied together, as cards_ holds plain pointers to the cards
    // placed in that layout.
    clearLayout(layers_);
    cards_.clear();
    for (std::size_t i = 0; i < count; ++i) {
      QPushButton* insert = makeButton(QStringLiteral("Insérer une couche cachée"), ButtonKind::ghost);
      insert->setObjectName(QStringLiteral("InsertLayer"));
      setButtonIcon(insert, QStringLiteral("plus"));
      // The index is fixed when the button is created. It stays right because buttons belong to
      // positions rather than to particular layers, and a change in count recreates them all.
      connect(insert, &QPushButton::clicked, this, [this, i] { insertHiddenLayer(workspace_, int(i)); });
      QPushButton* dropout = makeButton(QStringLiteral("Insérer un dropout"), ButtonKind::ghost);
      dropout->setObjectName(QStringLiteral("InsertDropout"));
      setButtonIcon(dropout, QStringLiteral("plus"));
      connect(dropout, &QPushButton::clicked, this, [this, i] { insertDropoutLayer(workspace_, int(i)); });
      auto* inserts = new QHBoxLayout;
      inserts->setSpacing(6);
      inserts->addWidget(insert);
      inserts->addWidget(dropout);
      inserts->addStretch(1);
      // The buttons sit above their card, so there is no insertion point after the last layer.
      layers_->addLayout(inserts);
      auto* card = new LayerCard(workspace_);
      layers_->addWidget(card);
      cards_.push_back(card);
    }
  }
  const std::vector<Diagnostic> diagnostics = architectureDiagnostics(workspace_);
  // Size entering the layer being shown, carried from one layer to the next. With 4 inputs, then 8
  // units, a dropout and 3 units, the cards receive 4, 8 and 8.
  double inSize = model.inputSize;
  for (std::size_t i = 0; i < count; ++i) {
    const LayerSpec& layer = model.layers[i];
    // Only the diagnostics naming this layer; those without a layer are shown by the side panel.
    std::vector<Diagnostic> own;
    for (const Diagnostic& d : diagnostics)
      if (d.layerId && *d.layerId == layer.id) own.push_back(d);
    // The first flag marks the last layer; the second is true from two layers up.
    cards_[i]->show(int(i), layer, inSize, i + 1 == count, count >= 2, own, ui_.expert());
    if (!isDropout(layer)) inSize = layer.units;  // a dropout keeps the size before it
  }
}

// Updates which losses can be picked, the current one and its explanation. Needs a model, but
// works without a data shape.
void ArchitectureView::refreshLoss() {
  const ModelSpec& model = *workspace_.model();
  const std::optional<DataShape> shape = dataShape(workspace_);
  // QComboBox has no call to disable one entry, so this goes through its standard item model. If
  // the model were of another type, all entries would simply stay enabled.
  auto* items = qobject_cast<QStandardItemModel*>(loss_->model());
  for (int i = 0; i < loss_->count(); ++i) {
    const std::string name = loss_->itemData(i).toString().toStdString();
    // Without a data shape nothing is ruled out.
    const bool allowed = !shape || lossAllowed(shape->task, name);
    if (items) items->item(i)->setEnabled(allowed);
  }
  const QSignalBlocker block(loss_);
  // A loss missing from the list gives index -1, which leaves the box without a choice. A loss
  // just disabled above can still be shown as current, because the box reflects the model as it
  // is.
  loss_->setCurrentIndex(loss_->findData(QString::fromStdString(model.loss)));
  const LossInfo* info = findLoss(model.loss);
  lossHint_->setText(info ? qs(info->hint) : QString());
  lossFormula_->setText(info ? qs(info->formula) : QString());
  // The formula is reserved for expert mode, and is hidden when the loss is not in the catalogue.
  lossFormula_->setVisible(ui_.expert() && info);
}

}  // namespace kelvora
