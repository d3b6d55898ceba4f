// The "Aperçu" card: the table's rows fifty at a time, with a pager, the selected column
// shaded; a click on a column's header selects it.
#pragma once

#include <QFrame>
#include <QList>

class QLabel;
class QPushButton;
class QTableView;

namespace kelvora {

class TablePageModel;
class Workspace;

class TablePreview : public QFrame {
  Q_OBJECT

 public:
  explicit TablePreview(const Workspace& workspace, QWidget* parent = nullptr);

  // A new table (its revision moved) is shown from its first page.
  void refresh();
  void setSelectedColumn(int column);

 signals:
  void columnClicked(int column);

 private:
  void showPage(int page);
  // Measures the columns of the page shown, then spreads them over the table's width.
  void fitColumns();
  void spreadColumns();
  bool eventFilter(QObject* watched, QEvent* event) override;

  const Workspace& workspace_;
  quint64 shownData_ = ~quint64(0);
  TablePageModel* model_ = nullptr;
  QPushButton* previous_ = nullptr;
  QPushButton* next_ = nullptr;
  QLabel* pageLabel_ = nullptr;
  QTableView* table_ = nullptr;
  QList<int> contentWidths_;  // per column, as its page's cells and header need
};

}  // namespace kelvora
