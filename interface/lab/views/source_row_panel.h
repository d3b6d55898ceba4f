// "Ligne d’origine": the row of the data file the inspected example was encoded from, every
// column with its cell as read, before any transform.
#pragma once

#include <QFrame>

class QLabel;
class QTableView;

namespace kelvora {

class CellTableModel;
class Table;

class SourceRowPanel : public QFrame {
  Q_OBJECT

 public:
  explicit SourceRowPanel(QWidget* parent = nullptr);

  // `row` is the table row (from 0). Shows nothing readable for a row outside the table.
  void show(const Table& table, qsizetype row);

 private:
  QLabel* caption_ = nullptr;
  CellTableModel* model_ = nullptr;
  QTableView* table_ = nullptr;
};

}  // namespace kelvora
