/*
 * Draws the history of a training as four line charts in a two by two grid. The constructor makes
 * the charts and their cards once; show() then rebuilds the series from the snapshot's epoch
 * records and from the loss and tracked histories passed beside it, replacing what each chart
 * held. Without a snapshot the histories are ignored and the series carry no points. The metric
 * chart alone changes title, number format and bounds with the task.
 */
#include "interface/lab/views/training_curves.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "interface/lab/views/image_export.h"
#include "interface/lab/views/line_chart.h"
#include "interface/lab/views/training_counters.h"
#include "interface/shell/widgets/panels.h"
#include "interface/shell/widgets/widgets.h"

namespace kelvora {

// A negative input marks a bias, which has no incoming connection. Indices count from 0 and names
// from 1: layer 1, neuron 0, input 3 gives "w c2 n1 ← e4".
QString trackedName(const TrackedParam& p) {
  if (p.input < 0) return QStringLiteral("biais c%1 n%2").arg(p.layer + 1).arg(p.neuron + 1);
  return QStringLiteral("w c%1 n%2 ← e%3").arg(p.layer + 1).arg(p.neuron + 1).arg(p.input + 1);
}

std::vector<std::size_t> trackedPositions(std::size_t count) {
  // The division rounds up, so at most 600 positions come out: 600 points give a step of 1 and all
  // are kept, 601 give a step of 2 and 301 positions, 1500 give a step of 3 and 500. The last
  // point is kept only when its index is a multiple of the step, so a thinned curve can end
  // slightly before the newest record.
  const std::size_t every = count < 600 ? 1 : (count + 599) / 600;
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < count; i += every) positions.push_back(i);
  return positions;
}

TrainingCurves::TrainingCurves(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TrainingCurves"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(14);
  batches_ = new LineChart;
  batches_->setXLabel(QStringLiteral("lots"));
  epochs_ = new LineChart;
  epochs_->setXLabel(QStringLiteral("époques"));
  metric_ = new LineChart;
  metric_->setXLabel(QStringLiteral("époques"));
  tracked_ = new LineChart;
  tracked_->setXLabel(QStringLiteral("lots"));
  grid->addWidget(chartCard(batches_, QStringLiteral("BatchLossChart"), QStringLiteral("Perte au fil des lots"), {}),
                  0, 0);
  grid->addWidget(
      chartCard(epochs_, QStringLiteral("EpochLossChart"), QStringLiteral("Perte par époque"),
                QStringLiteral("Si la validation remonte pendant que l’entraînement baisse, le réseau apprend par "
                               "cœur : c’est le surapprentissage.")),
      0, 1);
  QWidget* metricCard = chartCard(metric_, QStringLiteral("MetricChart"), QString(), {});
  // Relies on the object name chartCard() gives its heading. show() uses the pointer without a
  // check, so both names must change together.
  metricTitle_ = metricCard->findChild<QLabel*>(QStringLiteral("ChartTitle"));
  grid->addWidget(metricCard, 1, 0);
  grid->addWidget(chartCard(tracked_, QStringLiteral("TrackedChart"), QStringLiteral("Six paramètres suivis"),
                            QStringLiteral("Valeurs réelles de poids tirés au hasard à la création du réseau : ils "
                                           "bougent à chaque mise à jour.")),
                  1, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
}

// The heading is created even for an empty title, because the metric card's text is known only
// once show() receives the task. Adding the widgets to the card's layout makes the card their
// parent.
QWidget* TrainingCurves::chartCard(LineChart* chart, const QString& objectName, const QString& title,
                                   const QString& note) {
  QFrame* card = makeCard();
  card->setObjectName(objectName + QStringLiteral("Card"));
  chart->setObjectName(objectName);
  QLabel* heading = makeLabel(title, LabelRole::strong);
  heading->setObjectName(QStringLiteral("ChartTitle"));
  card->layout()->addWidget(heading);
  card->layout()->addWidget(chart);
  if (!note.isEmpty()) {
    QLabel* label = makeLabel(note, LabelRole::faint);
    label->setWordWrap(true);
    card->layout()->addWidget(label);
  }
  // The metric card has no title yet when it is built, so the export receives a fixed name
  // instead.
  addImageExport(card, title.isEmpty() ? QStringLiteral("Mesure par époque") : title);
  return card;
}

void TrainingCurves::show(const EngineSnapshot* s, const std::vector<LossPoint>& loss,
                          const std::vector<TrackedPoint>& tracked, Task task) {
  ChartSeries perBatch{QStringLiteral("perte par lot (entraînement)"), QStringLiteral("accent"), {}};
  if (s) {
    perBatch.points.reserve(loss.size());
    for (const LossPoint& p : loss) perBatch.points.push_back({double(p.step), p.loss});
  }
  batches_->setSeries({perBatch});

  ChartSeries trainLoss{QStringLiteral("entraînement"), QStringLiteral("accent"), {}};
  ChartSeries valLoss{QStringLiteral("validation"), QStringLiteral("teal"), {}, true};
  ChartSeries trainMetric{QStringLiteral("entraînement"), QStringLiteral("accent"), {}};
  ChartSeries valMetric{QStringLiteral("validation"), QStringLiteral("teal"), {}, true};
  if (s) {
    for (const EpochRecord& e : s->epochs) {
      // Epochs are stored from 0 and drawn from 1. Validation values are optional: an epoch
      // without one adds no point, so the validation series can be shorter than the training
      // series.
      const double x = e.epoch + 1;
      trainLoss.points.push_back({x, e.trainLoss});
      if (e.valLoss) valLoss.points.push_back({x, *e.valLoss});
      trainMetric.points.push_back({x, e.trainMetric});
      if (e.valMetric) valMetric.points.push_back({x, *e.valMetric});
    }
  }
  QList<ChartSeries> epochSeries{trainLoss, valLoss};
  // Early stopping: the epoch whose weights are kept, and where the training stopped.
  if (s && s->bestEpoch && size_t(*s->bestEpoch) < s->epochs.size() &&
      s->epochs[size_t(*s->bestEpoch)].valLoss)
    epochSeries.push_back({QStringLiteral("meilleure époque (validation)"),
                           QStringLiteral("positive"),
                           {{double(*s->bestEpoch + 1), *s->epochs[size_t(*s->bestEpoch)].valLoss}},
                           false,
                           true});
  // The epoch number serves as an index into the records: 11 reads epochs[11] and is drawn at x =
  // 12. The size check comes first, so a number without a record yields no marker.
  if (s && s->stoppedEarlyAt && size_t(*s->stoppedEarlyAt) < s->epochs.size() &&
      s->epochs[size_t(*s->stoppedEarlyAt)].valLoss)
    epochSeries.push_back({QStringLiteral("arrêt anticipé"),
                           QStringLiteral("negative"),
                           {{double(*s->stoppedEarlyAt + 1), *s->epochs[size_t(*s->stoppedEarlyAt)].valLoss}},
                           false,
                           true});
  epochs_->setSeries(epochSeries);

  const TaskMetric metric = taskMetric(task);
  // Works on a copy of the label, since remove() edits the string in place. The suffix goes
  // because this chart shows the training metric as well.
  metricTitle_->setText(QString(metric.label).remove(QStringLiteral(" (validation)")));
  metric_->setYFormat(metric.format);
  // The chart is reused when the task changes, so the other tasks must clear the bounds or the 0
  // to 1 range of classification would stay.
  if (task == Task::classification)
    metric_->setYBounds(0.0, 1.0);
  else
    metric_->setYBounds(std::nullopt, std::nullopt);
  metric_->setSeries({trainMetric, valMetric});

  // Colours are matched to the tracked parameters by position; following a seventh parameter needs
  // a seventh entry here.
  static const char* colours[] = {"positive", "negative", "active", "grad-up", "grad-down", "accent"};
  QList<ChartSeries> params;
  if (s) {
    // The positions are computed once for all series, because each tracked point holds one value
    // per parameter, in the order of s->tracked. Both orders must agree, or a curve would carry
    // another parameter's name.
    const std::vector<std::size_t> positions = trackedPositions(tracked.size());
    for (std::size_t k = 0; k < s->tracked.size(); ++k) {
      ChartSeries series{trackedName(s->tracked[k]), QString::fromLatin1(colours[k]), {}};
      series.points.reserve(positions.size());
      for (std::size_t i : positions) series.points.push_back({double(tracked[i].step), tracked[i].values[k]});
      params << series;
    }
  }
  tracked_->setSeries(params);
}

}  // namespace kelvora
