// The inspection page's title and its example picker: the part of the data ("Entraînement",
// "Validation", "Test"), the position of the example in it, and a random draw.
#pragma once

#include <QWidget>

#include "engine/thread/engine_messages.h"

class QLabel;
class QPushButton;
class QSpinBox;

namespace kelvora {

class InspectHeader : public QWidget {
  Q_OBJECT

 public:
  explicit InspectHeader(QWidget* parent = nullptr);

  // The chosen part, the position in it and the part's length.
  void show(DataPart part, int position, int length);

 signals:
  void partChosen(kelvora::DataPart part);
  void positionChosen(int position);
  void randomRequested();

 private:
  QPushButton* partButton(DataPart part) const;

  QPushButton* train_ = nullptr;
  QPushButton* validation_ = nullptr;
  QPushButton* test_ = nullptr;
  QSpinBox* position_ = nullptr;
  QLabel* length_ = nullptr;
  QPushButton* random_ = nullptr;
};

}  // namespace kelvora
