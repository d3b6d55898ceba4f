// The second stage: the chain of steps of every used column, the trace of one value through
// it, the learner's JavaScript transforms, and the report of the last encoding. The page
// holds the header and the two tabs, and keeps which field is selected for its panels.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QBoxLayout;
class QLabel;
class QLayout;
class QPushButton;
class QStackedLayout;
class QStackedWidget;
class QTabBar;

namespace kelvora {

class FieldList;
class IconLabel;
class ResultSection;
class SandboxClient;
class StepChain;
class TracePanel;
class TransformsTab;
class UiState;
class Workspace;

class EncodingView : public QWidget {
  Q_OBJECT

 public:
  // Reads the workspace; every change goes through the workspace's actions.
  EncodingView(Workspace& workspace, UiState& ui, SandboxClient& sandbox, QWidget* parent = nullptr);
  ~EncodingView() override;

  // "etapes" (the steps) or "js" (the transforms).
  void showTab(const QString& tab);

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildEmptyState();
  QWidget* buildContent();
  QLayout* buildHeader();
  QWidget* buildStepsTab();

  void onWorkspaceChanged(bool planOrData);
  void selectField(int index);
  void openTransform(const QString& id);
  // Shows the steps of that field and follows the trace row through them.
  void traceField(int index);
  void normalizeSelection();
  void refreshHeader();
  void refreshTabs();
  void placeColumns();
  // Redraws the panels of the tab on screen that are behind the workspace.
  void refreshShownTab();

  Workspace& workspace_;  // read as const; passed to the encoding actions
  UiState& ui_;
  SandboxClient& sandbox_;

  std::optional<quint64> shownDataset_;  // the dataset revision the panels started from
  std::optional<int> selectedField_;
  QString tab_ = QStringLiteral("etapes");
  // A change that came while another page was in front: caught up with when shown.
  bool refreshPending_ = false;
  bool stepsStale_ = true;       // the steps tab's panels are behind the plan or the data
  bool transformsStale_ = true;  // the transforms tab is behind the workspace

  QStackedLayout* stack_ = nullptr;
  QWidget* empty_ = nullptr;
  QWidget* content_ = nullptr;
  IconLabel* statusIcon_ = nullptr;
  QLabel* statusBadge_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  QPushButton* applyButton_ = nullptr;
  QLabel* errorBox_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QWidget* stepsPage_ = nullptr;
  QBoxLayout* stepsColumns_ = nullptr;
  QPointer<QWidget> watchedViewport_;  // of the scroll area the view is in, for the room it gives  // the
                                       // field list and the chain, side by side or stacked
  QString shownTabIcons_;              // the tab and theme the tab icons were painted for

  FieldList* fields_ = nullptr;
  StepChain* chain_ = nullptr;
  TracePanel* trace_ = nullptr;
  TransformsTab* transforms_ = nullptr;
  ResultSection* result_ = nullptr;
};

}  // namespace kelvora
