// The "Colonnes" card: one row per column with its guessed kind, its missing and invalid
// counts, and its role in the plan. A click on a row selects the column.
#pragma once

#include <QFrame>

#include "interface/encoding/encoding_kinds.h"
#include <QList>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace kelvora {

struct ColumnProfile;
class ElidedLabel;
class LayoutButton;
class Workspace;

class ColumnList : public QFrame {
  Q_OBJECT

 public:
  // The workspace is read, and changed only through its actions (setColumnRole).
  explicit ColumnList(Workspace& workspace, QWidget* parent = nullptr);

  // Redraws when the profiles or the plan moved since the last drawing.
  void refresh();
  // Marks the row of that column as the selected one.
  void setSelectedColumn(int column);

 signals:
  void columnClicked(int column);

 private:
  // One column's row; a new table of as many columns or fewer reuses the rows already made
  // rather than make and lay out hundreds of widgets again, just as the table arrives.
  struct Row {
    QWidget* widget = nullptr;
    LayoutButton* select = nullptr;
    QHBoxLayout* face = nullptr;  // the button's face: the name, the kind and the badges
    ElidedLabel* name = nullptr;
    QLabel* kind = nullptr;
    QLabel* missing = nullptr;  // only while the column has missing values
    QLabel* invalid = nullptr;  // only while it has invalid or non-finite ones
    QComboBox* roles = nullptr;
  };

  Row makeRow(int column);
  void showRow(Row& row, const ColumnProfile& profile, Task task);
  void draw();

  Workspace& workspace_;
  quint64 drawnData_ = ~quint64(0);
  quint64 drawnPlan_ = ~quint64(0);
  int selectedColumn_ = 0;
  bool insideRowSignal_ = false;  // a row's role list is choosing: its row must outlive the redraw
  QVBoxLayout* rowsLayout_ = nullptr;
  QList<Row> rows_;  // by column index
};

}  // namespace kelvora
