// A framed area that acts as one button: a click, Enter or Space anywhere on it emits
// `clicked`. The home view's example cards and saved-project lines hold several labels, which
// a push button cannot lay out.
#pragma once

#include <QFrame>

namespace kelvora {

class PressableFrame : public QFrame {
  Q_OBJECT

 public:
  explicit PressableFrame(QWidget* parent = nullptr);

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool pressed_ = false;
};

}  // namespace kelvora
