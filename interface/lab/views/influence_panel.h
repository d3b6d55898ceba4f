// "Entrées les plus influentes": the inputs of the inspected example whose change would move
// the loss most (dL/dx), as signed bars coloured by the direction the loss would take.
#pragma once

#include <QFrame>
#include <QStringList>
#include <optional>
#include <vector>

class QLabel;

namespace kelvora {

class BarList;

class InfluencePanel : public QFrame {
  Q_OBJECT

 public:
  explicit InfluencePanel(QWidget* parent = nullptr);

  void show(const std::vector<double>& inputGradient, const QStringList& inputNames);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render();

  std::vector<double> gradient_;
  QStringList names_;
  BarList* bars_ = nullptr;
};

}  // namespace kelvora
