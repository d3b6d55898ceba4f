/*
 * Turns an engine snapshot into a row of captioned figures and a progress bar. The constructor
 * builds the labels once; show() then rewrites their texts from the snapshot, the settings and the
 * task, and a null snapshot takes the zero or dash branch of each expression. taskMetric() picks
 * the label and number format of the last figure, and the metric curve uses it too, so both
 * present a task the same way.
 */
#include "interface/lab/views/training_counters.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/thread/engine_messages.h"
#include "interface/shell/core/format.h"
#include "interface/shell/widgets/flow_layout.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

namespace {

QString percentText(double v) { return formatPercent(v); }
QString threeDecimals(double v) { return formatNumber(v, 3); }
QString fourDecimals(double v) { return formatNumber(v, 4); }

}  // namespace

// The suffix " (validation)" matters beyond this label: TrainingCurves::show() removes exactly
// that text for its chart title, so a change here must be made there too.
TaskMetric taskMetric(Task task) {
  if (task == Task::classification) return {QStringLiteral("Bonnes réponses (validation)"), percentText};
  if (task == Task::regression)
    return {QStringLiteral("RMSE en unité d’origine (validation)"), threeDecimals};
  return {QStringLiteral("Erreur de reconstruction (validation)"), fourDecimals};
}

TrainingCounters::TrainingCounters(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("TrainingCounters"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  auto* figures = new QWidget;
  auto* flow = new FlowLayout(figures, 10, 10);
  flow->setUniformLineHeight(true);
  flow->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(figures);
  const auto add = [&](Figure& figure, const char* name, const QString& caption) {
    figure = addFigure(QString::fromLatin1(name), caption);
    // Figure keeps the labels but not their box, so the box is reached as the parent that
    // addFigure()'s layout gave the caption.
    flow->addWidget(figure.caption->parentWidget());
  };
  add(epoch_, "EpochFigure", QStringLiteral("Époque"));
  add(batches_, "BatchFigure", QStringLiteral("Lots appliqués"));
  add(samples_, "SamplesFigure", QStringLiteral("Exemples vus"));
  add(duration_, "DurationFigure", QStringLiteral("Durée de calcul"));
  add(loss_, "LossFigure", QStringLiteral("Perte (époque en cours)"));
  add(metric_, "MetricFigure", QString());
  progress_ = new QProgressBar;
  progress_->setObjectName(QStringLiteral("TrainingProgress"));
  progress_->setTextVisible(false);
  progress_->setRange(0, 1000);
  progress_->setFixedHeight(8);
  progress_->setAccessibleName(QStringLiteral("Exemples vus sur le total"));
  layout->addWidget(progress_);
}

// The box starts without a parent: the caller must add it to a layout that takes it over.
TrainingCounters::Figure TrainingCounters::addFigure(const QString& objectName, const QString& caption) {
  auto* box = new QFrame;
  box->setObjectName(objectName);
  styleAs(box, FigureStyle::plain);
  box->setMinimumWidth(150);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->setSpacing(2);
  Figure figure;
  figure.caption = makeLabel(caption, LabelRole::faint);
  figure.value = new QLabel;
  figure.value->setObjectName(QStringLiteral("FigureValue"));
  styleAs(figure.value, LabelRole::figure);
  figure.note = makeLabel({}, LabelRole::faint);
  figure.note->setObjectName(QStringLiteral("FigureNote"));
  layout->addWidget(figure.caption);
  layout->addWidget(figure.value);
  layout->addWidget(figure.note);
  // In a row of taller figures the texts stay at the top.
  layout->addStretch(1);
  return figure;
}

void TrainingCounters::show(const EngineSnapshot* s, const TrainingSettings& settings, Task task) {
  const bool done = s && s->status == EngineStatus::done;
  const double epochs = settings.epochs;
  // The epoch in progress, or when done the number of epochs run; never beyond the settings.
  const double epochShown = !s ? 0 : std::min(done ? double(s->epoch) : double(s->epoch) + 1, epochs);
  // With 20 epochs set, a running snapshot at epoch 4 shows 5 / 20, and one done at epoch 12 shows
  // 12 / 20.
  epoch_.value->setText(formatCount(epochShown) + QStringLiteral(" / ") + formatCount(epochs));
  batches_.value->setText(formatCount(s ? s->batch : 0));
  batches_.note->setText(
      QStringLiteral("%1 par époque").arg(s ? formatCount(s->batchesPerEpoch) : QStringLiteral("-")));
  samples_.value->setText(formatCount(s ? double(s->samplesSeen) : 0));
  samples_.note->hide();
  duration_.value->setText(formatDuration(s ? s->elapsedMs : 0));
  // The rate under the duration comes from the same clock and the same count as the figures
  // beside it: the examples seen over the computation time. The engine's throughput window
  // counts the time between ticks too (the screen's pace, the pauses), which would contradict
  // a duration that counts only the computation.
  const double rate = s && s->elapsedMs > 0 ? double(s->samplesSeen) * 1000 / s->elapsedMs : 0;
  // For example, 6000 examples in 1500 ms give 4000 per second. Before any computation time has
  // passed the rate is 0 and the note is hidden.
  const bool throughput = rate > 0;
  duration_.note->setText(throughput ? QStringLiteral("%1 ex./s").arg(formatCount(rate)) : QString());
  duration_.note->setVisible(throughput);

  loss_.caption->setText(done ? QStringLiteral("Perte (dernière époque)")
                              : QStringLiteral("Perte (époque en cours)"));
  // A 0 would read as a perfect loss, so the dash stays until an example has been seen. If the
  // training is done but no epoch was recorded, the running loss is still used.
  QString loss = QStringLiteral("-");
  if (s && s->samplesSeen > 0)
    loss = formatNumber(done && !s->epochs.empty() ? s->epochs.back().trainLoss : s->runningLoss, 4);
  loss_.value->setText(loss);
  loss_.note->hide();

  const TaskMetric metric = taskMetric(task);
  metric_.caption->setText(metric.label);
  // Looks at the last epoch alone: without a validation metric there, the dash shows even if an
  // earlier epoch had one.
  const bool hasMetric = s && !s->epochs.empty() && s->epochs.back().valMetric;
  metric_.value->setText(hasMetric ? metric.format(*s->epochs.back().valMetric) : QStringLiteral("-"));
  metric_.note->hide();

  // 4500 of 6000 examples give 0.75, so 750 on the bar; the factor 1000 must match the range set
  // in the constructor. A total of 0 gives an empty bar instead of a division by zero.
  const double fraction = s && s->totalSamples > 0 ? double(s->samplesSeen) / double(s->totalSamples) : 0;
  setProgressValue(progress_, int(std::clamp(fraction, 0.0, 1.0) * 1000));
}

}  // namespace kelvora
