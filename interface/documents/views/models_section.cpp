/*
 * Builds the card of models saved on their own: a list with a button for each, a button that opens
 * a file, and the prediction panel. Both ways of opening go through the model actions, and the
 * outcome comes back by openedModelChanged, which fills or hides the panel. The list and the
 * panel's table follow the workspace's change notifications.
 */
#include "interface/documents/views/models_section.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "interface/lab/views/predict_panel.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/model_document_actions.h"
#include "interface/shell/workspace/workspace.h"

namespace kelvora {

namespace {

// The default chooser. It blocks until the dialog closes and gives an empty path on cancel, which
// chooseFile() takes as nothing to open.
QString chooseModelFile(QWidget* parent) {
  return QFileDialog::getOpenFileName(parent, QStringLiteral("Ouvrir un modèle"), QString(),
                                      QStringLiteral("Modèles (*.kvmodel *.json)"));
}

// "{task} · {size} Ko", the size in whole kibibytes.
QString entryDetails(const DocumentEntry& entry) {
  // Dividing as double lets llround round to the nearest: 1536 bytes is 1.5 and gives "2 Ko",
  // while 500 bytes gives "0 Ko".
  return entry.task.value_or(QString()) + QStringLiteral(" · ") +
         QString::number(std::llround(double(entry.bytes) / 1024)) + QStringLiteral(" Ko");
}

}  // namespace

void ModelsSection::setExports(UiState& ui, DocumentStore& store) { predict_->setExports(&ui, &store); }

ModelsSection::ModelsSection(const Workspace& workspace, ModelDocumentActions& models, SandboxClient* sandbox,
                             QWidget* parent)
    : QFrame(parent), workspace_(workspace), models_(models), chooser_(chooseModelFile) {
  setObjectName(QStringLiteral("modelsSection"));
  QVBoxLayout* layout = shapeAsCard(this);

  auto* header = new QHBoxLayout;
  header->addWidget(makeLabel(QStringLiteral("Modèles enregistrés seuls"), LabelRole::heading), 1);
  QPushButton* open = makeButton(QStringLiteral("Ouvrir un fichier .kvmodel"));
  open->setObjectName(QStringLiteral("openModelFile"));
  setButtonIcon(open, QStringLiteral("folder"));
  connect(open, &QPushButton::clicked, this, &ModelsSection::chooseFile);
  header->addWidget(open);
  layout->addLayout(header);

  QLabel* note = makeLabel(
      QStringLiteral(
          "Un modèle seul contient l’architecture, les poids, l’encodage ajusté et le code des "
          "transformations, sans les données. Il s’ouvre dans n’importe quel projet, ou sans projet, "
          "pour prédire sur une saisie."),
      LabelRole::muted);
  note->setWordWrap(true);
  layout->addWidget(note);

  // The lines have a layout of their own, so rebuildList() can clear it without touching the
  // header, the note or the panel.
  list_ = new QVBoxLayout;
  list_->setSpacing(6);
  layout->addLayout(list_);

  predict_ = new PredictPanel(sandbox);
  layout->addWidget(predict_);

  // The two flags are tested separately because one notification can carry both.
  connect(&workspace_, &Workspace::changed, this, [this](WorkspaceChanges what) {
    if (what & WorkspaceChange::Documents) rebuildList();
    // The open project's table, when it has the model's columns, can fill the fields.
    if (what & WorkspaceChange::Dataset) predict_->setTable(workspace_.table());
  });
  connect(&models_, &ModelDocumentActions::openedModelChanged, this, &ModelsSection::showOpenedModel);
  // The signals tell of later changes only, so the present table, list and opened model are
  // fetched once here.
  predict_->setTable(workspace_.table());
  rebuildList();
  showOpenedModel();
}

void ModelsSection::setFileChooser(std::function<QString(QWidget*)> chooser) {
  chooser_ = std::move(chooser);
}

void ModelsSection::chooseFile() {
  // Calling an empty std::function would throw, so a missing chooser counts as a cancel.
  const QString path = chooser_ ? chooser_(this) : QString();
  if (!path.isEmpty()) models_.openModelFile(path);
}

// Drops the old lines and builds one for each model the workspace now lists; an empty list leaves
// no line.
void ModelsSection::rebuildList() {
  clearLayout(list_);
  for (const DocumentEntry& entry : workspace_.models()) {
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("modelLine"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    QLabel* name = makeLabel(entry.name);
    name->setObjectName(QStringLiteral("modelName"));
    // Starting from the label's own font keeps its family and size.
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    name->setWordWrap(true);
    texts->addWidget(name);
    texts->addWidget(makeLabel(entryDetails(entry), LabelRole::muted));
    row->addLayout(texts, 1);
    QPushButton* open = makeButton(QStringLiteral("Ouvrir"));
    open->setObjectName(QStringLiteral("openStoredModel"));
    // The id is copied into the lambda, since `entry` refers to a list that may have changed by
    // the time of the click.
    connect(open, &QPushButton::clicked, this, [this, id = entry.id] { models_.openStoredModel(id); });
    row->addWidget(open, 0, Qt::AlignVCenter);
    list_->addWidget(line);
  }
}

// With no opened model the panel is hidden and setModel is not called. Otherwise the panel gets a
// new PredictModel assembled from the opened document, its network coming from the opened model
// itself.
void ModelsSection::showOpenedModel() {
  const OpenedModel* opened = models_.openedModel();
  predict_->setVisible(opened != nullptr);
  if (!opened) return;
  auto model = std::make_shared<PredictModel>();
  model->name = opened->document.name;
  model->network = opened->network;
  model->fitted = opened->document.fitted;
  model->transforms = opened->document.transforms;
  predict_->setModel(std::move(model));
}

}  // namespace kelvora
