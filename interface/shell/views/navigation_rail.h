// The navigation rail: brand, "Accueil", the six numbered stages, "Expériences" and
// "Notions", and at its foot the guide button and the data folder line.
#pragma once

#include <QMap>
#include <QWidget>

#include "interface/shell/workspace/ui_state.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kelvora {

class IconLabel;
class UiState;
class Workspace;

class NavigationRail : public QWidget {
  Q_OBJECT

 public:
  NavigationRail(const Workspace& workspace, UiState& ui, QWidget* parent = nullptr);

  // Compact: 64 pixels, icons only (labels, section titles and badges hidden).
  void setCompact(bool compact);
  bool isCompact() const { return compact_; }

  // The rail entry of a view (for tests and accessibility checks).
  QPushButton* itemFor(ViewId viewId) const;
  QLabel* dataFolderLine() const { return dataFolder_; }
  // Refreshes numbers, check marks, badges and the current item.
  void refresh();

 signals:
  void guideResumeRequested();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  struct Item {
    QPushButton* button = nullptr;
    IconLabel* icon = nullptr;
    QLabel* label = nullptr;
    QLabel* number = nullptr;   // stages only
    IconLabel* check = nullptr; // stages only
    QLabel* badge = nullptr;    // "entrainement" and "experiences"
  };
  Item makeItem(ViewId viewId, const QString& label, const QString& icon, QVBoxLayout* into);
  QLabel* makeSection(const QString& title, QVBoxLayout* into);
  void refreshColors();

  const Workspace& workspace_;
  UiState& ui_;
  bool compact_ = false;
  QMap<ViewId, Item> items_;
  QList<QLabel*> sections_;
  QPushButton* brand_ = nullptr;
  QLabel* brandLogo_ = nullptr;
  QWidget* brandText_ = nullptr;
  QPushButton* resumeGuide_ = nullptr;
  QLabel* dataFolder_ = nullptr;
};

}  // namespace kelvora
