// The "Colonnes" card: one row per column with its guessed kind, its missing and invalid
// counts, and its role in the plan. A click on a row selects the column.
#pragma once

#include <QFrame>

#include "interface/encoding/encoding_kinds.h"
#include <QList>

class QPushButton;
class QVBoxLayout;

namespace kelvora {

struct ColumnProfile;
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
  QWidget* makeRow(const ColumnProfile& profile, Task task);
  void draw();

  Workspace& workspace_;
  quint64 drawnData_ = ~quint64(0);
  quint64 drawnPlan_ = ~quint64(0);
  int selectedColumn_ = 0;
  bool insideRowSignal_ = false;  // a row's role list is choosing: its row must outlive the redraw
  QVBoxLayout* rows_ = nullptr;
  QList<QPushButton*> columnButtons_;  // by column index
};

}  // namespace kelvora
