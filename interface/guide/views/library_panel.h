// The library of example files on the home view: a collapsible panel, closed at first, with
// the files in their three groups, each with an "Ouvrir" button that opens it as plain data.
#pragma once

#include <QFrame>

class QBoxLayout;
class QPushButton;
class QWidget;

namespace kelvora {

class LibraryPanel : public QFrame {
  Q_OBJECT

 public:
  explicit LibraryPanel(QWidget* parent = nullptr);

  bool isOpen() const;
  void setOpen(bool open);

 signals:
  // "Ouvrir" on a line: the file's path inside the example folder.
  void openRequested(const QString& path);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* buildGroups();

  QPushButton* toggle_ = nullptr;
  QWidget* body_ = nullptr;
  QBoxLayout* groups_ = nullptr;
};

}  // namespace kelvora
