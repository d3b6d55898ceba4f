// The "Que voulez-vous apprendre ?" card: the three tasks and, for a supervised one, the
// column to predict with a note on what it gives.
#pragma once

#include <QFrame>

#include "interface/encoding/encoding_kinds.h"
#include <QList>

class QComboBox;
class QLabel;
class QPushButton;

namespace kelvora {

class Workspace;

class TaskPicker : public QFrame {
  Q_OBJECT

 public:
  // The workspace is read, and changed only through its actions (setTask, setColumnRole).
  explicit TaskPicker(Workspace& workspace, QWidget* parent = nullptr);

  // Redraws when the table or the plan moved since the last drawing.
  void refresh();

 private:
  QPushButton* makeTaskButton(Task task, const QString& icon, const QString& label,
                              const QString& text);
  void chooseTarget(int index);
  void draw();

  Workspace& workspace_;
  quint64 drawnData_ = ~quint64(0);
  quint64 drawnPlan_ = ~quint64(0);
  QList<QPushButton*> taskButtons_;
  QWidget* targetRow_ = nullptr;
  QComboBox* targetList_ = nullptr;
  QLabel* targetNote_ = nullptr;
  QLabel* manyClasses_ = nullptr;
};

}  // namespace kelvora
