// "Vos propres données" on the home view: the import of a file of the learner's (button or
// drop), the empty project, and the last import error. The whole panel is a drop zone: a
// dropped project file (".kelvora", as written) is opened as a project, any other file
// imported as data; of several files only the first counts.
#pragma once

#include <QFrame>
#include <functional>

class QLabel;

namespace kelvora {

class OwnDataPanel : public QFrame {
  Q_OBJECT

 public:
  explicit OwnDataPanel(QWidget* parent = nullptr);

  // The import error to show, or none when empty.
  void showImportError(const QString& error);
  // Replaces the file chooser, which returns the chosen path or nothing (tests).
  void setFileChooser(std::function<QString(QWidget*)> chooser);
  // What a drop of these local files asks for (also what dropEvent does).
  void dropFiles(const QStringList& paths);
  bool isHighlighted() const;

 signals:
  void importRequested(const QString& path);
  void projectFileRequested(const QString& path);
  void emptyProjectRequested();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void setHighlighted(bool on);

  std::function<QString(QWidget*)> chooser_;
  QLabel* error_ = nullptr;
};

}  // namespace kelvora
