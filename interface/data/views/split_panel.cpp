/*
 * Lets the user edit the split proportions, the seed and two options, and keeps the controls in
 * step with the workspace, where the settings live. Each accepted edit goes out through a split
 * action; draw() copies the stored settings back into the controls and the bar. A proportion edit
 * redraws at once, while the seed and the two boxes wait for the next refresh(). The constructor
 * fills in no values, so refresh() has to run once before the controls show the stored ones.
 */
#include "interface/data/views/split_panel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "interface/data/views/split_bar.h"
#include "interface/shell/core/number_text.h"
#include "interface/shell/core/text.h"
#include "interface/shell/widgets/number_fields.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"
#include "interface/shell/workspace/data_actions.h"
#include "interface/shell/workspace/workspace.h"

namespace kelvora {

SplitPanel::SplitPanel(Workspace& workspace, QWidget* parent) : QFrame(parent), workspace_(workspace) {
  setObjectName(QStringLiteral("SplitPanel"));
  QVBoxLayout* layout = shapeAsCard(this);
  layout->addWidget(
      makeLabel(QStringLiteral("Séparer entraînement, validation et test"), LabelRole::heading));
  auto* text = makeLabel(
      QStringLiteral(
          "Le réseau apprend sur l’entraînement, on règle ses paramètres en regardant la validation, et "
          "on ne mesure sa qualité finale que sur le test, qu’il n’a jamais vu."),
      LabelRole::muted);
  text->setWordWrap(true);
  layout->addWidget(text);
  bar_ = new SplitBar;
  bar_->setObjectName(QStringLiteral("SplitBar"));
  layout->addWidget(bar_);

  auto* inputs = new QGridLayout;
  inputs->setHorizontalSpacing(16);
  inputs->setVerticalSpacing(4);
  train_ = addProportion(inputs, QStringLiteral("Entraînement (%)"), 0, SplitPart::Train,
                         QStringLiteral("TrainProportion"), 5, 95);
  validation_ = addProportion(inputs, QStringLiteral("Validation (%)"), 1, SplitPart::Validation,
                              QStringLiteral("ValidationProportion"), 0, 90);
  test_ = addProportion(inputs, QStringLiteral("Test (%)"), 2, SplitPart::Test,
                        QStringLiteral("TestProportion"), 0, 90);
  seed_ = new QLineEdit;
  seed_->setObjectName(QStringLiteral("SeedInput"));
  seed_->setAccessibleName(QStringLiteral("Graine aléatoire"));
  seed_->setMaximumWidth(160);
  inputs->addWidget(makeLabel(QStringLiteral("Graine aléatoire"), LabelRole::faint), 0, 3);
  inputs->addWidget(seed_, 1, 3);
  connect(seed_, &QLineEdit::editingFinished, this, &SplitPanel::readSeed);
  // The empty column 4 takes the spare width, so the four entries stay packed on the left.
  inputs->setColumnStretch(4, 1);
  layout->addLayout(inputs);

  stratify_ = new QCheckBox(QStringLiteral("Stratifier par classe"));
  stratify_->setObjectName(QStringLiteral("StratifyBox"));
  stratify_->setToolTip(QStringLiteral("Chaque classe garde la même proportion dans les trois ensembles"));
  // clicked comes from the user and not from setChecked(), so draw() can set both boxes without
  // calling the split actions again.
  connect(stratify_, &QCheckBox::clicked, this, [this](bool on) { setSplitStratify(workspace_, on); });
  groupDuplicates_ = new QCheckBox(QStringLiteral("Garder les doublons ensemble (anti-fuite)"));
  groupDuplicates_->setObjectName(QStringLiteral("GroupDuplicatesBox"));
  groupDuplicates_->setToolTip(QStringLiteral(
      "Des lignes identiques restent ensemble : pas de copie d’un exemple d’entraînement dans le test"));
  connect(groupDuplicates_, &QCheckBox::clicked, this,
          [this](bool on) { setSplitGroupDuplicates(workspace_, on); });
  auto* checks = new QHBoxLayout;
  checks->setSpacing(24);
  checks->addWidget(stratify_);
  checks->addWidget(groupDuplicates_);
  checks->addStretch(1);
  layout->addLayout(checks);
}

// The signal is connected after setRange(): a new spin box holds 0, so a range of 5 to 95 moves it
// to 5 and emits valueChanged, which would otherwise store 5 % before the kept value had been
// drawn.
QSpinBox* SplitPanel::addProportion(QGridLayout* inputs, const QString& caption, int column, SplitPart part,
                                    const QString& name, int lowest, int highest) {
  auto* spin = new IntegerSpinBox;
  spin->setObjectName(name);
  // The entry's own range; the action still keeps what it stores within the split's bounds.
  spin->setRange(lowest, highest);
  // draw() may widen the live range, so the nominal limits are kept on the widget for it to return
  // to.
  spin->setProperty("lowest", lowest);
  spin->setProperty("highest", highest);
  spin->setSuffix(QStringLiteral(" %"));
  spin->setAccessibleName(caption);
  // With tracking on, typing 70 would first report 7 and store 0.07.
  spin->setKeyboardTracking(false);
  inputs->addWidget(makeLabel(caption, LabelRole::faint), 0, column);
  inputs->addWidget(spin, 1, column);
  connect(spin, &QSpinBox::valueChanged, this, [this, part](int percent) {
    setSplitProportion(workspace_, part, percent / 100.0);
    draw();  // a value the action refuses changes nothing, and is put back to the one kept
  });
  return spin;
}

// Runs on Return or when the field loses focus.
void SplitPanel::readSeed() {
  // The seed stays a number: an empty or unreadable entry puts the current seed back.
  const QString text = trimmed(seed_->text());
  const ReadNumber read = readNumberText(text);
  if (text.isEmpty() || !read.isFinite()) {
    // The entry was copied into text beforehand, so the refusal still receives what was typed
    // after the field is overwritten.
    seed_->setText(canonicalNumber(workspace_.split().seed));
    refuseFieldValue(seed_, text, QStringLiteral("la graine est un nombre"));
    return;
  }
  clearFieldRefusal(seed_);
  setSplitSeed(workspace_, read.value);
}

// The encoding revision counts too, because the task decides whether stratifying is enabled. Both
// marks start at the largest quint64, so the first call draws.
void SplitPanel::refresh() {
  const quint64 split = workspace_.revision(WorkspaceChange::Split);
  const quint64 plan = workspace_.revision(WorkspaceChange::Encoding);
  if (split == drawnSplit_ && plan == drawnPlan_) return;
  drawnSplit_ = split;
  drawnPlan_ = plan;
  draw();
}

void SplitPanel::draw() {
  const SplitSettings& s = workspace_.split();
  bar_->setProportions(s.train, s.validation, s.test);
  for (auto [spin, value] : {std::pair{train_, s.train}, {validation_, s.validation}, {test_, s.test}}) {
    // setRange() and setValue() both emit valueChanged; unblocked, they would write back to the
    // workspace and re-enter draw() halfway through the loop.
    const QSignalBlocker block(spin);
    // A stored proportion outside the entry's range (an older project) is shown as it is.
    const int percent = int(std::lround(value * 100));
    // With limits 5 to 95, a stored 0.97 gives the range 5 to 97 instead of being clamped to 95;
    // once 0.70 is stored, the range is 5 to 95 again.
    spin->setRange(std::min(spin->property("lowest").toInt(), percent),
                   std::max(spin->property("highest").toInt(), percent));
    spin->setValue(percent);
  }
  // Skipped while the user is in the field, so that a redraw does not erase a half-typed seed.
  if (!seed_->hasFocus()) seed_->setText(canonicalNumber(s.seed));
  stratify_->setChecked(s.stratify);
  groupDuplicates_->setChecked(s.groupDuplicates);
  // Stratifying by class means something only when there are classes.
  stratify_->setEnabled(workspace_.encoding().task == Task::classification);
}

}  // namespace kelvora
