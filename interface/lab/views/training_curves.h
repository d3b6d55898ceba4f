// The four curves of a training: the loss per batch, the loss per epoch (training and
// validation), the task's metric per epoch, and the six tracked parameters.
#pragma once

#include "engine/task.h"

#include <QWidget>
#include <string>
#include <vector>

#include "engine/thread/engine_messages.h"
#include "interface/lab/views/line_chart_scale.h"

class QLabel;

namespace kelvora {

class LineChart;

// The name of a tracked parameter: "biais c{layer + 1} n{neuron + 1}" or
// "w c{layer + 1} n{neuron + 1} ← e{input + 1}".
QString trackedName(const TrackedParam& param);
// All points when there are fewer than 600, else those whose position is a multiple of
// ⌈count / 600⌉.
std::vector<std::size_t> trackedPositions(std::size_t count);

class TrainingCurves : public QWidget {
  Q_OBJECT

 public:
  explicit TrainingCurves(QWidget* parent = nullptr);

  // `snapshot` is the live one, or nullptr (every chart then says it has no data).
  void show(const EngineSnapshot* snapshot, const std::vector<LossPoint>& loss,
            const std::vector<TrackedPoint>& tracked, Task task);

 private:
  QWidget* chartCard(LineChart* chart, const QString& objectName, const QString& title, const QString& note);

  LineChart* batches_ = nullptr;
  LineChart* epochs_ = nullptr;
  LineChart* metric_ = nullptr;
  LineChart* tracked_ = nullptr;
  QLabel* metricTitle_ = nullptr;
};

}  // namespace kelvora
