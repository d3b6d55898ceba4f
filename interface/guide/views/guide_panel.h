// The guide panel: beside the laboratory's views (or floating over them on a narrow window),
// it tells for each step of the guided example what happens on the screen, why it matters and
// what to try, and navigates between the steps. It never acts on the project.
#pragma once

#include <QFrame>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kelvora {

class CollapsibleSection;
class IconLabel;
class UiState;
class Workspace;

class GuidePanel : public QFrame {
  Q_OBJECT

 public:
  GuidePanel(const Workspace& workspace, UiState& ui, QWidget* parent = nullptr);

  // Floating over the content (narrow window) rather than a column of its own.
  void setOverlay(bool overlay);
  bool isOverlay() const { return overlay_; }

  // Redraws from the current guide, step and view.
  void refresh();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  // The parts of the panel, top to bottom, into the scrolled column.
  void buildHeader(QWidget* inner, QVBoxLayout* layout);
  void buildSource(QWidget* inner, QVBoxLayout* layout);
  void buildStepCard(QWidget* inner, QVBoxLayout* layout);
  void buildNavigation(QWidget* inner, QVBoxLayout* layout);
  void goToNeighbourStep(int offset);

  void rebuildGuide();
  void rebuildStep();

  const Workspace& workspace_;
  UiState& ui_;
  bool overlay_ = false;
  QString shownGuide_;  // the example whose title, source and steps are built

  IconLabel* compass_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* goal_ = nullptr;
  CollapsibleSection* source_ = nullptr;
  QLabel* sourceText_ = nullptr;
  QLabel* sourceChanges_ = nullptr;
  QLabel* sourceUrl_ = nullptr;
  QVBoxLayout* stepList_ = nullptr;
  QList<QPushButton*> stepButtons_;
  QFrame* card_ = nullptr;
  QLabel* cardTitle_ = nullptr;
  QLabel* what_ = nullptr;
  QLabel* why_ = nullptr;
  QLabel* tryHeading_ = nullptr;
  QLabel* tryIt_ = nullptr;
  QPushButton* goToView_ = nullptr;
  QPushButton* previous_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* compare_ = nullptr;
};

}  // namespace kelvora
