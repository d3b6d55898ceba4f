// The evaluation of a classifier: the five figures and the chance baseline, the confusion
// matrix with the per-class scores, the decision map (two inputs only, once its background
// has been computed) and the most confident errors.
#pragma once

#include <QWidget>
#include <optional>

#include "interface/lab/evaluation_logic.h"
#include "interface/lab/views/evaluation_parts.h"

class QBoxLayout;
class QFrame;
class QGridLayout;
class QVBoxLayout;

namespace kelvora {

class ConfusionMatrix;
class ScatterPlot;
struct Evaluation;

class ClassificationSection : public QWidget {
  Q_OBJECT

 public:
  explicit ClassificationSection(QWidget* parent = nullptr);

  void show(const Evaluation& evaluation, const EvaluationContext& context);
  // The decision map's background; none hides the map.
  void setDecisionMap(std::optional<PlotBackground> background);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fillClassTable(const ClassificationMetrics& metrics, const QStringList& classes);
  void fillErrors(const Evaluation& evaluation, const EvaluationContext& context, const QStringList& classes);
  void fillMapPoints(const Evaluation& evaluation, const EvaluationContext& context);

  QVBoxLayout* figures_ = nullptr;
  QLabel* chance_ = nullptr;
  QBoxLayout* columns_ = nullptr;
  ConfusionMatrix* matrix_ = nullptr;
  QGridLayout* classTable_ = nullptr;
  QFrame* mapCard_ = nullptr;
  ScatterPlot* map_ = nullptr;
  QVBoxLayout* mapLegend_ = nullptr;
  QVBoxLayout* errors_ = nullptr;
};

}  // namespace kelvora
