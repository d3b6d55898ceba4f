#include "interface/encoding/views/encoding_view.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <utility>

#include "interface/encoding/views/encoding_view_parts.h"
#include "interface/encoding/views/field_list.h"
#include "interface/encoding/views/result_section.h"
#include "interface/encoding/views/step_chain.h"
#include "interface/encoding/views/trace_panel.h"
#include "interface/encoding/views/transforms_tab.h"
#include "interface/shell/widgets/callout.h"
#include "interface/shell/widgets/icons.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/theme.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/encoding_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"
#include "interface/shell/workspace/workspace_derived.h"

namespace kelvora {

EncodingView::EncodingView(Workspace& workspace, UiState& ui, SandboxClient& sandbox, QWidget* parent)
    : QWidget(parent), workspace_(workspace), ui_(ui), sandbox_(sandbox) {
  setObjectName(QStringLiteral("EncodingView"));
  stack_ = new QStackedLayout(this);
  empty_ = buildEmptyState();
  content_ = buildContent();
  stack_->addWidget(empty_);
  stack_->addWidget(content_);
  connect(&workspace_, &Workspace::changed, this, [this](WorkspaceChanges what) {
    const bool planOrData =
        what & (WorkspaceChange::Encoding | WorkspaceChange::Transforms | WorkspaceChange::Split |
                WorkspaceChange::Dataset | WorkspaceChange::Encode);
    // Another page in front (a new table being shown, a training): this one catches up when
    // it is shown, rather than rebuild every column's panel unseen while the window waits.
    if (window()->isVisible() && !isVisible()) {
      refreshPending_ = refreshPending_ || planOrData;
      if (refreshPending_) return;
    }
    onWorkspaceChanged(planOrData);
  });
  onWorkspaceChanged(true);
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
  auto* heading = makeLabel(QStringLiteral("Rien à encoder"), LabelRole::heading, panel);
  heading->setAlignment(Qt::AlignCenter);
  layout->addWidget(heading);
  auto* text = makeLabel(QStringLiteral("Commencez par importer des données."), LabelRole::muted, panel);
  text->setAlignment(Qt::AlignCenter);
  layout->addWidget(text);
  auto* go = makeButton(QStringLiteral("Aller aux données"), ButtonKind::primary, panel);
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
  layout->addLayout(buildHeader());

  errorBox_ = new Callout(CalloutKind::bad);
  errorBox_->setObjectName(QStringLiteral("EncodeError"));
  errorBox_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(errorBox_);

  tabs_ = new QTabBar;
  tabs_->setObjectName(QStringLiteral("EncodingTabs"));
  tabs_->setDrawBase(false);
  tabs_->setExpanding(false);
  tabs_->addTab(QStringLiteral("Étapes visuelles"));
  tabs_->addTab(QString());
  connect(tabs_, &QTabBar::tabBarClicked, this,
          [this](int index) { showTab(index == 1 ? QStringLiteral("js") : QStringLiteral("etapes")); });
  layout->addWidget(tabs_);
  // The two tabs are siblings of which one is hidden, rather than pages of a stack: a stack
  // measures its hidden pages too, and the steps tab of a wide table (a button per column)
  // would be measured again at every key typed in the transform editor.
  stepsPage_ = buildStepsTab();
  layout->addWidget(stepsPage_);
  transforms_ = new TransformsTab(workspace_, sandbox_);
  connect(transforms_, &TransformsTab::traceRequested, this, &EncodingView::traceField);
  transforms_->hide();
  layout->addWidget(transforms_);

  result_ = new ResultSection(workspace_, ui_);
  connect(result_, &ResultSection::buildNetworkRequested, this,
          [this] { ui_.setView(ViewId::architecture); });
  layout->addWidget(result_);
  layout->addStretch(1);
  return box;
}

QLayout* EncodingView::buildHeader() {
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  titles->addWidget(makeLabel(QStringLiteral("2. Encodage"), LabelRole::title));
  titles->addWidget(
      wrappedLabel(QStringLiteral("Un réseau ne calcule qu’avec des nombres : chaque colonne passe "
                                  "par une suite d’étapes, dans l’ordre.")));
  row->addLayout(titles, 1);
  statusIcon_ = new IconLabel(QStringLiteral("check"), 16);
  row->addWidget(statusIcon_, 0, Qt::AlignVCenter);
  statusBadge_ = makeBadge(QString(), BadgeStyle::ok);
  statusBadge_->setObjectName(QStringLiteral("EncodeStatus"));
  row->addWidget(statusBadge_, 0, Qt::AlignVCenter);
  stopButton_ = makeButton(QStringLiteral("Interrompre"));
  stopButton_->setObjectName(QStringLiteral("StopEncoding"));
  setButtonIcon(stopButton_, QStringLiteral("stop"));
  connect(stopButton_, &QPushButton::clicked, this, [this] { cancelEncoding(workspace_, &sandbox_); });
  row->addWidget(stopButton_, 0, Qt::AlignVCenter);
  applyButton_ = makeButton(QStringLiteral("Appliquer l’encodage"), ButtonKind::primary);
  applyButton_->setObjectName(QStringLiteral("ApplyEncoding"));
  setButtonIcon(applyButton_, QStringLiteral("refresh"));
  connect(applyButton_, &QPushButton::clicked, this, [this] { applyEncoding(workspace_, &sandbox_); });
  row->addWidget(applyButton_, 0, Qt::AlignVCenter);
  return row;
}

QWidget* EncodingView::buildStepsTab() {
  auto* page = new QWidget;
  auto* columns = new QHBoxLayout(page);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(18);
  stepsColumns_ = columns;
  fields_ = new FieldList(workspace_);
  connect(fields_, &FieldList::fieldChosen, this, &EncodingView::selectField);
  columns->addWidget(fields_, 2, Qt::AlignTop);

  auto* right = new QVBoxLayout;
  right->setSpacing(18);
  chain_ = new StepChain(workspace_);
  connect(chain_, &StepChain::fieldAdded, this, &EncodingView::selectField);
  connect(chain_, &StepChain::openTransformRequested, this, &EncodingView::openTransform);
  right->addWidget(chain_);
  trace_ = new TracePanel(workspace_, sandbox_);
  right->addWidget(trace_);
  right->addStretch(1);
  columns->addLayout(right, 5);
  return page;
}

void EncodingView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeColumns();
}

bool EncodingView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == watchedViewport_) placeColumns();
  return QWidget::eventFilter(watched, event);
}

// The lists beside the chain or the editor need room; on a narrow page they go above. The
// room is what the page's scroll area offers, not this view's width: side by side, the view
// is never narrower than the two columns, and would never see that they do not fit.
void EncodingView::placeColumns() {
  int room = width();
  if (!watchedViewport_) {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
      if (auto* scroll = qobject_cast<QAbstractScrollArea*>(w)) {
        watchedViewport_ = scroll->viewport();
        watchedViewport_->installEventFilter(this);
        break;
      }
  }
  if (watchedViewport_) {
    room = watchedViewport_->width();
    if (QWidget* inner = parentWidget(); inner && inner->layout()) {
      const QMargins m = inner->layout()->contentsMargins();
      room -= m.left() + m.right();
    }
  }
  const auto direction = room < 900 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
  if (stepsColumns_->direction() == direction) return;
  stepsColumns_->setDirection(direction);
  transforms_->setStacked(direction == QBoxLayout::TopToBottom);
  // The page's scroll area sizes the page from the minimum it cached: it is told at once.
  stepsPage_->updateGeometry();
  transforms_->updateGeometry();
  updateGeometry();
  if (QWidget* inner = parentWidget()) inner->updateGeometry();
}

void EncodingView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The theme changed: the painted icons take the new colours.
  if (event->type() == QEvent::PaletteChange && workspace_.table()) {
    refreshHeader();
    refreshTabs();
  }
}

// Every panel redraws from the workspace; the lists and the chain only when what they show
// may have changed (the plan, the transforms, the data or the result).
void EncodingView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (std::exchange(refreshPending_, false)) onWorkspaceChanged(true);
}

void EncodingView::onWorkspaceChanged(bool planOrData) {
  const Workspace& ws = workspace_;
  if (!ws.table()) {
    stack_->setCurrentWidget(empty_);
    return;
  }
  stack_->setCurrentWidget(content_);
  const quint64 dataset = ws.revision(WorkspaceChange::Dataset);
  if (shownDataset_ != dataset) {
    // Another table: the view's own state starts over.
    shownDataset_ = dataset;
    selectedField_.reset();
    tab_ = QStringLiteral("etapes");
    chain_->reset();
    trace_->reset();
    transforms_->reset();
    planOrData = true;
  }
  normalizeSelection();
  refreshHeader();
  refreshTabs();
  // Only the tab on screen redraws; the other one waits until it is shown. Typing in the
  // transform editor thus never rebuilds the list of every column.
  if (planOrData) {
    stepsStale_ = true;
    transformsStale_ = true;
  }
  refreshShownTab();
  result_->refresh();
}

void EncodingView::refreshShownTab() {
  if (tab_ == QLatin1String("js")) {
    if (transformsStale_) transforms_->refresh(selectedField_);
    transformsStale_ = false;
    return;
  }
  if (stepsStale_) {
    fields_->refresh(selectedField_);
    chain_->refresh(selectedField_);
  }
  stepsStale_ = false;
  trace_->refresh(selectedField_);
}

void EncodingView::selectField(int index) {
  selectedField_ = index;
  onWorkspaceChanged(true);
}

void EncodingView::openTransform(const QString& id) {
  transforms_->selectTransform(id);
  showTab(QStringLiteral("js"));
}

void EncodingView::traceField(int index) {
  selectedField_ = index;
  tab_ = QStringLiteral("etapes");
  onWorkspaceChanged(true);
  // Without a fitted field the panel says to apply the encoding first.
  if (!workspace_.encode().busy) trace_->runTrace();
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
      scroll->ensureWidgetVisible(trace_);
      break;
    }
}

// The selection stays on a used field: the first one when it is gone or ignored.
void EncodingView::normalizeSelection() {
  const EncodingSpec& plan = workspace_.encoding();
  const auto used = [&](int i) {
    return i >= 0 && i < int(plan.fields.size()) && plan.fields[size_t(i)].role != FieldRole::ignore;
  };
  if (selectedField_ && used(*selectedField_)) return;
  selectedField_.reset();
  for (int i = 0; i < int(plan.fields.size()); ++i)
    if (used(i)) {
      selectedField_ = i;
      return;
    }
}

void EncodingView::refreshHeader() {
  const Workspace& ws = workspace_;
  const bool busy = ws.encode().busy;
  const bool current = currentEncodedData(ws) != nullptr;
  const bool stale = encodingStale(ws);
  if (current) {
    statusBadge_->setText(QStringLiteral("à jour"));
    restyle(statusBadge_, BadgeStyle::ok);
    statusIcon_->setColor(themeColor(Token::Ok));
  } else if (stale) {
    statusBadge_->setText(QStringLiteral("plan modifié : à réappliquer"));
    restyle(statusBadge_, BadgeStyle::warn);
  }
  statusBadge_->setVisible(current || stale);
  statusIcon_->setVisible(current);
  stopButton_->setVisible(busy);
  applyButton_->setEnabled(!busy);
  applyButton_->setText(busy ? QStringLiteral("Encodage…") : QStringLiteral("Appliquer l’encodage"));
  // A failed apply says why right under its button, not only in the report at the bottom.
  QString error = ws.encode().error;
  if (error.isEmpty() && !busy && ws.encode().result && !ws.encode().result->report.errors.isEmpty())
    error =
        QStringLiteral("L’encodage a échoué : ") + ws.encode().result->report.errors.join(QLatin1Char(' '));
  errorBox_->setText(error);
  errorBox_->setVisible(!error.isEmpty());
}

void EncodingView::refreshTabs() {
  const bool js = tab_ == QLatin1String("js");
  // The tab bar lays itself out again at every text or icon set, even the same: only what
  // changed is set.
  const QString text = QStringLiteral("Transformations JavaScript (%1)").arg(workspace_.transforms().size());
  if (tabs_->tabText(1) != text) tabs_->setTabText(1, text);
  const QString icons = QStringLiteral("%1 %2").arg(js).arg(themeName(currentTheme()));
  if (shownTabIcons_ != icons) {
    shownTabIcons_ = icons;
    tabs_->setTabIcon(0, makeIcon(QStringLiteral("encode"), themeColor(js ? Token::Muted : Token::Accent2)));
    tabs_->setTabIcon(1, makeIcon(QStringLiteral("code"), themeColor(js ? Token::Accent2 : Token::Muted)));
  }
  {
    const QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(js ? 1 : 0);
  }
  stepsPage_->setVisible(!js);
  transforms_->setVisible(js);
}

void EncodingView::showTab(const QString& tab) {
  tab_ = tab == QLatin1String("js") ? QStringLiteral("js") : QStringLiteral("etapes");
  refreshTabs();
  if (!workspace_.table()) return;
  // The selected field may have changed meanwhile: the transforms tab follows it.
  if (tab_ == QLatin1String("js")) transformsStale_ = true;
  refreshShownTab();
}

}  // namespace kelvora
