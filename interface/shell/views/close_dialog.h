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
  // What the unsaved work would be lost to: the window closing, or a new file's import.
  enum class Leaving { Close, Import };

  CloseDialog(const QString& projectName, int runCount, QWidget* parent = nullptr,
              Leaving leaving = Leaving::Close);

  Leaving leaving() const { return leaving_; }
  // While saving, the save button reads "Enregistrement…" and every button is disabled.
  void setSaving(bool saving);

  QPushButton* discardButton() const { return discard_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* saveButton() const { return save_; }
  QLabel* messageLabel() const { return message_; }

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
  bool saving_ = false;
};

}  // namespace kelvora
