// One page of a table for the preview: a row number column, then the table's columns. The
// cells are read from the table when drawn, never copied; the selected column is shaded.
#pragma once

#include <QAbstractTableModel>
#include <memory>

namespace kelvora {

class Table;

class TablePageModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kPageSize = 50;

  explicit TablePageModel(QObject* parent = nullptr);

  // Shows the first page of that table (none: an empty model).
  void setTable(std::shared_ptr<const Table> table);
  // Shows that page, kept within the pages there are.
  void setPage(int page);
  int page() const { return page_; }
  // At least one, even for an empty table.
  int pageCount() const;
  // The table column shown as selected (-1: none).
  void setSelectedColumn(int column);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  QVariant rowNumberData(int row, int role) const;
  QVariant cellData(int row, int column, int role) const;

  std::shared_ptr<const Table> table_;
  int page_ = 0;
  int selectedColumn_ = -1;
};

}  // namespace kelvora
