// Asked when the window closes, or another file is about to replace the project, with unsaved
// work: save, discard or cancel.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kelvora {

class CloseDialog : public QDialog {
  Q_OBJECT

 public:
  // What the unsaved work would be lost to: the window closing, a new file's import, the
  // opening of another project (an example, a library file, a saved or exported project), or
  // an empty project.
  enum class Leaving { Close, Import, Open, NewProject };

  // `target` names what is imported or opened; the question is worded after it.
  CloseDialog(const QString& projectName, int runCount, QWidget* parent = nullptr,
              Leaving leaving = Leaving::Close, const QString& target = {});

  Leaving leaving() const { return leaving_; }
  // While saving, the save button reads "Enregistrement…" and every button is disabled.
  void setSaving(bool saving);

  QPushButton* discardButton() const { return discard_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* saveButton() const { return save_; }
  QLabel* messageLabel() const { return message_; }
  QString heading() const;

  // The sentence about the unsaved changes, as rich text.
  static QString messageText(const QString& projectName, int runCount);

 signals:
  // "save", "discard" or "cancel".
  void answered(const QString& answer);

 protected:
  void reject() override;  // Escape and the window's close button answer "cancel"
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* message_ = nullptr;
  QPushButton* discard_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* save_ = nullptr;
  Leaving leaving_;
  QString target_;
  bool saving_ = false;
};

}  // namespace kelvora
