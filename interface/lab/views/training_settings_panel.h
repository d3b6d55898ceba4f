// "Réglages de l’entraînement" (optimizer, learning rate, momentum, batch size, epochs, L2,
// seed; locked while a training runs) and "Affichage" (speed and refresh sliders, never
// locked). The bounds of the fields guide the input without refusing a value: the engine
// answers a bad batch size or learning rate with its own message.
#pragma once

#include <QFrame>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSlider;
class QWidget;

namespace kelvora {

class EngineClient;
class UiState;
class Workspace;

class TrainingSettingsPanel : public QFrame {
  Q_OBJECT

 public:
  TrainingSettingsPanel(Workspace& workspace, UiState& ui, EngineClient& engine, QWidget* parent = nullptr);

  void refresh(bool running);

 private:
  QFrame* buildSettingsCard();
  QFrame* buildDisplayCard();
  QDoubleSpinBox* numberField(const char* objectName, double step, const QString& tooltip);
  void commit();
  void refreshDisplayLabels();
  void applyDisplay();

  Workspace& workspace_;
  UiState& ui_;
  EngineClient& engine_;
  QComboBox* optimizer_ = nullptr;
  QLabel* optimizerHint_ = nullptr;
  QLabel* optimizerFormula_ = nullptr;
  QDoubleSpinBox* learningRate_ = nullptr;
  QLabel* momentumLabel_ = nullptr;
  QDoubleSpinBox* momentum_ = nullptr;
  QDoubleSpinBox* batchSize_ = nullptr;
  QDoubleSpinBox* epochs_ = nullptr;
  QDoubleSpinBox* weightDecay_ = nullptr;
  QDoubleSpinBox* seed_ = nullptr;
  QDoubleSpinBox* patience_ = nullptr;  // early stopping, in epochs; 0 is off
  QSlider* speed_ = nullptr;
  QLabel* speedLabel_ = nullptr;
  QSlider* refresh_ = nullptr;
  QLabel* refreshLabel_ = nullptr;
};

}  // namespace kelvora
