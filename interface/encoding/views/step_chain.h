// The selected field's panel: its name, a second encoding of its column, its removal, the
// chain of steps from the raw value on, and the list of steps to add. A classification
// target has no chain: a note says what becomes of it.
#pragma once

#include <QFrame>
#include <QString>
#include <optional>

#include "interface/encoding/encoding_kinds.h"

class QVBoxLayout;

namespace kelvora {

class Workspace;

class StepChain : public QFrame {
  Q_OBJECT

 public:
  // Reads the workspace; every change goes through the plan actions.
  explicit StepChain(Workspace& workspace, QWidget* parent = nullptr);

  // Redraws the panel of that field of the plan (none: the panel says there is none).
  void refresh(std::optional<int> fieldIndex);
  // Another table: the step offered for adding starts over.
  void reset();

 signals:
  // "Second encodage" added that field.
  void fieldAdded(int index);
  // A custom step was added with a new transform, or its editor was asked for.
  void openTransformRequested(const QString& transformId);

 private:
  // The panel's rows, made anew.
  void build(std::optional<int> fieldIndex);
  void addHeading(int fieldIndex);
  void addAddRow(int fieldIndex, bool target);

  Workspace& workspace_;  // read as const; passed to the plan actions
  QVBoxLayout* layout_ = nullptr;
  StepType addType_ = StepType::standardize;
};

}  // namespace kelvora
