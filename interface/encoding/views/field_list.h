// "Colonnes utilisées": one button per used field of the plan, with its role and the chain
// its values pass through; a click chooses the field the other panels show.
#pragma once

#include <QFrame>
#include <QStringList>
#include <optional>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace kelvora {

class Workspace;

class FieldList : public QFrame {
  Q_OBJECT

 public:
  explicit FieldList(const Workspace& workspace, QWidget* parent = nullptr);

  // Redraws the used fields from the plan, `selected` checked. When only the selection
  // changed, the buttons stay and only their checks move: the page keeps its place.
  void refresh(std::optional<int> selected);

 signals:
  // A field's button was clicked (its index in the plan's fields).
  void fieldChosen(int index);

 private:
  const Workspace& workspace_;
  QVBoxLayout* fields_ = nullptr;
  std::optional<QStringList> shown_;                   // what the buttons say
  std::vector<std::pair<int, QPushButton*>> buttons_;  // field index, its button
};

}  // namespace kelvora
