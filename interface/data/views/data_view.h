// The first stage: the imported table, the task, the target and the roles, the column
// profiles, a paged preview of the cells and the split settings. The page shows an empty
// state until a table is installed, then its header and reading remarks above its panels.
#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QStackedLayout;

namespace kelvora {

class ColumnDetail;
class ColumnList;
class SplitPanel;
class TablePreview;
class TaskPicker;
class UiState;
class Workspace;

class DataView : public QWidget {
  Q_OBJECT

 public:
  // The workspace is read, and changed only through its actions, by the panels.
  DataView(Workspace& workspace, UiState& ui, QWidget* parent = nullptr);

  // Opens the file chooser (the "Importer un fichier" button).
  void chooseFile();

 signals:
  void importRequested(const QString& path);

 private:
  QWidget* buildEmptyState();
  QWidget* buildPage();
  QWidget* buildHeader();
  QWidget* buildRemarks();
  void refresh();
  void showHeader();
  void selectColumn(int column);

  const Workspace& workspace_;
  UiState& ui_;
  quint64 shownData_ = ~quint64(0);

  QStackedLayout* stack_ = nullptr;
  QWidget* empty_ = nullptr;
  QWidget* page_ = nullptr;
  QLabel* importError_ = nullptr;
  QLabel* summary_ = nullptr;
  QFrame* remarksBox_ = nullptr;
  QPushButton* remarksToggle_ = nullptr;
  QLabel* remarks_ = nullptr;
  TaskPicker* task_ = nullptr;
  ColumnList* columns_ = nullptr;
  ColumnDetail* detail_ = nullptr;
  TablePreview* preview_ = nullptr;
  SplitPanel* split_ = nullptr;
};

}  // namespace kelvora
