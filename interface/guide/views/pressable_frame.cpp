/*
 * Emits `clicked` for a left press and release that both happen on the frame, or for a key press
 * while it has the focus.
 */
#include "interface/guide/views/pressable_frame.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace kelvora {

PressableFrame::PressableFrame(QWidget* parent) : QFrame(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

void PressableFrame::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void PressableFrame::mouseReleaseEvent(QMouseEvent* event) {
  // Dragging off the frame before releasing cancels the click. The signal is sent last, after the
  // pressed state has been reset.
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (click) emit clicked();
}

void PressableFrame::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    event->accept();
    emit clicked();
    return;
  }
  QFrame::keyPressEvent(event);
}

}  // namespace kelvora
