#include "interface/shell/widgets/wheel_guard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>

namespace kelvora {

namespace {

// The value widget a wheel event would change, or nullptr (scroll bars keep the wheel).
QWidget* guardedWidget(QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget || qobject_cast<QScrollBar*>(widget)) return nullptr;
  if (qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
      qobject_cast<QAbstractSlider*>(widget))
    return widget;
  return nullptr;
}

}  // namespace

void WheelGuard::install(QObject* owner) { qApp->installEventFilter(new WheelGuard(owner)); }

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Polish) {
    // The wheel must not give the focus either (spin boxes take it by the wheel by default).
    if (QWidget* widget = guardedWidget(watched); widget && widget->focusPolicy() == Qt::WheelFocus)
      widget->setFocusPolicy(Qt::StrongFocus);
  } else if (event->type() == QEvent::Wheel) {
    QWidget* widget = guardedWidget(watched);
    // Ignored without focus: the application passes the wheel on to the page around it.
    if (widget && !widget->hasFocus()) {
      event->ignore();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kelvora
