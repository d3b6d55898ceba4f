/*
 * Joins a list of transforms to an editor for the selected one, with the workspace as the only
 * store of the transforms. Clicks and edits go to the workspace through the plan actions, and
 * refresh reads the state back, repairs the selection and redraws both sides. As refresh may run
 * at every key typed, two remembered keys, shownList_ and trialSource_, let it skip rebuilding the
 * buttons and copying the trial rows when nothing they depend on has changed. reset clears both
 * keys, which forces the next refresh to do all the work.
 */
#include "interface/encoding/views/transforms_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "interface/encoding/plan_edits.h"
#include "interface/encoding/sandbox_values.h"
#include "interface/encoding/views/encoding_view_parts.h"
#include "interface/encoding/views/encoding_view_rules.h"
#include "interface/encoding/views/transform_editor.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/plan_actions.h"
#include "interface/shell/workspace/workspace.h"

namespace kelvora {

namespace {

// The editor tries a transform on the first rows of its column.
constexpr int kTrialRows = 8;

// The button of one transform: its name, its version, its tests and whether a step uses it.
QPushButton* transformButton(const CustomTransform& t, bool used, bool checked) {
  auto* button = new QPushButton;
  button->setObjectName(QStringLiteral("ColumnButton"));
  button->setCheckable(true);
  button->setChecked(checked);
  button->setCursor(Qt::PointingHandCursor);
  button->setAccessibleName(t.name);
  auto* inner = new QVBoxLayout(button);
  inner->setContentsMargins(10, 6, 10, 6);
  inner->setSpacing(2);
  auto* name = new QLabel(t.name);
  styleAs(name, LabelRole::strong);
  name->setWordWrap(true);  // a long name goes on two lines (the button follows its layout's height)
  inner->addWidget(name);
  inner->addWidget(makeLabel(QStringLiteral("v%1 · %2 test(s) · %3")
                                 .arg(t.version)
                                 .arg(t.tests.size())
                                 .arg(used ? QStringLiteral("utilisée") : QStringLiteral("non utilisée")),
                             LabelRole::faint));
  // Lets clicks on the labels reach the button beneath them. It has to come after the labels are
  // added, since findChildren sees only the children present at that moment.
  for (QWidget* w : button->findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
  button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  // A push button computes its size from its own text and icon, not from a layout placed inside
  // it, so the height is set from the layout.
  button->setMinimumHeight(stackedHeight(inner));
  return button;
}

}  // namespace

TransformsTab::TransformsTab(Workspace& workspace, SandboxClient& sandbox, QWidget* parent)
    : QWidget(parent), workspace_(workspace) {
  setObjectName(QStringLiteral("TransformsTab"));
  auto* columns = new QHBoxLayout(this);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(18);
  columns_ = columns;

  auto* listCard = makeCard();
  listCard->setMinimumWidth(320);
  // Relies on makeCard giving its card a QVBoxLayout; the cast is not checked.
  auto* listLayout = static_cast<QVBoxLayout*>(listCard->layout());
  auto* heading = new QHBoxLayout;
  heading->addWidget(makeLabel(QStringLiteral("Transformations"), LabelRole::heading), 1);
  auto* add = makeButton(QStringLiteral("Nouvelle"));
  setButtonIcon(add, QStringLiteral("plus"));
  // The new transform's id goes straight to selectTransform, so it opens in the editor at once.
  connect(add, &QPushButton::clicked, this, [this] { selectTransform(addTransform(workspace_)); });
  heading->addWidget(add);
  listLayout->addLayout(heading);
  list_ = new QVBoxLayout;
  list_->setSpacing(4);
  listLayout->addLayout(list_);
  listLayout->addStretch(1);
  columns->addWidget(listCard, 2, Qt::AlignTop);

  editorStack_ = new QStackedWidget;
  auto* noEditor = wrappedLabel(QStringLiteral("Créez une transformation pour l’éditer."));
  noEditor->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  auto* noEditorCard = makeCard();
  noEditorCard->layout()->addWidget(noEditor);
  static_cast<QVBoxLayout*>(noEditorCard->layout())->addStretch(1);
  // Added first, so this page has index 0 and the editor's card index 1; refreshEditor switches
  // between them by these numbers.
  editorStack_->addWidget(noEditorCard);
  editor_ = new TransformEditor(sandbox);
  connect(editor_, &TransformEditor::transformEdited, this,
          [this](const CustomTransform& edited) { updateTransform(workspace_, edited); });
  connect(editor_, &TransformEditor::chainTraceRequested, this, [this] {
    // The place is looked up at the time of the request, for the transform then selected; one that
    // no step uses has no place, and no signal is sent.
    if (const auto place = transformPlace(workspace_.encoding(), selected_))
      emit traceRequested(place->field);
  });
  auto* editorCard = makeCard();
  editorCard->layout()->addWidget(editor_);
  editorStack_->addWidget(editorCard);
  columns->addWidget(editorStack_, 5);
}

void TransformsTab::setStacked(bool stacked) {
  const auto direction = stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
  if (columns_->direction() != direction) columns_->setDirection(direction);
}

void TransformsTab::reset() {
  // Forgets state without redrawing: the screen changes at the next refresh, where
  // normalizeSelection picks the first transform if there is one.
  selected_.clear();
  shownList_.reset();
  trialSource_.reset();
}

void TransformsTab::normalizeSelection() {
  const auto& transforms = workspace_.transforms();
  // Keeps the selection while its transform exists. Once that transform is deleted, the first of
  // the list takes over, or an empty id when none is left.
  if (!findTransform(transforms, selected_))
    selected_ = transforms.empty() ? QString() : transforms.front().id;
}

void TransformsTab::refresh(std::optional<int> fieldIndex) {
  field_ = fieldIndex;
  normalizeSelection();
  refreshList();
  refreshEditor();
}

void TransformsTab::selectTransform(const QString& id) {
  selected_ = id;
  normalizeSelection();
  refreshList();
  refreshEditor();
}

void TransformsTab::refreshList() {
  const Workspace& ws = workspace_;
  // Rebuilt only when what the buttons say changed: not at every key typed in the editor.
  QStringList shown{selected_};
  // Each transform adds five strings after the selected id, so two transforms give 1 + 2 * 5 = 11.
  // Whatever a button shows or depends on must be part of this key, or a change to it would not
  // appear.
  for (const CustomTransform& t : ws.transforms())
    shown << t.id << t.name << QString::number(t.version) << QString::number(t.tests.size())
          << (transformInUse(ws.encoding(), t.id) ? QStringLiteral("1") : QStringLiteral("0"));
  // An empty shownList_ never matches, so the first call and the one after reset always build the
  // list.
  if (shownList_ && *shownList_ == shown) return;
  shownList_ = shown;
  clearLayout(list_);
  if (ws.transforms().empty()) {
    list_->addWidget(wrappedLabel(QStringLiteral(
        "Aucune transformation. Une transformation est une fonction <code>transform(value, row)</code> "
        "qui rend des nombres ; ajoutez-la ensuite comme étape d’une colonne.")));
    return;
  }
  for (const CustomTransform& t : ws.transforms()) {
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    const bool used = transformInUse(ws.encoding(), t.id);
    QPushButton* button = transformButton(t, used, t.id == selected_);
    // Copied because the lambdas run later, when the workspace's list, and t with it, may have
    // changed.
    const QString id = t.id;
    connect(button, &QPushButton::clicked, this, [this, id] { selectTransform(id); });
    line->addWidget(button, 1);
    // Only a transform that no step uses gets a remove button. The use flag is in the key above,
    // so the button comes and goes with the steps.
    if (!used) {
      auto* remove = makeButton(QString(), ButtonKind::ghost);
      setButtonIcon(remove, QStringLiteral("trash"));
      remove->setToolTip(QStringLiteral("Supprimer"));
      remove->setAccessibleName(QStringLiteral("Supprimer %1").arg(t.name));
      connect(remove, &QPushButton::clicked, this, [this, id] { deleteTransform(workspace_, id); });
      line->addWidget(remove, 0, Qt::AlignVCenter);
    }
    list_->addLayout(line);
  }
}

void TransformsTab::refreshEditor() {
  const Workspace& ws = workspace_;
  const CustomTransform* t = findTransform(ws.transforms(), selected_);
  if (!t) {
    editorStack_->setCurrentIndex(0);
    return;
  }
  editorStack_->setCurrentIndex(1);
  editor_->setTransform(*t);
  // Sent at every refresh, unlike the trial rows below, because other edits of the plan can change
  // it while the column stays the same.
  editor_->setChainInput(trialInputText(ws.encoding(), ws.transforms(), t->id));
  const Table* table = ws.table().get();
  const std::optional<QString> column = associatedColumn(ws.encoding(), t->id, field_);
  // The rows hold every cell of the first lines: made again only for another table or column.
  const std::pair<quint64, std::optional<QString>> source{ws.revision(WorkspaceChange::Dataset), column};
  // The key leaves out the transform, so going from one to another on the same column and dataset
  // keeps the rows already given.
  if (trialSource_ == source) return;
  trialSource_ = source;
  std::vector<SandboxItem> rows;
  // Without a table or a column the list stays empty and is still handed over, which replaces the
  // rows of the previous source.
  if (table && column) {
    const qsizetype c = table->columnIndex(*column);
    // At most 8 rows: a table of 5 gives 5. A column that the table does not have gives a negative
    // index, and the loop then adds nothing.
    const qsizetype n = std::min<qsizetype>(kTrialRows, table->rowCount());
    for (qsizetype r = 0; r < n && c >= 0; ++r)
      rows.push_back({sandboxValue(table->cell(r, c)), sandboxRow(*table, r)});
  }
  editor_->setAssociatedColumn(column, std::move(rows));
}

}  // namespace kelvora
