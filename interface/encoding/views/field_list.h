// "Colonnes utilisées": one button per used field of the plan, with its role and the chain
// its values pass through; a click chooses the field the other panels show.
#pragma once

#include <QFrame>
#include <optional>

class QVBoxLayout;

namespace kelvora {

class Workspace;

class FieldList : public QFrame {
  Q_OBJECT

 public:
  explicit FieldList(const Workspace& workspace, QWidget* parent = nullptr);

  // Redraws the used fields from the plan, `selected` checked.
  void refresh(std::optional<int> selected);

 signals:
  // A field's button was clicked (its index in the plan's fields).
  void fieldChosen(int index);

 private:
  const Workspace& workspace_;
  QVBoxLayout* fields_ = nullptr;
};

}  // namespace kelvora
