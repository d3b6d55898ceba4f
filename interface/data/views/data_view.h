// The first stage: the imported table, the task, the target and the roles, the column
// profiles, a paged preview of the cells and the split settings. The page shows an empty
// state until a table is installed, then its header and reading remarks above its panels.
#pragma once

#include <QWidget>
#include <functional>

class QBoxLayout;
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

  // Opens the file chooser (the "Importer un fichier" buttons of the empty state and of the
  // header); a chosen file is announced by importRequested.
  void chooseFile();
  // Replaces the file chooser, which returns the chosen path or nothing (tests).
  void setFileChooser(std::function<QString(QWidget*)> chooser);

 signals:
  // The window decides whether the open project may be replaced before importing.
  void importRequested(const QString& path);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* buildEmptyState();
  QWidget* buildPage();
  QWidget* buildHeader();
  QWidget* buildRemarks();
  void refresh();
  void showHeader();
  void selectColumn(int column);
  void placePanels();

  const Workspace& workspace_;
  UiState& ui_;
  quint64 shownData_ = ~quint64(0);

  std::function<QString(QWidget*)> chooser_;
  QStackedLayout* stack_ = nullptr;
  QBoxLayout* panels_ = nullptr;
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
