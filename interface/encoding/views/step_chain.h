// The selected field's panel: its name, a second encoding of its column, its removal, the
// chain of steps from the raw value on, and the list of steps to add. A classification
// target has no chain: a note says what becomes of it.
#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <optional>

#include "interface/encoding/encoding_kinds.h"

class QVBoxLayout;

namespace kelvora {

class StepRow;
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
  // What the panel was last built from: the field and the revisions of the plan, the
  // transforms and the data. While these hold, a new result only changes what the rows say
  // of fitting, in place: rebuilding the panel as an encoding starts and ends held the window
  // still with the result's report.
  struct Built {
    std::optional<int> field;
    quint64 plan = 0, transforms = 0, data = 0;
    bool operator==(const Built&) const = default;
  };

  // The panel's rows, made anew.
  void build(std::optional<int> fieldIndex);
  void addHeading(int fieldIndex);
  void addAddRow(int fieldIndex, bool target);

  Workspace& workspace_;  // read as const; passed to the plan actions
  QVBoxLayout* layout_ = nullptr;
  StepType addType_ = StepType::standardize;
  std::optional<Built> built_;
  QList<StepRow*> rows_;
};

}  // namespace kelvora
