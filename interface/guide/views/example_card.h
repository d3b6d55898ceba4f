// One guided example on the home view: its task icon and badges, title, summary, source for a
// public dataset, and "Commencer" with its duration. A click loads the example.
#pragma once

#include "engine/task.h"
#include "interface/guide/views/pressable_frame.h"

namespace kelvora {

struct ExampleEntry;
class IconLabel;

// The label and icon of a task on the cards: Classification / target, Régression / chart,
// Autoencodeur / layers.
QString taskLabel(Task task);
QString taskIcon(Task task);

class ExampleCard : public PressableFrame {
  Q_OBJECT

 public:
  // The width a card asks for: the grid takes as many columns of it as the page holds.
  static constexpr int kPreferredWidth = 270;

  // `needsData`: the example's file is neither shipped nor prepared yet (the Annecy sales): the
  // card says where the data comes from and offers "Choisir le fichier DVF…" in place of
  // "Commencer", and a click on the card does nothing until setDataReady().
  explicit ExampleCard(const ExampleEntry& entry, bool needsData = false, QWidget* parent = nullptr);

  bool needsData() const { return needsData_; }
  // The file is now prepared: the card starts the example like the others.
  void setDataReady();


  const ExampleEntry& entry() const { return entry_; }
  QSize sizeHint() const override;

 signals:
  // "Choisir le fichier DVF…" was pressed.
  void dataRequested();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  IconLabel* icon_ = nullptr;
  QWidget* preparation_ = nullptr;
  QWidget* start_ = nullptr;
  bool needsData_ = false;
  const ExampleEntry& entry_;  // the catalogue is constant and lives as long as the program
};

}  // namespace kelvora
