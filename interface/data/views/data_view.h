// The first stage: the imported table, the task, the target and the roles, the column
// profiles, a paged preview of the cells and the split settings.
#pragma once

#include <QWidget>
#include <functional>

#include "interface/encoding/encoding_kinds.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedLayout;
class QTableWidget;
class QVBoxLayout;

namespace kelvora {

class BarList;
class Histogram;
class SplitBar;
class UiState;
class Workspace;

// Where the task and role choices go; the encoding side provides them.
struct PlanEditor {
  std::function<Task()> task;
  std::function<void(Task task)> setTask;
  // The role shown for a column.
  std::function<FieldRole(int column)> roleOf;
  std::function<void(int column, FieldRole role)> setColumnRole;
};

class DataView : public QWidget {
  Q_OBJECT

 public:
  DataView(Workspace& workspace, UiState& ui, QWidget* parent = nullptr);

  void setPlanEditor(PlanEditor editor);

  // Read by tests and by the guided paths.
  int selectedColumn() const { return selectedColumn_; }
  void selectColumn(int column);
  int page() const { return page_; }
  int pageCount() const;
  QPushButton* previousPageButton() const { return previous_; }
  QPushButton* nextPageButton() const { return next_; }
  QLabel* pageLabel() const { return pageLabel_; }
  QTableWidget* preview() const { return preview_; }
  QSpinBox* trainInput() const { return trainInput_; }
  QSpinBox* validationInput() const { return validationInput_; }
  QSpinBox* testInput() const { return testInput_; }
  QLineEdit* seedInput() const { return seedInput_; }
  QCheckBox* stratifyBox() const { return stratify_; }
  SplitBar* splitBar() const { return splitBar_; }
  Histogram* histogram() const { return histogram_; }
  QComboBox* targetList() const { return targetList_; }
  QWidget* columnsPanel() const { return columnsPanel_; }
  QLabel* importErrorLabel() const { return importError_; }

  // Opens the file chooser (the "Importer un fichier" button).
  void chooseFile();

 signals:
  void importRequested(const QString& path);

 private:
  void rebuild();
  void refreshTask();
  void refreshSplit();
  void refreshColumns();
  void refreshSelectedColumn();
  void refreshPreview();
  QWidget* buildEmptyState();
  QWidget* buildTable();

  Workspace& workspace_;
  UiState& ui_;
  PlanEditor plan_;
  const void* shownTable_ = nullptr;
  int selectedColumn_ = 0;
  int page_ = 0;

  QStackedLayout* stack_ = nullptr;
  QWidget* empty_ = nullptr;
  QWidget* full_ = nullptr;
  QLabel* importError_ = nullptr;
  QLabel* summary_ = nullptr;
  QPushButton* remarksToggle_ = nullptr;
  QLabel* remarks_ = nullptr;
  QFrame* remarksBox_ = nullptr;
  QList<QPushButton*> taskButtons_;
  QWidget* targetRow_ = nullptr;
  QComboBox* targetList_ = nullptr;
  QLabel* targetNote_ = nullptr;
  QWidget* columnsPanel_ = nullptr;
  QVBoxLayout* columnsLayout_ = nullptr;
  QLabel* columnHeading_ = nullptr;
  QLabel* columnKind_ = nullptr;
  QWidget* figures_ = nullptr;
  QLabel* columnError_ = nullptr;
  Histogram* histogram_ = nullptr;
  QWidget* statsRow_ = nullptr;
  QLabel* vectorNote_ = nullptr;
  QLabel* topHeading_ = nullptr;
  BarList* topValues_ = nullptr;
  QLabel* textNote_ = nullptr;
  QPushButton* previous_ = nullptr;
  QPushButton* next_ = nullptr;
  QLabel* pageLabel_ = nullptr;
  QTableWidget* preview_ = nullptr;
  SplitBar* splitBar_ = nullptr;
  QSpinBox* trainInput_ = nullptr;
  QSpinBox* validationInput_ = nullptr;
  QSpinBox* testInput_ = nullptr;
  QLineEdit* seedInput_ = nullptr;
  QCheckBox* stratify_ = nullptr;
  QCheckBox* groupDuplicates_ = nullptr;
};

}  // namespace kelvora
