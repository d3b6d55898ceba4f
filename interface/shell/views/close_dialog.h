// Asked when the window closes with unsaved work: save, discard or cancel.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kelvora {

class CloseDialog : public QDialog {
  Q_OBJECT

 public:
  CloseDialog(const QString& projectName, int runCount, QWidget* parent = nullptr);

  // While saving, "Enregistrer et fermer" reads "Enregistrement…" and every button is disabled.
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
  bool saving_ = false;
};

}  // namespace kelvora
