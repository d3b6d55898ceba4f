// The counters of a training: epoch, batches applied, examples seen, computation time, the
// loss and the task's metric, with a progress bar of the examples seen. Everything reads 0
// or "-" while no live snapshot exists.
#pragma once

#include "engine/task.h"

#include <QFrame>
#include <string>

class QLabel;
class QProgressBar;

namespace kelvora {

struct EngineSnapshot;
struct TrainingSettings;

// The label and number format of the metric shown for a task.
struct TaskMetric {
  QString label;  // with " (validation)"
  QString (*format)(double value);
};
TaskMetric taskMetric(Task task);

class TrainingCounters : public QFrame {
  Q_OBJECT

 public:
  explicit TrainingCounters(QWidget* parent = nullptr);

  // `snapshot` is the live one, or nullptr.
  void show(const EngineSnapshot* snapshot, const TrainingSettings& settings, Task task);

 private:
  struct Figure {
    QLabel* caption = nullptr;
    QLabel* value = nullptr;
    QLabel* note = nullptr;
  };
  Figure addFigure(const QString& objectName, const QString& caption);

  Figure epoch_, batches_, samples_, duration_, loss_, metric_;
  QProgressBar* progress_ = nullptr;
};

}  // namespace kelvora
