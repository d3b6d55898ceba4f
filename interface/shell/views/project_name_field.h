// The header's project name: a line edit that, while it is not being edited, shows the
// beginning of a long name with an ellipsis (a line edit scrolls to its end) and the whole name
// as its tooltip.
#pragma once

#include <QLineEdit>

namespace kelvora {

class ProjectNameField : public QLineEdit {
  Q_OBJECT

 public:
  explicit ProjectNameField(QWidget* parent = nullptr);

  // The text drawn while the field is not being edited: the name, or its beginning and "…".
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QRect textArea() const;
  void refreshToolTip();
};

}  // namespace kelvora
