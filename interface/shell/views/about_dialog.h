// The about dialog (F1 or the footer's credits link).
#pragma once

#include <QDialog>

namespace kelvora {

// The credits line, shown in the footer and in the dialog.
QString creditsLine();

class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace kelvora
