// The header above the content: project name, saved/unsaved badge, save and export,
// detail level switch and theme button.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kelvora {

class UiState;
class Workspace;

class HeaderBar : public QWidget {
  Q_OBJECT

 public:
  // Both objects are kept by reference and must outlive the bar.
  HeaderBar(Workspace& workspace, UiState& ui, QWidget* parent = nullptr);

  // Drops the save button's text and keeps its icon.
  void setCompact(bool compact);
  // Sets every widget from the workspace and the settings; it can be called at any time and
  // repeated without harm.
  void refresh();

  QLineEdit* nameField() const { return name_; }
  QLabel* badge() const { return badge_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* exportButton() const { return export_; }
  QPushButton* discoveryButton() const { return discovery_; }
  QPushButton* detailedButton() const { return detailed_; }
  QPushButton* themeButton() const { return theme_; }

 signals:
  // Emitted on a click; the bar saves nothing itself and learns of the result through the
  // workspace.
  void saveRequested();
  void exportRequested();

 private:
  Workspace& workspace_;
  UiState& ui_;
  bool compact_ = false;
  // Created in the constructor and owned through their Qt parents.
  QLineEdit* name_ = nullptr;
  QLabel* badge_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* export_ = nullptr;
  QPushButton* discovery_ = nullptr;
  QPushButton* detailed_ = nullptr;
  QPushButton* theme_ = nullptr;
};

}  // namespace kelvora
