#include "interface/encoding/views/encoding_view.h"

#include <QComboBox>
#include <QEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QVBoxLayout>
#include <cmath>

#include "interface/data/column_profile.h"
#include "interface/encoding/new_transform.h"
#include "interface/encoding/row_encoding.h"
#include "interface/encoding/sandbox_values.h"
#include "interface/encoding/step_catalogue.h"
#include "interface/encoding/views/encoding_view_rules.h"
#include "interface/encoding/views/result_section.h"
#include "interface/encoding/views/transform_editor.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/format.h"
#include "interface/shell/core/number_text.h"
#include "interface/shell/core/text.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/core/when_settled.h"
#include "interface/shell/widgets/icons.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/theme.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/workspace.h"

namespace kelvora {

namespace {

constexpr int kTrialRows = 8;

QLabel* wrapped(const QString& text, const QString& role = QStringLiteral("muted")) {
  auto* label = makeLabel(text, role);
  label->setWordWrap(true);
  return label;
}


const CustomTransform* findTransform(const std::vector<CustomTransform>& transforms, const QString& id) {
  for (const CustomTransform& t : transforms)
    if (t.id == id) return &t;
  return nullptr;
}

QString roleBadgeText(FieldRole role) {
  return role == FieldRole::target ? QStringLiteral("cible") : QStringLiteral("entrée");
}

const QList<QPair<ImputeStrategy, QString>>& imputeStrategies() {
  static const QList<QPair<ImputeStrategy, QString>> list{
      {ImputeStrategy::median, QStringLiteral("médiane")},
      {ImputeStrategy::mean, QStringLiteral("moyenne")},
      {ImputeStrategy::mode, QStringLiteral("valeur la plus fréquente")},
      {ImputeStrategy::constant, QStringLiteral("constante")}};
  return list;
}

// A caption above an input, as the parameter editors show them.
QWidget* captioned(const QString& caption, QWidget* input) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(3);
  layout->addWidget(makeLabel(caption, QStringLiteral("faint")));
  layout->addWidget(input);
  return box;
}

// The height a vertical stack of label rows needs inside a button (a push button's own
// size hint knows nothing of a layout placed inside it).
int stackedHeight(QVBoxLayout* layout) {
  int height = layout->contentsMargins().top() + layout->contentsMargins().bottom();
  for (int i = 0; i < layout->count(); ++i) {
    int row = 0;
    const auto measure = [&row](QWidget* w) {
      w->ensurePolished();
      row = std::max(row, w->sizeHint().height());
    };
    QLayoutItem* item = layout->itemAt(i);
    if (QWidget* w = item->widget()) measure(w);
    if (QLayout* l = item->layout())
      for (int j = 0; j < l->count(); ++j)
        if (QWidget* w = l->itemAt(j)->widget()) measure(w);
    height += row + (i > 0 ? layout->spacing() : 0);
  }
  return height;
}

}  // namespace

EncodingView::EncodingView(Workspace& workspace, UiState& ui, SandboxClient& sandbox, EncodingAccess access,
                           QWidget* parent)
    : QWidget(parent), workspace_(workspace), ui_(ui), sandbox_(sandbox), access_(std::move(access)) {
  setObjectName(QStringLiteral("EncodingView"));
  stack_ = new QStackedLayout(this);
  empty_ = buildEmptyState();
  content_ = buildContent();
  stack_->addWidget(empty_);
  stack_->addWidget(content_);
  connect(&workspace_, &Workspace::changed, this, [this](WorkspaceChanges what) {
    onWorkspaceChanged(bool(what & (WorkspaceChange::Encoding | WorkspaceChange::Transforms |
                                    WorkspaceChange::Split)),
                       bool(what & WorkspaceChange::Dataset), bool(what & WorkspaceChange::Encode));
  });
  connect(&ui_, &UiState::expertChanged, this, [this](bool expert) { result_->setExpert(expert); });
  onWorkspaceChanged(true, true, true);
}

EncodingView::~EncodingView() = default;

QWidget* EncodingView::buildEmptyState() {
  auto* box = new QWidget;
  auto* outer = new QVBoxLayout(box);
  outer->setContentsMargins(0, 40, 0, 0);
  auto* panel = makeCard(box);
  panel->setMaximumWidth(560);
  auto* layout = static_cast<QVBoxLayout*>(panel->layout());
  layout->setContentsMargins(36, 32, 36, 32);
  layout->setSpacing(12);
  auto* icon = new IconLabel(QStringLiteral("encode"), 40, panel);
  layout->addWidget(icon, 0, Qt::AlignHCenter);
  auto* heading = makeLabel(QStringLiteral("Rien à encoder"), QStringLiteral("heading"), panel);
  heading->setAlignment(Qt::AlignCenter);
  layout->addWidget(heading);
  auto* text = makeLabel(QStringLiteral("Commencez par importer des données."), QStringLiteral("muted"), panel);
  text->setAlignment(Qt::AlignCenter);
  layout->addWidget(text);
  auto* go = makeButton(QStringLiteral("Aller aux données"), QStringLiteral("primary"), panel);
  connect(go, &QPushButton::clicked, this, [this] { ui_.setView(ViewId::donnees); });
  layout->addWidget(go, 0, Qt::AlignHCenter);
  outer->addWidget(panel, 0, Qt::AlignHCenter);
  outer->addStretch(1);
  return box;
}

QWidget* EncodingView::buildContent() {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(18);

  // 1. Header.
  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  titles->addWidget(makeLabel(QStringLiteral("2. Encodage"), QStringLiteral("title")));
  titles->addWidget(wrapped(QStringLiteral("Un réseau ne calcule qu’avec des nombres : chaque colonne passe par une "
                                           "suite d’étapes, dans l’ordre.")));
  header->addLayout(titles, 1);
  statusIcon_ = new IconLabel(QStringLiteral("check"), 16);
  header->addWidget(statusIcon_, 0, Qt::AlignVCenter);
  statusBadge_ = makeBadge(QString(), QStringLiteral("ok"));
  statusBadge_->setObjectName(QStringLiteral("EncodeStatus"));
  header->addWidget(statusBadge_, 0, Qt::AlignVCenter);
  stopButton_ = makeButton(QStringLiteral("Interrompre"));
  setButtonIcon(stopButton_, QStringLiteral("stop"));
  connect(stopButton_, &QPushButton::clicked, this, [this] {
    if (access_.cancel) access_.cancel();
  });
  header->addWidget(stopButton_, 0, Qt::AlignVCenter);
  applyButton_ = makeButton(QStringLiteral("Appliquer l’encodage"), QStringLiteral("primary"));
  setButtonIcon(applyButton_, QStringLiteral("refresh"));
  connect(applyButton_, &QPushButton::clicked, this, [this] {
    if (access_.apply) access_.apply();
  });
  header->addWidget(applyButton_, 0, Qt::AlignVCenter);
  layout->addLayout(header);

  errorBox_ = new QLabel;
  errorBox_->setProperty("callout", "bad");
  errorBox_->setWordWrap(true);
  errorBox_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(errorBox_);

  // 2. Tabs.
  tabs_ = new QTabBar;
  tabs_->setDrawBase(false);
  tabs_->setExpanding(false);
  tabs_->addTab(QStringLiteral("Étapes visuelles"));
  tabs_->addTab(QString());
  connect(tabs_, &QTabBar::tabBarClicked, this, [this](int index) {
    showTab(index == 1 ? QStringLiteral("js") : QStringLiteral("etapes"));
  });
  layout->addWidget(tabs_);
  pages_ = new QStackedWidget;
  pages_->addWidget(buildStepsTab());
  pages_->addWidget(buildScriptsTab());
  layout->addWidget(pages_);

  // 5. Result.
  result_ = new ResultSection;
  connect(result_, &ResultSection::buildNetworkRequested, this,
          [this] { ui_.setView(ViewId::architecture); });
  layout->addWidget(result_);
  layout->addStretch(1);
  return box;
}

QWidget* EncodingView::buildStepsTab() {
  auto* page = new QWidget;
  auto* columns = new QHBoxLayout(page);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(18);

  auto* fieldsCard = makeCard();
  fieldsCard->setMinimumWidth(260);
  auto* fieldsCardLayout = static_cast<QVBoxLayout*>(fieldsCard->layout());
  fieldsCardLayout->addWidget(makeLabel(QStringLiteral("Colonnes utilisées"), QStringLiteral("heading")));
  fieldsLayout_ = new QVBoxLayout;
  fieldsLayout_->setSpacing(4);
  fieldsCardLayout->addLayout(fieldsLayout_);
  fieldsCardLayout->addStretch(1);
  columns->addWidget(fieldsCard, 2, Qt::AlignTop);

  auto* right = new QVBoxLayout;
  right->setSpacing(18);
  auto* fieldCard = makeCard();
  fieldCard->setObjectName(QStringLiteral("FieldPanel"));
  fieldPanelLayout_ = static_cast<QVBoxLayout*>(fieldCard->layout());
  right->addWidget(fieldCard);

  traceCard_ = makeCard();
  traceCard_->setObjectName(QStringLiteral("TracePanel"));
  auto* trace = static_cast<QVBoxLayout*>(traceCard_->layout());
  trace->addWidget(makeLabel(QStringLiteral("Tester sur un exemple"), QStringLiteral("heading")));
  auto* traceRow = new QHBoxLayout;
  traceRow->setSpacing(8);
  traceRow->addWidget(makeLabel(QStringLiteral("Ligne"), QStringLiteral("muted")));
  traceRow_ = new QSpinBox;
  traceRow_->setAccessibleName(QStringLiteral("Ligne"));
  traceRow_->setMinimum(1);
  traceRow_->setMinimumWidth(110);
  traceRow->addWidget(traceRow_);
  traceButton_ = makeButton(QStringLiteral("Suivre la valeur"));
  setButtonIcon(traceButton_, QStringLiteral("eye"));
  connect(traceButton_, &QPushButton::clicked, this, &EncodingView::runTrace);
  traceRow->addWidget(traceButton_);
  traceRow->addStretch(1);
  trace->addLayout(traceRow);
  traceNote_ = wrapped(QStringLiteral(
      "Appliquez l’encodage : les étapes doivent d’abord être ajustées sur le jeu d’entraînement."));
  trace->addWidget(traceNote_);
  traceList_ = new QVBoxLayout;
  traceList_->setSpacing(6);
  trace->addLayout(traceList_);
  auto* expectedRow = new QHBoxLayout;
  expectedRow->setSpacing(8);
  expectedInput_ = new QLineEdit;
  expectedInput_->setPlaceholderText(QStringLiteral("ex. 0.42 ou [0, 1, 0]"));
  expectedInput_->setAccessibleName(QStringLiteral("Sortie attendue (JSON) pour vérifier"));
  connect(expectedInput_, &QLineEdit::textChanged, this, [this] { refreshTraceCheck(); });
  expectedRow->addWidget(captioned(QStringLiteral("Sortie attendue (JSON) pour vérifier"), expectedInput_), 1);
  expectedBadge_ = makeBadge(QString(), QStringLiteral("ok"));
  expectedRow->addWidget(expectedBadge_, 0, Qt::AlignBottom);
  trace->addLayout(expectedRow);
  expectedMessage_ = wrapped(QString());
  trace->addWidget(expectedMessage_);
  right->addWidget(traceCard_);
  right->addStretch(1);
  columns->addLayout(right, 5);
  return page;
}

QWidget* EncodingView::buildScriptsTab() {
  auto* page = new QWidget;
  auto* columns = new QHBoxLayout(page);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(18);

  auto* listCard = makeCard();
  listCard->setMinimumWidth(320);
  auto* listLayout = static_cast<QVBoxLayout*>(listCard->layout());
  auto* heading = new QHBoxLayout;
  heading->addWidget(makeLabel(QStringLiteral("Transformations"), QStringLiteral("heading")), 1);
  auto* add = makeButton(QStringLiteral("Nouvelle"));
  setButtonIcon(add, QStringLiteral("plus"));
  connect(add, &QPushButton::clicked, this, &EncodingView::newTransform);
  heading->addWidget(add);
  listLayout->addLayout(heading);
  transformsLayout_ = new QVBoxLayout;
  transformsLayout_->setSpacing(4);
  listLayout->addLayout(transformsLayout_);
  listLayout->addStretch(1);
  columns->addWidget(listCard, 2, Qt::AlignTop);

  editorStack_ = new QStackedWidget;
  noEditor_ = wrapped(QStringLiteral("Créez une transformation pour l’éditer."));
  noEditor_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  auto* noEditorCard = makeCard();
  noEditorCard->layout()->addWidget(noEditor_);
  static_cast<QVBoxLayout*>(noEditorCard->layout())->addStretch(1);
  editorStack_->addWidget(noEditorCard);
  editor_ = new TransformEditor(sandbox_);
  connect(editor_, &TransformEditor::transformEdited, this, [this](const CustomTransform& edited) {
    workspace_.edit(WorkspaceChange::Transforms, [&] {
      for (CustomTransform& t : access_.transforms())
        if (t.id == edited.id) t = edited;
    });
  });
  auto* editorCard = makeCard();
  editorCard->layout()->addWidget(editor_);
  editorStack_->addWidget(editorCard);
  columns->addWidget(editorStack_, 5);
  return page;
}

void EncodingView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The theme changed: the painted icons take the new colours.
  if (event->type() == QEvent::PaletteChange && shownTable_) {
    refreshHeader();
    refreshTabs();
  }
}

// --- Workspace changes ------------------------------------------------------------------

void EncodingView::onWorkspaceChanged(bool planOrTransforms, bool dataset, bool encode) {
  const Table* table = workspace_.table.get();
  if (!table) {
    shownTable_ = nullptr;
    stack_->setCurrentWidget(empty_);
    return;
  }
  stack_->setCurrentWidget(content_);
  if (dataset && shownTable_ != table) {
    // Another table: the view's own state starts over.
    shownTable_ = table;
    selectedField_.reset();
    tab_ = QStringLiteral("etapes");
    addType_ = StepType::standardize;
    selectedTransform_.clear();
    trace_.clear();
    traceError_.clear();
    traceRequested_ = false;
    traceRow_->setValue(1);
    expectedInput_->clear();
  }
  normalizeSelection();

  // The trace belongs to one fitted field: another one (a new result, another field)
  // clears it, and a successful new encoding runs it again for the same row.
  const EncodeResult* result = access_.result ? access_.result() : nullptr;
  const bool newResult = result != seenResult_;
  seenResult_ = result;
  const FittedField* fitted = currentFittedField();
  const QString key = fitted ? QStringLiteral("%1|%2").arg(quintptr(result)).arg(fitted->label) : QString();
  if (key != traceKey_) {
    traceKey_ = key;
    trace_.clear();
    traceError_.clear();
    ++traceGeneration_;
    tracing_ = false;
    if (newResult && fitted && traceRequested_ && !(access_.busy && access_.busy())) runTrace();
  }

  refreshHeader();
  refreshTabs();
  if (planOrTransforms || dataset || encode) {
    refreshFields();
    refreshFieldPanel();
    refreshTransformList();
    refreshEditor();
  }
  refreshTracePanel();
  refreshResult();
}

void EncodingView::normalizeSelection() {
  const EncodingSpec& plan = access_.plan();
  const auto used = [&](int i) {
    return i >= 0 && i < int(plan.fields.size()) && plan.fields[size_t(i)].role != FieldRole::ignore;
  };
  if (!selectedField_ || !used(*selectedField_)) {
    selectedField_.reset();
    for (int i = 0; i < int(plan.fields.size()); ++i)
      if (used(i)) {
        selectedField_ = i;
        break;
      }
  }
  const auto& transforms = access_.transforms();
  if (!findTransform(transforms, selectedTransform_))
    selectedTransform_ = transforms.empty() ? QString() : transforms.front().id;
}

const FittedField* EncodingView::currentFittedField() const {
  if (!selectedField_ || !access_.result) return nullptr;
  const EncodeResult* result = access_.result();
  if (!result || !result->fitted || (access_.stale && access_.stale())) return nullptr;
  const EncodingSpec& plan = access_.plan();
  if (*selectedField_ >= int(plan.fields.size())) return nullptr;
  const QString label = fieldLabel(plan.fields[size_t(*selectedField_)]);
  for (const FittedField& f : result->fitted->fields)
    if (f.label == label) return &f;
  return nullptr;
}

void EncodingView::editPlan(const std::function<void(EncodingSpec&)>& change) {
  workspace_.edit(WorkspaceChange::Encoding, [&] { change(access_.plan()); });
}

void EncodingView::editStep(int stepIndex, const std::function<void(StepSpec&)>& change) {
  if (!selectedField_) return;
  const int field = *selectedField_;
  editPlan([&](EncodingSpec& plan) {
    if (field >= int(plan.fields.size())) return;
    auto& steps = plan.fields[size_t(field)].steps;
    if (stepIndex >= 0 && stepIndex < int(steps.size())) change(steps[size_t(stepIndex)]);
  });
}

// --- Header and tabs --------------------------------------------------------------------

void EncodingView::refreshHeader() {
  const bool busy = access_.busy && access_.busy();
  const bool current = access_.currentData && access_.currentData() != nullptr;
  const bool stale = access_.stale && access_.stale();
  if (current) {
    statusBadge_->setText(QStringLiteral("à jour"));
    setStyleProperty(statusBadge_, "badge", QStringLiteral("ok"));
    statusIcon_->setColor(themeColor(Token::Ok));
  } else if (stale) {
    statusBadge_->setText(QStringLiteral("plan modifié : à réappliquer"));
    setStyleProperty(statusBadge_, "badge", QStringLiteral("warn"));
  }
  statusBadge_->setVisible(current || stale);
  statusIcon_->setVisible(current);
  stopButton_->setVisible(busy);
  applyButton_->setEnabled(!busy);
  applyButton_->setText(busy ? QStringLiteral("Encodage…") : QStringLiteral("Appliquer l’encodage"));
  const QString error = access_.error ? access_.error() : QString();
  errorBox_->setText(error);
  errorBox_->setVisible(!error.isEmpty());
}

void EncodingView::refreshTabs() {
  tabs_->setTabText(1, QStringLiteral("Transformations JavaScript (%1)").arg(access_.transforms().size()));
  tabs_->setTabIcon(0, makeIcon(QStringLiteral("encode"), themeColor(tab_ == QLatin1String("etapes") ? Token::Accent2
                                                                                                     : Token::Muted)));
  tabs_->setTabIcon(1, makeIcon(QStringLiteral("code"), themeColor(tab_ == QLatin1String("js") ? Token::Accent2
                                                                                               : Token::Muted)));
  const int index = tab_ == QLatin1String("js") ? 1 : 0;
  {
    const QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(index);
  }
  pages_->setCurrentIndex(index);
}

void EncodingView::showTab(const QString& tab) {
  tab_ = tab == QLatin1String("js") ? QStringLiteral("js") : QStringLiteral("etapes");
  refreshTabs();
  if (tab_ == QLatin1String("js")) refreshEditor();
}

// --- Used fields ------------------------------------------------------------------------

void EncodingView::refreshFields() {
  clearLayout(fieldsLayout_);
  const EncodingSpec& plan = access_.plan();
  bool any = false;
  for (int i = 0; i < int(plan.fields.size()); ++i) {
    const FieldSpec& field = plan.fields[size_t(i)];
    if (field.role == FieldRole::ignore) continue;
    any = true;
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("ColumnButton"));
    button->setCheckable(true);
    button->setChecked(selectedField_ && *selectedField_ == i);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(fieldLabel(field));
    auto* inner = new QVBoxLayout(button);
    inner->setContentsMargins(10, 6, 10, 6);
    inner->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    auto* name = new QLabel(fieldLabel(field));
    name->setProperty("role", "strong");
    name->setWordWrap(true);
    top->addWidget(name, 1);
    const bool target = field.role == FieldRole::target;
    top->addWidget(makeBadge(roleBadgeText(field.role), target ? QStringLiteral("accent") : QStringLiteral("muted")));
    inner->addLayout(top);
    auto* chain = makeLabel(chainText(field), QStringLiteral("faint"));
    chain->setObjectName(QStringLiteral("FieldChain"));
    chain->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    chain->setToolTip(chain->text());
    inner->addWidget(chain);
    for (QWidget* w : button->findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The button's own size hint knows nothing of the layout inside it.
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    button->setMinimumHeight(stackedHeight(inner));
    connect(button, &QPushButton::clicked, this, [this, i] { selectField(i); });
    fieldsLayout_->addWidget(button);
  }
  if (!any)
    fieldsLayout_->addWidget(
        wrapped(QStringLiteral("Aucune colonne en entrée : choisissez-les dans l’écran Données.")));
}

void EncodingView::selectField(int index) {
  selectedField_ = index;
  normalizeSelection();
  onWorkspaceChanged(true, false, false);
}

// --- The selected field -----------------------------------------------------------------

void EncodingView::refreshFieldPanel() {
  clearLayout(fieldPanelLayout_);
  addList_ = nullptr;
  const EncodingSpec& plan = access_.plan();
  const Table* table = workspace_.table.get();
  if (!selectedField_ || !table) {
    fieldPanelLayout_->addWidget(wrapped(QStringLiteral("Aucune colonne en entrée : choisissez-les dans l’écran "
                                                        "Données.")));
    return;
  }
  const int index = *selectedField_;
  const FieldSpec& field = plan.fields[size_t(index)];
  const bool target = field.role == FieldRole::target;
  const bool classTarget = target && plan.task == Task::classification;

  auto* headingRow = new QHBoxLayout;
  headingRow->setSpacing(8);
  auto* heading = makeLabel(fieldLabel(field), QStringLiteral("heading"));
  heading->setObjectName(QStringLiteral("FieldHeading"));
  headingRow->addWidget(heading, 1);
  if (field.role == FieldRole::input) {
    auto* second = makeButton(QStringLiteral("Second encodage"));
    second->setToolTip(QStringLiteral("Encoder cette colonne une seconde fois, autrement"));
    setButtonIcon(second, QStringLiteral("plus"));
    connect(second, &QPushButton::clicked, this, &EncodingView::secondEncoding);
    headingRow->addWidget(second);
  }
  auto* remove = makeButton(QStringLiteral("Retirer"), QStringLiteral("ghost"));
  setButtonIcon(remove, QStringLiteral("x"));
  connect(remove, &QPushButton::clicked, this, &EncodingView::removeSelectedField);
  headingRow->addWidget(remove);
  fieldPanelLayout_->addLayout(headingRow);

  QString kind = columnKindLabel(ColumnKind::number);
  const qsizetype column = table->columnIndex(field.column);
  if (workspace_.profiles && column >= 0 && column < qsizetype(workspace_.profiles->size()))
    kind = columnKindLabel((*workspace_.profiles)[size_t(column)].kind);
  QString about = QStringLiteral("Colonne « %1 » · %2").arg(field.column, kind);
  if (classTarget) about += QStringLiteral(" · chaque valeur devient une classe");
  fieldPanelLayout_->addWidget(wrapped(about));

  if (classTarget) {
    auto* note = wrapped(
        QStringLiteral("En classification, la cible n’est pas transformée : chaque valeur distincte du jeu "
                       "d’entraînement devient une classe, et le réseau reçoit un vecteur « one-hot » (1 pour la "
                       "bonne classe, 0 ailleurs)."),
        QString());
    note->setProperty("callout", "info");
    fieldPanelLayout_->addWidget(note);
    return;
  }

  const FittedField* fitted = currentFittedField();
  // Step 0: the raw value.
  auto* raw = new QFrame;
  raw->setProperty("figure", "plain");
  auto* rawLayout = new QHBoxLayout(raw);
  rawLayout->setContentsMargins(12, 8, 12, 8);
  rawLayout->setSpacing(10);
  rawLayout->addWidget(makeBadge(QStringLiteral("0"), QStringLiteral("muted")));
  rawLayout->addWidget(makeLabel(QStringLiteral("Valeur brute lue dans le fichier"), QStringLiteral("muted")), 1);
  fieldPanelLayout_->addWidget(raw);
  for (int s = 0; s < int(field.steps.size()); ++s) fieldPanelLayout_->addWidget(makeStepRow(s, field, fitted));

  // The add list.
  auto* addRow = new QHBoxLayout;
  addRow->setSpacing(8);
  addList_ = new QComboBox;
  addList_->setAccessibleName(QStringLiteral("Étape à ajouter"));
  auto* model = qobject_cast<QStandardItemModel*>(addList_->model());
  for (const StepTypeInfo& info : stepCatalogue()) {
    addList_->addItem(info.label, stepTypeName(info.type));
    if (target && !info.invertible && model) model->item(addList_->count() - 1)->setEnabled(false);
  }
  addList_->setCurrentIndex(std::max(0, addList_->findData(stepTypeName(addType_))));
  auto* addButton = makeButton(QStringLiteral("Ajouter l’étape"));
  setButtonIcon(addButton, QStringLiteral("plus"));
  const auto addable = [target](StepType type) { return !target || stepTypeInfo(type).invertible; };
  addButton->setEnabled(addable(addType_));
  connect(addList_, &QComboBox::activated, this, [this, addButton, addable](int i) {
    if (const auto type = parseStepType(addList_->itemData(i).toString())) addType_ = *type;
    addButton->setEnabled(addable(addType_));
  });
  connect(addButton, &QPushButton::clicked, this, [this] { addStep(addType_); });
  addRow->addWidget(addList_, 1);
  addRow->addWidget(addButton);
  fieldPanelLayout_->addLayout(addRow);
  if (target)
    fieldPanelLayout_->addWidget(
        wrapped(QStringLiteral("Cible de régression : seules les étapes réversibles sont permises.")));
}

QWidget* EncodingView::makeStepRow(int s, const FieldSpec& field, const FittedField* fitted) {
  const StepSpec& step = field.steps[size_t(s)];
  const StepTypeInfo* info = &stepTypeInfo(step.type);
  auto* row = new QFrame;
  row->setProperty("figure", "plain");
  row->setObjectName(QStringLiteral("StepRow"));
  auto* layout = new QVBoxLayout(row);
  layout->setContentsMargins(12, 8, 12, 10);
  layout->setSpacing(6);

  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  top->addWidget(makeBadge(QString::number(s + 1), QStringLiteral("accent")));
  auto* label = new QLabel(stepLabel(step.type));
  label->setProperty("role", "strong");
  label->setWordWrap(true);
  top->addWidget(label, 1);
  if (info && info->fitted) {
    auto* badge = makeBadge(QStringLiteral("ajusté sur l’entraînement"), QStringLiteral("muted"));
    badge->setToolTip(QStringLiteral("Ses paramètres sont mesurés sur le jeu d’entraînement seul"));
    top->addWidget(badge);
  }
  const int count = int(field.steps.size());
  auto* up = makeButton(QStringLiteral("↑"), QStringLiteral("ghost"));
  up->setToolTip(QStringLiteral("Monter"));
  up->setAccessibleName(QStringLiteral("Monter"));
  up->setEnabled(s > 0);
  auto* down = makeButton(QStringLiteral("↓"), QStringLiteral("ghost"));
  down->setToolTip(QStringLiteral("Descendre"));
  down->setAccessibleName(QStringLiteral("Descendre"));
  down->setEnabled(s < count - 1);
  auto* remove = makeButton(QString(), QStringLiteral("ghost"));
  setButtonIcon(remove, QStringLiteral("trash"));
  remove->setToolTip(QStringLiteral("Supprimer l’étape"));
  remove->setAccessibleName(QStringLiteral("Supprimer l’étape"));
  const int fieldIndex = *selectedField_;
  const auto move = [this, fieldIndex, s](int to) {
    editPlan([&](EncodingSpec& plan) {
      auto& steps = plan.fields[size_t(fieldIndex)].steps;
      if (to >= 0 && to < int(steps.size())) std::swap(steps[size_t(s)], steps[size_t(to)]);
    });
  };
  connect(up, &QPushButton::clicked, this, [move, s] { move(s - 1); });
  connect(down, &QPushButton::clicked, this, [move, s] { move(s + 1); });
  connect(remove, &QPushButton::clicked, this, [this, fieldIndex, s] {
    editPlan([&](EncodingSpec& plan) {
      auto& steps = plan.fields[size_t(fieldIndex)].steps;
      if (s < int(steps.size())) steps.erase(steps.begin() + s);
    });
  });
  for (QPushButton* b : {up, down, remove}) {
    b->setStyleSheet(QStringLiteral("padding: 4px 8px;"));
    top->addWidget(b);
  }
  layout->addLayout(top);

  QString hint = info ? info->hint : QString();
  if (step.type == StepType::custom) {
    const CustomTransform* t = findTransform(access_.transforms(), step.transformId.value_or(QString()));
    hint = t ? t->name : QStringLiteral("transformation introuvable");
  }
  if (!hint.isEmpty()) layout->addWidget(wrapped(hint, QStringLiteral("faint")));
  if (QWidget* params = makeStepParameters(s, step)) layout->addWidget(params);

  if (fitted && s < int(fitted->steps.size())) {
    const FittedStep& f = fitted->steps[size_t(s)];
    if (!f.explanation.isEmpty()) {
      auto* explanation = wrapped(QStringLiteral("→ ") + f.explanation, QString());
      explanation->setObjectName(QStringLiteral("FittedExplanation"));
      explanation->setTextInteractionFlags(Qt::TextSelectableByMouse);
      layout->addWidget(explanation);
    }
    for (const QString& w : f.warnings) {
      auto* warning = wrapped(QStringLiteral("⚠ ") + w, QStringLiteral("warn"));
      warning->setObjectName(QStringLiteral("FittedWarning"));
      layout->addWidget(warning);
    }
  }
  return row;
}

QWidget* EncodingView::makeStepParameters(int s, const StepSpec& step) {
  const StepType type = step.type;
  auto* box = new QWidget;
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 2, 0, 0);
  layout->setSpacing(10);
  if (type == StepType::impute) {
    auto* strategy = new QComboBox;
    strategy->setAccessibleName(QStringLiteral("Stratégie"));
    for (const auto& [value, label] : imputeStrategies()) strategy->addItem(label, imputeStrategyName(value));
    const ImputeStrategy current = step.strategy.value_or(ImputeStrategy::median);
    strategy->setCurrentIndex(std::max(0, strategy->findData(imputeStrategyName(current))));
    connect(strategy, &QComboBox::activated, this, [this, s, strategy](int i) {
      const auto value = parseImputeStrategy(strategy->itemData(i).toString());
      if (value) editStep(s, [&](StepSpec& st) { st.strategy = value; });
    });
    layout->addWidget(strategy);
    if (current == ImputeStrategy::constant) {
      auto* value = new QLineEdit(step.value.value_or(QString()));
      value->setPlaceholderText(QStringLiteral("valeur"));
      value->setAccessibleName(QStringLiteral("valeur"));
      connect(value, &QLineEdit::editingFinished, this, [this, s, value] {
        const QString text = value->text();
        editStep(s, [&](StepSpec& st) {
          if (st.value != text) st.value = text;
        });
      });
      layout->addWidget(value);
    }
  } else if (type == StepType::clip) {
    const StepTypeInfo* info = &stepTypeInfo(type);
    for (const bool isMin : {true, false}) {
      const std::optional<double> stored = isMin ? step.min : step.max;
      const double fallback = info ? (isMin ? info->defaults.min : info->defaults.max).value_or(isMin ? 0 : 1)
                                   : (isMin ? 0 : 1);
      auto* input = new QLineEdit(canonicalNumber(stored.value_or(fallback)));
      input->setAccessibleName(isMin ? QStringLiteral("min") : QStringLiteral("max"));
      input->setMaximumWidth(140);
      connect(input, &QLineEdit::editingFinished, this, [this, s, input, isMin, stored, fallback] {
        const ReadNumber read = readNumberText(trimmed(input->text()));
        if (!read.isFinite()) {
          input->setText(canonicalNumber(stored.value_or(fallback)));
          return;
        }
        if (stored && *stored == read.value) return;
        editStep(s, [&](StepSpec& st) { (isMin ? st.min : st.max) = read.value; });
      });
      layout->addWidget(captioned(isMin ? QStringLiteral("min") : QStringLiteral("max"), input));
    }
  } else if (type == StepType::oneHot || type == StepType::bagOfWords) {
    const bool oneHot = type == StepType::oneHot;
    auto* input = new QSpinBox;
    input->setRange(1, oneHot ? 200 : 1000);
    const std::optional<double> stored = oneHot ? step.maxCategories : step.vocabSize;
    input->setValue(int(std::lround(stored.value_or(oneHot ? 20 : 50))));
    const QString caption = oneHot ? QStringLiteral("catégories au plus") : QStringLiteral("mots du vocabulaire");
    input->setAccessibleName(caption);
    input->setMinimumWidth(110);
    connect(input, &QSpinBox::editingFinished, this, [this, s, input, oneHot, stored] {
      const double value = input->value();
      if (stored && *stored == value) return;
      editStep(s, [&](StepSpec& st) { (oneHot ? st.maxCategories : st.vocabSize) = value; });
    });
    layout->addWidget(captioned(caption, input));
  } else if (type == StepType::custom) {
    auto* choice = new QComboBox;
    choice->setAccessibleName(QStringLiteral("Transformation"));
    const auto& transforms = access_.transforms();
    for (const CustomTransform& t : transforms)
      choice->addItem(QStringLiteral("%1 (v%2)").arg(t.name).arg(t.version), t.id);
    const QString id = step.transformId.value_or(QString());
    const int at = choice->findData(id);
    if (at < 0) {
      choice->addItem(QStringLiteral("transformation introuvable"), id);
      choice->setCurrentIndex(choice->count() - 1);
    } else {
      choice->setCurrentIndex(at);
    }
    connect(choice, &QComboBox::activated, this, [this, s, choice](int i) {
      const QString chosen = choice->itemData(i).toString();
      editStep(s, [&](StepSpec& st) { st.transformId = chosen; });
    });
    layout->addWidget(choice);
    auto* open = makeButton(QStringLiteral("Ouvrir l’éditeur"));
    setButtonIcon(open, QStringLiteral("code"));
    open->setEnabled(at >= 0);
    connect(open, &QPushButton::clicked, this, [this, id] {
      selectTransform(id);
      showTab(QStringLiteral("js"));
    });
    layout->addWidget(open);
  } else {
    delete box;
    return nullptr;
  }
  layout->addStretch(1);
  return box;
}

void EncodingView::secondEncoding() {
  if (!selectedField_) return;
  const int from = *selectedField_;
  int added = from;
  editPlan([&](EncodingSpec& plan) { added = addSecondEncoding(plan, from); });
  selectField(added);
}

void EncodingView::removeSelectedField() {
  if (!selectedField_) return;
  const int index = *selectedField_;
  editPlan([&](EncodingSpec& plan) { removeField(plan, index); });
}

void EncodingView::addStep(StepType type) {
  if (!selectedField_) return;
  const StepTypeInfo* info = &stepTypeInfo(type);
  const int field = *selectedField_;
  const FieldSpec& spec = access_.plan().fields[size_t(field)];
  if (spec.role == FieldRole::target && !info->invertible) return;
  addType_ = type;
  if (type == StepType::custom) {
    // A custom step comes with its own new transform, opened in the editor.
    auto& transforms = access_.transforms();
    QStringList taken;
    for (const CustomTransform& t : transforms) taken << t.id;
    CustomTransform created = newCustomTransform(int(transforms.size()), taken);
    const QString id = created.id;
    workspace_.edit(WorkspaceChange::Encoding | WorkspaceChange::Transforms, [&] {
      access_.transforms().push_back(std::move(created));
      StepSpec step = info->defaults;
      step.transformId = id;
      access_.plan().fields[size_t(field)].steps.push_back(step);
    });
    selectTransform(id);
    showTab(QStringLiteral("js"));
    return;
  }
  editPlan([&](EncodingSpec& plan) { plan.fields[size_t(field)].steps.push_back(info->defaults); });
}

// --- Trace --------------------------------------------------------------------------------

void EncodingView::refreshTracePanel() {
  const EncodingSpec& plan = access_.plan();
  const Table* table = workspace_.table.get();
  bool classTarget = false;
  if (selectedField_ && *selectedField_ < int(plan.fields.size()))
    classTarget =
        plan.fields[size_t(*selectedField_)].role == FieldRole::target && plan.task == Task::classification;
  traceCard_->setVisible(selectedField_.has_value() && !classTarget && table);
  if (!table) return;
  const FittedField* fitted = currentFittedField();
  traceRow_->setMaximum(std::max<int>(1, int(table->rowCount())));
  traceButton_->setEnabled(fitted && !tracing_ && !(access_.busy && access_.busy()));
  traceNote_->setVisible(!fitted);

  clearLayout(traceList_);
  for (std::size_t i = 0; i < trace_.size(); ++i) {
    const TraceEntry& e = trace_[i];
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    auto* caption = new QLabel(i == 0 ? QStringLiteral("Départ · %1").arg(e.label)
                                      : QStringLiteral("Étape %1 · %2").arg(i).arg(e.label));
    caption->setProperty("role", "muted");
    caption->setToolTip(e.explanation);
    caption->setMinimumWidth(220);
    caption->setWordWrap(true);
    line->addWidget(caption, 2);
    QLabel* value;
    if (e.error) {
      value = new QLabel(QStringLiteral("✗ ") + *e.error);
      value->setProperty("role", "warn");
      value->setStyleSheet(QStringLiteral("color: %1;").arg(themeColor(Token::Bad).name()));
    } else {
      value = new QLabel(formatValue(e.value ? cellVariant(*e.value) : QVariant()));
      value->setProperty("role", "strong");
    }
    value->setObjectName(QStringLiteral("TraceValue"));
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(value, 3);
    traceList_->addLayout(line);
  }
  if (!traceError_.isEmpty()) {
    auto* error = new QLabel(traceError_);
    error->setProperty("callout", "bad");
    error->setWordWrap(true);
    traceList_->addWidget(error);
  }
  if (tracing_) traceList_->addWidget(makeLabel(QStringLiteral("Exécution…"), QStringLiteral("muted")));
  refreshTraceCheck();
}

void EncodingView::refreshTraceCheck() {
  const std::optional<ExpectedCheck> check = checkExpected(expectedInput_->text(), trace_);
  expectedBadge_->setVisible(check.has_value());
  expectedMessage_->setVisible(check.has_value());
  if (!check) return;
  expectedBadge_->setText(check->matches ? QStringLiteral("✓") : QStringLiteral("✗"));
  setStyleProperty(expectedBadge_, "badge", check->matches ? QStringLiteral("ok") : QStringLiteral("bad"));
  expectedMessage_->setText(check->message);
}

void EncodingView::runTrace() {
  const FittedField* fitted = currentFittedField();
  const Table* table = workspace_.table.get();
  if (!fitted || !table || tracing_) return;
  traceRequested_ = true;
  const qsizetype rows = table->rowCount();
  if (rows == 0) return;
  const int number = int(std::clamp<qsizetype>(std::llround(double(traceRow_->value())), 1, rows));
  traceRow_->setValue(number);
  const qsizetype row = number - 1;
  const qsizetype column = table->columnIndex(fitted->column);
  const CellValue value = column >= 0 ? CellValue::fromView(table->cell(row, column)) : CellValue();
  const NamedRow named{table->columns, table->row(row)};
  tracing_ = true;
  traceError_.clear();
  const quint64 generation = ++traceGeneration_;
  refreshTracePanel();
  whenSettled(
      this, traceField(*fitted, value, named, access_.transforms(), &sandbox_),
      [this, generation](std::vector<TraceEntry> entries) {
        if (generation != traceGeneration_) return;
        tracing_ = false;
        trace_ = std::move(entries);
        refreshTracePanel();
        emit traceFinished();
      },
      [this, generation](const QString& error) {
        if (generation != traceGeneration_) return;
        tracing_ = false;
        trace_.clear();
        traceError_ = error;
        refreshTracePanel();
        emit traceFinished();
      });
}

// --- Transforms -------------------------------------------------------------------------

void EncodingView::refreshTransformList() {
  clearLayout(transformsLayout_);
  const auto& transforms = access_.transforms();
  const EncodingSpec& plan = access_.plan();
  if (transforms.empty()) {
    transformsLayout_->addWidget(wrapped(
        QStringLiteral("Aucune transformation. Une transformation est une fonction <code>transform(value, row)</code> "
                       "qui rend des nombres ; ajoutez-la ensuite comme étape d’une colonne.")));
    return;
  }
  for (const CustomTransform& t : transforms) {
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("ColumnButton"));
    button->setCheckable(true);
    button->setChecked(t.id == selectedTransform_);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(t.name);
    auto* inner = new QVBoxLayout(button);
    inner->setContentsMargins(10, 6, 10, 6);
    inner->setSpacing(2);
    auto* name = new QLabel(t.name);
    name->setProperty("role", "strong");
    name->setWordWrap(true);  // a long name goes on two lines (the button follows its layout's height)
    inner->addWidget(name);
    const bool used = transformInUse(plan, t.id);
    inner->addWidget(makeLabel(QStringLiteral("v%1 · %2 test(s) · %3")
                                   .arg(t.version)
                                   .arg(t.tests.size())
                                   .arg(used ? QStringLiteral("utilisée") : QStringLiteral("non utilisée")),
                               QStringLiteral("faint")));
    for (QWidget* w : button->findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    button->setMinimumHeight(stackedHeight(inner));
    const QString id = t.id;
    connect(button, &QPushButton::clicked, this, [this, id] { selectTransform(id); });
    line->addWidget(button, 1);
    if (!used) {
      auto* remove = makeButton(QString(), QStringLiteral("ghost"));
      setButtonIcon(remove, QStringLiteral("trash"));
      remove->setToolTip(QStringLiteral("Supprimer"));
      remove->setAccessibleName(QStringLiteral("Supprimer %1").arg(t.name));
      connect(remove, &QPushButton::clicked, this, [this, id] { deleteTransform(id); });
      line->addWidget(remove, 0, Qt::AlignVCenter);
    }
    transformsLayout_->addLayout(line);
  }
}

void EncodingView::selectTransform(const QString& id) {
  selectedTransform_ = id;
  normalizeSelection();
  refreshTransformList();
  refreshEditor();
}

void EncodingView::newTransform() {
  QStringList taken;
  for (const CustomTransform& t : access_.transforms()) taken << t.id;
  CustomTransform created = newCustomTransform(int(access_.transforms().size()), taken);
  const QString id = created.id;
  selectedTransform_ = id;
  workspace_.edit(WorkspaceChange::Transforms, [&] { access_.transforms().push_back(std::move(created)); });
}

void EncodingView::deleteTransform(const QString& id) {
  if (transformInUse(access_.plan(), id)) return;  // a step still runs it
  workspace_.edit(WorkspaceChange::Transforms, [&] {
    auto& transforms = access_.transforms();
    transforms.erase(std::remove_if(transforms.begin(), transforms.end(),
                                    [&](const CustomTransform& t) { return t.id == id; }),
                     transforms.end());
  });
}

void EncodingView::refreshEditor() {
  const CustomTransform* t = findTransform(access_.transforms(), selectedTransform_);
  if (!t) {
    editorStack_->setCurrentIndex(0);
    return;
  }
  editorStack_->setCurrentIndex(1);
  editor_->setTransform(*t);
  const Table* table = workspace_.table.get();
  const std::optional<QString> column = associatedColumn(access_.plan(), t->id, selectedField_);
  std::vector<SandboxItem> rows;
  if (table && column) {
    const qsizetype c = table->columnIndex(*column);
    const qsizetype n = std::min<qsizetype>(kTrialRows, table->rowCount());
    for (qsizetype r = 0; r < n && c >= 0; ++r) rows.push_back({sandboxValue(table->cell(r, c)), sandboxRow(*table, r)});
  }
  editor_->setAssociatedColumn(column, std::move(rows));
}

// --- Result -----------------------------------------------------------------------------

void EncodingView::refreshResult() {
  const EncodeResult* result = access_.result ? access_.result() : nullptr;
  result_->showResult(result, access_.stale && access_.stale(),
                      access_.currentData ? access_.currentData() : nullptr, ui_.expert());
}

}  // namespace kelvora
