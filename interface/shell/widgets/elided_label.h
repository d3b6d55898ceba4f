// A one-line label that never clips: when its text does not fit, it ends with "…" and the
// whole text becomes its tooltip.
#pragma once

#include <QLabel>

namespace kelvora {

class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

  void setFullText(const QString& text);
  const QString& fullText() const { return fullText_; }
  // True while the text shown is shortened.
  bool isElided() const { return text() != fullText_; }

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void fit();

  QString fullText_;
};

}  // namespace kelvora
