// The evaluation of a regression: the error figures, predicted against actual with the
// diagonal, and the ten largest errors with their rows.
#pragma once

#include <QWidget>

#include "interface/lab/views/evaluation_parts.h"

class QGridLayout;
class QVBoxLayout;

namespace kelvora {

class ScatterPlot;
struct Evaluation;

class RegressionSection : public QWidget {
  Q_OBJECT

 public:
  explicit RegressionSection(QWidget* parent = nullptr);

  void show(const Evaluation& evaluation, const EvaluationContext& context);

 private:
  void fillErrors(const Evaluation& evaluation, const EvaluationContext& context);

  QVBoxLayout* figures_ = nullptr;
  ScatterPlot* scatter_ = nullptr;
  QGridLayout* errors_ = nullptr;
};

}  // namespace kelvora
