#include "interface/data/views/data_view.h"

#include "interface/data/cell_value.h"
#include "interface/data/column_profile.h"
#include "interface/data/views/bar_list.h"
#include "interface/data/views/histogram.h"
#include "interface/data/views/split_bar.h"
#include "interface/shell/core/format.h"
#include "interface/shell/core/number_text.h"
#include "interface/shell/core/text.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/widgets/fonts.h"
#include "interface/shell/widgets/icons.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/theme.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/workspace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedLayout>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace kelvora {

namespace {

constexpr int kPageSize = 50;

QString roleLabel(FieldRole role) {
  if (role == FieldRole::input) return QStringLiteral("Entrée");
  if (role == FieldRole::target) return QStringLiteral("Cible");
  return QStringLiteral("Ignorée");
}

}  // namespace

DataView::DataView(Workspace& workspace, UiState& ui, QWidget* parent)
    : QWidget(parent), workspace_(workspace), ui_(ui) {
  stack_ = new QStackedLayout(this);
  empty_ = buildEmptyState();
  full_ = buildTable();
  stack_->addWidget(empty_);
  stack_->addWidget(full_);
  connect(&workspace_, &Workspace::changed, this, [this](WorkspaceChanges what) {
    if (what & (WorkspaceChange::Dataset | WorkspaceChange::ImportError)) rebuild();
    if (what & WorkspaceChange::Split) refreshSplit();
    if (what & WorkspaceChange::Encoding) {
      refreshTask();
      refreshColumns();
      refreshSplit();
    }
  });
  rebuild();
}

void DataView::setPlanEditor(PlanEditor editor) {
  plan_ = std::move(editor);
  refreshTask();
  refreshColumns();
  refreshSplit();
}

QWidget* DataView::buildEmptyState() {
  auto* box = new QWidget;
  auto* outer = new QVBoxLayout(box);
  outer->setContentsMargins(0, 40, 0, 0);
  auto* panel = makeCard(box);
  panel->setMaximumWidth(620);
  auto* layout = static_cast<QVBoxLayout*>(panel->layout());
  layout->setContentsMargins(36, 32, 36, 32);
  layout->setSpacing(12);
  auto* icon = new IconLabel(QStringLiteral("data"), 40, panel);
  icon->setColor(themeColor(Token::Accent2));
  layout->addWidget(icon, 0, Qt::AlignHCenter);
  auto* heading = makeLabel(QStringLiteral("Aucune donnée"), QStringLiteral("heading"), panel);
  heading->setAlignment(Qt::AlignCenter);
  layout->addWidget(heading);
  auto* text = makeLabel(
      QStringLiteral("Importez un fichier CSV, JSON, JSON Lines ou texte, ou commencez par un parcours guidé."),
      QStringLiteral("muted"), panel);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  layout->addWidget(text);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* importButton = makeButton(QStringLiteral("Importer un fichier"), QStringLiteral("primary"), panel);
  setButtonIcon(importButton, QStringLiteral("upload"));
  connect(importButton, &QPushButton::clicked, this, &DataView::chooseFile);
  auto* guided = makeButton(QStringLiteral("Voir les parcours guidés"), QString(), panel);
  connect(guided, &QPushButton::clicked, this, [this] { ui_.setView(ViewId::accueil); });
  buttons->addWidget(importButton);
  buttons->addWidget(guided);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  importError_ = new QLabel(panel);
  importError_->setProperty("callout", "bad");
  importError_->setWordWrap(true);
  importError_->setVisible(false);
  layout->addWidget(importError_);
  outer->addWidget(panel, 0, Qt::AlignHCenter);
  outer->addStretch(1);
  return box;
}

void DataView::chooseFile() {
  // A new dialog each time: the same file can be chosen again.
  const QString path = QFileDialog::getOpenFileName(
      this, QStringLiteral("Importer un fichier"), QString(),
      QStringLiteral("Données (*.csv *.tsv *.json *.jsonl *.ndjson *.txt)"));
  if (!path.isEmpty()) emit importRequested(path);
}

QWidget* DataView::buildTable() {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(18);

  // 1. Header.
  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  titles->addWidget(makeLabel(QStringLiteral("1. Les données"), QStringLiteral("title")));
  summary_ = makeLabel(QString(), QStringLiteral("muted"));
  summary_->setTextFormat(Qt::RichText);
  titles->addWidget(summary_);
  header->addLayout(titles, 1);
  auto* encode = makeButton(QStringLiteral("Encoder ces données"), QStringLiteral("primary"));
  setButtonIcon(encode, QStringLiteral("right"));
  encode->setLayoutDirection(Qt::RightToLeft);
  connect(encode, &QPushButton::clicked, this, [this] { ui_.setView(ViewId::encodage); });
  header->addWidget(encode, 0, Qt::AlignTop);
  layout->addLayout(header);

  // 2. Reading remarks, closed at first.
  remarksBox_ = new QFrame;
  remarksBox_->setProperty("callout", "warn");
  auto* remarksLayout = new QVBoxLayout(remarksBox_);
  remarksLayout->setContentsMargins(14, 8, 14, 8);
  remarksToggle_ = makeButton(QString(), QStringLiteral("ghost"));
  remarksToggle_->setCheckable(true);
  remarksToggle_->setStyleSheet(QStringLiteral("text-align: left;"));
  remarks_ = new QLabel;
  remarks_->setWordWrap(true);
  remarks_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  remarks_->setVisible(false);
  connect(remarksToggle_, &QPushButton::toggled, this, [this](bool open) {
    remarks_->setVisible(open);
    setButtonIcon(remarksToggle_, open ? QStringLiteral("minus") : QStringLiteral("plus"));
  });
  remarksLayout->addWidget(remarksToggle_);
  remarksLayout->addWidget(remarks_);
  layout->addWidget(remarksBox_);

  // 3. The task and the target.
  auto* taskCard = makeCard();
  taskCard->setObjectName(QStringLiteral("TaskSection"));
  auto* taskLayout = static_cast<QVBoxLayout*>(taskCard->layout());
  taskLayout->addWidget(makeLabel(QStringLiteral("Que voulez-vous apprendre ?"), QStringLiteral("heading")));
  auto* taskRow = new QHBoxLayout;
  taskRow->setSpacing(12);
  const struct {
    Task task;
    const char* icon;
    const char* label;
    const char* text;
  } tasks[] = {
      {Task::classification, "target", "Classer",
       "Prédire une catégorie (un fruit, spam ou non). Supervisé : il faut une colonne de réponses."},
      {Task::regression, "chart", "Estimer un nombre",
       "Prédire une valeur numérique (un prix, une durée). Supervisé : il faut une colonne de réponses."},
      {Task::autoencoder, "layers", "Compresser et reconstruire",
       "Autoencodeur, non supervisé : aucune réponse n’est utilisée, le réseau apprend à reconstruire ses "
       "entrées."},
  };
  for (const auto& t : tasks) {
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("TaskButton"));
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("task", taskText(t.task));
    button->setAccessibleName(QString::fromUtf8(t.label));
    button->setMinimumHeight(122);
    auto* inner = new QVBoxLayout(button);
    inner->setContentsMargins(14, 12, 14, 12);
    inner->setSpacing(4);
    auto* top = new QHBoxLayout;
    auto* icon = new IconLabel(QString::fromLatin1(t.icon), 18, button);
    top->addWidget(icon);
    auto* label = new QLabel(QString::fromUtf8(t.label), button);
    label->setProperty("role", "strong");
    top->addWidget(label, 1);
    inner->addLayout(top);
    auto* text = makeLabel(QString::fromUtf8(t.text), QStringLiteral("muted"), button);
    text->setWordWrap(true);
    inner->addWidget(text);
    for (QWidget* w : button->findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(button, &QPushButton::clicked, this, [this, task = t.task] {
      if (plan_.setTask) plan_.setTask(task);
      refreshTask();
    });
    taskButtons_ << button;
    taskRow->addWidget(button, 1);
  }
  taskLayout->addLayout(taskRow);
  targetRow_ = new QWidget;
  auto* targetLayout = new QVBoxLayout(targetRow_);
  targetLayout->setContentsMargins(0, 6, 0, 0);
  targetLayout->setSpacing(6);
  auto* targetCaption = new QLabel(QStringLiteral("Colonne à prédire (la cible)"));
  targetCaption->setProperty("role", "strong");
  targetLayout->addWidget(targetCaption);
  targetList_ = new QComboBox;
  targetList_->setAccessibleName(QStringLiteral("Colonne à prédire (la cible)"));
  targetList_->setMinimumWidth(280);
  targetList_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  connect(targetList_, &QComboBox::activated, this, [this](int index) {
    if (!plan_.setColumnRole || !plan_.roleOf || !workspace_.table) return;
    if (index <= 0) {
      for (int c = 0; c < workspace_.table->columnCount(); ++c)
        if (plan_.roleOf(c) == FieldRole::target) plan_.setColumnRole(c, FieldRole::ignore);
    } else {
      plan_.setColumnRole(index - 1, FieldRole::target);
    }
  });
  targetLayout->addWidget(targetList_, 0, Qt::AlignLeft);
  targetNote_ = new QLabel;
  targetNote_->setWordWrap(true);
  targetLayout->addWidget(targetNote_);
  taskLayout->addWidget(targetRow_);
  layout->addWidget(taskCard);

  // 4. Columns, and the selected column.
  auto* panels = new QHBoxLayout;
  panels->setSpacing(18);
  auto* columnsCard = makeCard();
  columnsCard->setMinimumWidth(340);
  auto* columnsCardLayout = static_cast<QVBoxLayout*>(columnsCard->layout());
  columnsCardLayout->addWidget(makeLabel(QStringLiteral("Colonnes"), QStringLiteral("heading")));
  auto* note = makeLabel(
      QStringLiteral("Le type est deviné à partir des valeurs : c’est une proposition, l’encodage décide."),
      QStringLiteral("muted"));
  note->setWordWrap(true);
  columnsCardLayout->addWidget(note);
  columnsPanel_ = new QWidget;
  columnsLayout_ = new QVBoxLayout(columnsPanel_);
  columnsLayout_->setContentsMargins(0, 0, 0, 0);
  columnsLayout_->setSpacing(4);
  columnsCardLayout->addWidget(columnsPanel_);
  columnsCardLayout->addStretch(1);
  panels->addWidget(columnsCard, 2);

  auto* columnCard = makeCard();
  auto* columnLayout = static_cast<QVBoxLayout*>(columnCard->layout());
  auto* headingRow = new QHBoxLayout;
  columnHeading_ = makeLabel(QString(), QStringLiteral("heading"));
  columnHeading_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  headingRow->addWidget(columnHeading_);
  columnKind_ = makeBadge(QString(), QStringLiteral("accent"));
  headingRow->addWidget(columnKind_);
  headingRow->addStretch(1);
  columnLayout->addLayout(headingRow);
  figures_ = new QWidget;
  new QGridLayout(figures_);
  figures_->layout()->setContentsMargins(0, 0, 0, 0);
  static_cast<QGridLayout*>(figures_->layout())->setSpacing(8);
  columnLayout->addWidget(figures_);
  columnError_ = new QLabel;
  columnError_->setProperty("callout", "bad");
  columnError_->setWordWrap(true);
  columnLayout->addWidget(columnError_);
  histogram_ = new Histogram;
  columnLayout->addWidget(histogram_);
  statsRow_ = new QWidget;
  new QGridLayout(statsRow_);
  statsRow_->layout()->setContentsMargins(0, 0, 0, 0);
  static_cast<QGridLayout*>(statsRow_->layout())->setSpacing(8);
  columnLayout->addWidget(statsRow_);
  vectorNote_ = makeLabel(QString(), QStringLiteral("muted"));
  vectorNote_->setWordWrap(true);
  columnLayout->addWidget(vectorNote_);
  topHeading_ = new QLabel(QStringLiteral("Valeurs les plus fréquentes"));
  topHeading_->setProperty("role", "strong");
  columnLayout->addWidget(topHeading_);
  topValues_ = new BarList;
  topValues_->setFormat([](double v) { return formatCount(v); });
  columnLayout->addWidget(topValues_);
  textNote_ = makeLabel(QString(), QStringLiteral("muted"));
  columnLayout->addWidget(textNote_);
  columnLayout->addStretch(1);
  panels->addWidget(columnCard, 3);
  layout->addLayout(panels);

  // 5. Preview, one page of 50 rows.
  auto* previewCard = makeCard();
  auto* previewLayout = static_cast<QVBoxLayout*>(previewCard->layout());
  auto* pagerRow = new QHBoxLayout;
  pagerRow->addWidget(makeLabel(QStringLiteral("Aperçu"), QStringLiteral("heading")));
  pagerRow->addStretch(1);
  previous_ = makeButton(QString(), QStringLiteral("icon"));
  setButtonIcon(previous_, QStringLiteral("left"));
  previous_->setAccessibleName(QStringLiteral("Page précédente"));
  next_ = makeButton(QString(), QStringLiteral("icon"));
  setButtonIcon(next_, QStringLiteral("right"));
  next_->setAccessibleName(QStringLiteral("Page suivante"));
  pageLabel_ = makeLabel(QString(), QStringLiteral("muted"));
  pagerRow->addWidget(previous_);
  pagerRow->addWidget(pageLabel_);
  pagerRow->addWidget(next_);
  connect(previous_, &QPushButton::clicked, this, [this] {
    page_ = std::max(0, page_ - 1);
    refreshPreview();
  });
  connect(next_, &QPushButton::clicked, this, [this] {
    page_ = std::min(pageCount() - 1, page_ + 1);
    refreshPreview();
  });
  previewLayout->addLayout(pagerRow);
  preview_ = new QTableWidget;
  preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  preview_->setSelectionMode(QAbstractItemView::NoSelection);
  preview_->verticalHeader()->setVisible(false);
  preview_->horizontalHeader()->setSectionsClickable(true);
  preview_->horizontalHeader()->setHighlightSections(false);
  preview_->setMinimumHeight(420);
  preview_->setFont(monoFont(12));
  connect(preview_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    if (section > 0) selectColumn(section - 1);
  });
  previewLayout->addWidget(preview_);
  layout->addWidget(previewCard);

  // 6. The split.
  auto* splitCard = makeCard();
  auto* splitLayout = static_cast<QVBoxLayout*>(splitCard->layout());
  splitLayout->addWidget(
      makeLabel(QStringLiteral("Séparer entraînement, validation et test"), QStringLiteral("heading")));
  auto* splitText = makeLabel(
      QStringLiteral("Le réseau apprend sur l’entraînement, on règle ses paramètres en regardant la validation, et "
                     "on ne mesure sa qualité finale que sur le test, qu’il n’a jamais vu."),
      QStringLiteral("muted"));
  splitText->setWordWrap(true);
  splitLayout->addWidget(splitText);
  splitBar_ = new SplitBar;
  splitLayout->addWidget(splitBar_);
  auto* inputs = new QGridLayout;
  inputs->setHorizontalSpacing(16);
  inputs->setVerticalSpacing(4);
  auto makePercent = [&](const QString& caption, int column, double SplitSettings::*member, double low) {
    auto* spin = new QSpinBox;
    spin->setRange(0, 100);  // anything can be typed; the proportion is clamped below
    spin->setSuffix(QStringLiteral(" %"));
    spin->setAccessibleName(caption);
    spin->setKeyboardTracking(false);
    inputs->addWidget(makeLabel(caption, QStringLiteral("faint")), 0, column);
    inputs->addWidget(spin, 1, column);
    connect(spin, &QSpinBox::valueChanged, this, [this, member, low](int percent) {
      const double value = std::clamp(percent / 100.0, low, 0.95);
      if (workspace_.split.*member == value) {
        refreshSplit();
        return;
      }
      workspace_.edit(WorkspaceChange::Split, [&] { workspace_.split.*member = value; });
    });
    return spin;
  };
  trainInput_ = makePercent(QStringLiteral("Entraînement (%)"), 0, &SplitSettings::train, 0.05);
  validationInput_ = makePercent(QStringLiteral("Validation (%)"), 1, &SplitSettings::validation, 0.0);
  testInput_ = makePercent(QStringLiteral("Test (%)"), 2, &SplitSettings::test, 0.0);
  seedInput_ = new QLineEdit;
  seedInput_->setAccessibleName(QStringLiteral("Graine aléatoire"));
  seedInput_->setMaximumWidth(160);
  inputs->addWidget(makeLabel(QStringLiteral("Graine aléatoire"), QStringLiteral("faint")), 0, 3);
  inputs->addWidget(seedInput_, 1, 3);
  // The seed stays a number: an empty or unreadable entry puts the current seed back.
  connect(seedInput_, &QLineEdit::editingFinished, this, [this] {
    const QString text = trimmed(seedInput_->text());
    const ReadNumber read = readNumberText(text);
    if (text.isEmpty() || !read.isFinite()) {
      seedInput_->setText(canonicalNumber(workspace_.split.seed));
      return;
    }
    if (read.value != workspace_.split.seed)
      workspace_.edit(WorkspaceChange::Split, [&] { workspace_.split.seed = read.value; });
  });
  inputs->setColumnStretch(4, 1);
  splitLayout->addLayout(inputs);
  stratify_ = new QCheckBox(QStringLiteral("Stratifier par classe"));
  stratify_->setToolTip(QStringLiteral("Chaque classe garde la même proportion dans les trois ensembles"));
  connect(stratify_, &QCheckBox::clicked, this, [this](bool on) {
    workspace_.edit(WorkspaceChange::Split, [&] { workspace_.split.stratify = on; });
  });
  groupDuplicates_ = new QCheckBox(QStringLiteral("Garder les doublons ensemble (anti-fuite)"));
  groupDuplicates_->setToolTip(
      QStringLiteral("Des lignes identiques restent ensemble : pas de copie d’un exemple d’entraînement dans le test"));
  connect(groupDuplicates_, &QCheckBox::clicked, this, [this](bool on) {
    workspace_.edit(WorkspaceChange::Split, [&] { workspace_.split.groupDuplicates = on; });
  });
  auto* checks = new QHBoxLayout;
  checks->setSpacing(24);
  checks->addWidget(stratify_);
  checks->addWidget(groupDuplicates_);
  checks->addStretch(1);
  splitLayout->addLayout(checks);
  layout->addWidget(splitCard);
  return box;
}

void DataView::rebuild() {
  const Table* table = workspace_.table.get();
  importError_->setText(workspace_.importError);
  importError_->setVisible(!workspace_.importError.isEmpty());
  if (!table || !workspace_.profiles) {
    shownTable_ = nullptr;
    stack_->setCurrentWidget(empty_);
    return;
  }
  stack_->setCurrentWidget(full_);
  if (shownTable_ != table) {
    // A new table: the view's own state starts over.
    shownTable_ = table;
    selectedColumn_ = 0;
    page_ = 0;
  }
  const QString format = table->format.toUpper();
  summary_->setText(QStringLiteral("<b>%1</b> · %2 · %3 lignes · %4 colonnes")
                        .arg(workspace_.dataset ? workspace_.dataset->name.toHtmlEscaped() : table->name.toHtmlEscaped(),
                             format, formatCount(double(table->rowCount())), formatCount(double(table->columnCount()))));
  remarksBox_->setVisible(!table->warnings.isEmpty());
  remarksToggle_->setText(QStringLiteral("%1 remarque(s) à la lecture du fichier").arg(table->warnings.size()));
  remarksToggle_->setChecked(false);
  setButtonIcon(remarksToggle_, QStringLiteral("plus"));
  QStringList lines;
  for (const QString& w : table->warnings) lines << QStringLiteral("• ") + w.toHtmlEscaped();
  remarks_->setText(lines.join(QStringLiteral("<br>")));
  refreshTask();
  refreshColumns();
  refreshSelectedColumn();
  refreshPreview();
  refreshSplit();
}

void DataView::refreshTask() {
  const bool planned = bool(plan_.task);
  const Task task = planned ? plan_.task() : Task::classification;
  for (QPushButton* b : taskButtons_) {
    b->setChecked(parseTaskText(b->property("task").toString()) == task);
    b->setEnabled(planned);
  }
  const Table* table = workspace_.table.get();
  const bool supervised = task != Task::autoencoder;
  targetRow_->setVisible(supervised && table && planned);
  if (!table || !planned) return;
  int target = -1;
  if (plan_.roleOf)
    for (int c = 0; c < table->columnCount() && target < 0; ++c)
      if (plan_.roleOf(c) == FieldRole::target) target = c;
  targetList_->clear();
  targetList_->addItem(QStringLiteral("- choisir -"));
  for (const QString& name : table->columns) targetList_->addItem(name);
  targetList_->setCurrentIndex(target + 1);
  if (target < 0) {
    targetNote_->setText(QStringLiteral("⚠ Une tâche supervisée a besoin d’une cible."));
    targetNote_->setProperty("role", "warn");
  } else if (task == Task::classification && workspace_.profiles &&
             target < int(workspace_.profiles->size())) {
    targetNote_->setText(QStringLiteral("Chaque valeur distincte de « %1 » deviendra une classe (%2 valeurs).")
                             .arg(table->columns[target])
                             .arg((*workspace_.profiles)[size_t(target)].distinct));
    targetNote_->setProperty("role", "muted");
  } else {
    targetNote_->clear();
  }
  targetNote_->setVisible(!targetNote_->text().isEmpty());
  setStyleProperty(targetNote_, "role", targetNote_->property("role"));
}

void DataView::refreshColumns() {
  clearLayout(columnsLayout_);
  if (!workspace_.profiles) return;
  const std::optional<Task> task = plan_.task ? std::optional(plan_.task()) : std::nullopt;
  for (const ColumnProfile& profile : *workspace_.profiles) {
    const int column = int(profile.index);
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(6);
    auto* select = new QPushButton;
    select->setObjectName(QStringLiteral("ColumnButton"));
    select->setCheckable(true);
    select->setChecked(column == selectedColumn_);
    select->setCursor(Qt::PointingHandCursor);
    select->setAccessibleName(profile.name);
    select->setMinimumHeight(36);
    auto* inner = new QHBoxLayout(select);
    inner->setContentsMargins(10, 5, 10, 5);
    inner->setSpacing(6);
    auto* name = new QLabel(profile.name.isEmpty() ? QStringLiteral("(sans nom)") : profile.name);
    name->setToolTip(profile.name);
    // A long name gives way, never the badges beside it.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setMinimumWidth(48);
    inner->addWidget(name, 1);
    inner->addWidget(makeBadge(columnKindLabel(profile.kind), QStringLiteral("muted")));
    if (profile.missing > 0) {
      auto* missing = makeBadge(QStringLiteral("%1 ∅").arg(profile.missing), QStringLiteral("warn"));
      missing->setObjectName(QStringLiteral("MissingBadge"));
      missing->setToolTip(QStringLiteral("%1 valeur(s) manquante(s)").arg(profile.missing));
      inner->addWidget(missing);
    }
    if (profile.invalid + profile.nonFinite > 0) {
      auto* invalid = makeBadge(QStringLiteral("%1 !").arg(profile.invalid + profile.nonFinite), QStringLiteral("bad"));
      invalid->setObjectName(QStringLiteral("InvalidBadge"));
      invalid->setToolTip(QStringLiteral("Valeurs invalides ou non finies"));
      inner->addWidget(invalid);
    }
    for (QWidget* w : select->findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(select, &QPushButton::clicked, this, [this, column] { selectColumn(column); });
    rowLayout->addWidget(select, 1);
    if (plan_.roleOf && plan_.setColumnRole) {
      auto* roles = new QComboBox;
      roles->setAccessibleName(QStringLiteral("Rôle de %1").arg(profile.name));
      roles->setObjectName(QStringLiteral("RoleList"));
      QList<FieldRole> values{FieldRole::input};
      if (task != Task::autoencoder) values << FieldRole::target;
      values << FieldRole::ignore;
      for (const FieldRole v : values) roles->addItem(roleLabel(v), fieldRoleName(v));
      const FieldRole role = plan_.roleOf(column);
      roles->setCurrentIndex(std::max(0, int(values.indexOf(role))));
      roles->setProperty("roleValue", fieldRoleName(role));
      connect(roles, &QComboBox::activated, this, [this, roles, column](int index) {
        if (const auto role = parseFieldRole(roles->itemData(index).toString()))
          plan_.setColumnRole(column, *role);
      });
      rowLayout->addWidget(roles);
    }
    row->setMinimumHeight(38);
    columnsLayout_->addWidget(row);
  }
}

void DataView::selectColumn(int column) {
  if (!workspace_.profiles || column < 0 || column >= int(workspace_.profiles->size())) return;
  selectedColumn_ = column;
  for (QPushButton* b : columnsPanel_->findChildren<QPushButton*>(QStringLiteral("ColumnButton")))
    b->setChecked(b->accessibleName() == (*workspace_.profiles)[size_t(column)].name);
  refreshSelectedColumn();
  refreshPreview();
}

void DataView::refreshSelectedColumn() {
  const Table* table = workspace_.table.get();
  if (!table || !workspace_.profiles || workspace_.profiles->empty()) return;
  selectedColumn_ = std::clamp(selectedColumn_, 0, int(workspace_.profiles->size()) - 1);
  const ColumnProfile& p = (*workspace_.profiles)[size_t(selectedColumn_)];
  columnHeading_->setText(p.name);
  columnKind_->setText(columnKindLabel(p.kind));

  auto* grid = static_cast<QGridLayout*>(figures_->layout());
  clearLayout(grid);
  QList<QWidget*> tiles;
  tiles << makeFigure(QStringLiteral("Valeurs"), formatCount(double(p.count - p.missing)));
  tiles << makeFigure(QStringLiteral("Manquantes"), formatCount(double(p.missing)),
                  p.count > 0 ? formatPercent(double(p.missing) / double(p.count), 1) : QString(),
                  p.missing > 0 ? QStringLiteral("warn") : QString());
  tiles << makeFigure(QStringLiteral("Distinctes"), formatCount(double(p.distinct)));
  if (p.kind == ColumnKind::number) {
    tiles << makeFigure(QStringLiteral("Invalides"), formatCount(double(p.invalid)), {},
                    p.invalid > 0 ? QStringLiteral("bad") : QString());
    tiles << makeFigure(QStringLiteral("Non finies"), formatCount(double(p.nonFinite)), {},
                    p.nonFinite > 0 ? QStringLiteral("bad") : QString());
  }
  for (int i = 0; i < tiles.size(); ++i) grid->addWidget(tiles[i], 0, i);

  QStringList errors;
  if (p.invalid > 0) {
    QStringList samples;
    for (const QString& s : p.invalidSamples) samples << QStringLiteral("« ") + s + QStringLiteral(" »");
    errors << QStringLiteral("Valeurs qui ne sont pas des nombres : ") + samples.join(QStringLiteral(", ")) +
                  QStringLiteral(". L’encodage écartera ces lignes, ou vous pourrez les traiter.");
  }
  if (p.nonFinite > 0)
    errors << QStringLiteral("%1 valeur(s) infinie(s) : un réseau ne peut pas les utiliser.").arg(p.nonFinite);
  columnError_->setText(errors.join(QLatin1Char('\n')));
  columnError_->setVisible(!errors.isEmpty());

  histogram_->setVisible(false);
  statsRow_->setVisible(false);
  vectorNote_->setVisible(false);
  topHeading_->setVisible(false);
  topValues_->setVisible(false);
  textNote_->setVisible(false);
  if (p.numeric) {
    std::vector<double> values;
    values.reserve(size_t(table->rowCount()));
    table->cells().forEachInColumn(p.index, [&](qsizetype, const CellView& cell) {
      const ReadNumber r = readNumber(cell);
      if (r.isFinite()) values.push_back(r.value);
    });
    histogram_->setValues(std::move(values));
    histogram_->setVisible(true);
    auto* stats = static_cast<QGridLayout*>(statsRow_->layout());
    clearLayout(stats);
    const NumericSummary& s = *p.numeric;
    const QList<QPair<QString, double>> items{{QStringLiteral("Minimum"), s.min},  {QStringLiteral("Médiane"), s.median},
                                              {QStringLiteral("Moyenne"), s.mean}, {QStringLiteral("Écart-type"), s.std},
                                              {QStringLiteral("Maximum"), s.max}};
    for (int i = 0; i < items.size(); ++i) stats->addWidget(makeFigure(items[i].first, formatNumber(items[i].second)), 0, i);
    statsRow_->setVisible(true);
  } else if (p.kind == ColumnKind::vector) {
    QStringList lengths;
    for (qsizetype n : p.vectorLengths) lengths << QString::number(n);
    vectorNote_->setText(QStringLiteral("Listes de nombres, de longueur %1.").arg(lengths.join(QStringLiteral(" ou "))));
    vectorNote_->setVisible(true);
  } else if (!p.top.empty()) {
    QList<BarItem> items;
    for (const TopValue& t : p.top) items << BarItem{t.value, double(t.count), {}, {}};
    topValues_->setItems(items);
    topHeading_->setVisible(true);
    topValues_->setVisible(true);
    if (p.kind == ColumnKind::text) {
      textNote_->setText(QStringLiteral("Texte libre, %1 caractères en moyenne.").arg(formatNumber(p.meanLength, 0)));
      textNote_->setVisible(true);
    }
  }
}

int DataView::pageCount() const {
  const qsizetype rows = workspace_.table ? workspace_.table->rowCount() : 0;
  return std::max<int>(1, int((rows + kPageSize - 1) / kPageSize));
}

void DataView::refreshPreview() {
  const Table* table = workspace_.table.get();
  if (!table) return;
  page_ = std::clamp(page_, 0, pageCount() - 1);
  previous_->setEnabled(page_ > 0);
  next_->setEnabled(page_ < pageCount() - 1);
  pageLabel_->setText(QStringLiteral("page %1 / %2").arg(page_ + 1).arg(pageCount()));
  const qsizetype first = qsizetype(page_) * kPageSize;
  const int rows = int(std::min<qsizetype>(kPageSize, table->rowCount() - first));
  const int columns = int(table->columnCount());
  preview_->clear();
  preview_->setRowCount(rows);
  preview_->setColumnCount(columns + 1);
  QStringList headers{QStringLiteral("#")};
  headers << table->columns;
  preview_->setHorizontalHeaderLabels(headers);
  const QColor selectedBackground = themeColor(Token::AccentSoft);
  const QColor faint = themeColor(Token::Faint);
  for (int c = 0; c <= columns; ++c) {
    QTableWidgetItem* header = preview_->horizontalHeaderItem(c);
    if (header && c - 1 == selectedColumn_) {
      QFont f = header->font();
      f.setBold(true);
      header->setFont(f);
      header->setForeground(themeColor(Token::Accent2));
    }
  }
  for (int r = 0; r < rows; ++r) {
    auto* number = new QTableWidgetItem(QString::number(first + r + 1));
    number->setForeground(faint);
    preview_->setItem(r, 0, number);
    for (int c = 0; c < columns; ++c) {
      const CellView cell = table->cell(first + r, c);
      QTableWidgetItem* item;
      if (cell.kind == CellKind::missing || isMissing(cell)) {
        item = new QTableWidgetItem(cell.kind == CellKind::missing ? QStringLiteral("∅") : cellString(cell));
        if (cell.kind == CellKind::missing) {
          item->setForeground(faint);
          QFont f = item->font();
          f.setItalic(true);
          item->setFont(f);
        } else {
          item->setToolTip(cellString(cell));
        }
      } else {
        const QString text = cellString(cell);
        item = new QTableWidgetItem(text.size() > 80 ? text.left(79) + QStringLiteral("…") : text);
        item->setToolTip(text);
      }
      if (c == selectedColumn_) item->setBackground(selectedBackground);
      preview_->setItem(r, c + 1, item);
    }
  }
  preview_->resizeColumnsToContents();
  // Header labels are bolder than the cells: leave them room.
  for (int c = 0; c <= columns; ++c) preview_->setColumnWidth(c, std::min(preview_->columnWidth(c) + 18, 260));
}

void DataView::refreshSplit() {
  const SplitSettings& s = workspace_.split;
  splitBar_->setProportions(s.train, s.validation, s.test);
  for (auto [spin, value] : {std::pair{trainInput_, s.train}, {validationInput_, s.validation}, {testInput_, s.test}}) {
    const QSignalBlocker block(spin);
    spin->setValue(int(std::lround(value * 100)));
  }
  if (!seedInput_->hasFocus()) seedInput_->setText(canonicalNumber(s.seed));
  stratify_->setChecked(s.stratify);
  groupDuplicates_->setChecked(s.groupDuplicates);
  const bool classification = !plan_.task || plan_.task() == Task::classification;
  stratify_->setEnabled(classification);
}

}  // namespace kelvora
