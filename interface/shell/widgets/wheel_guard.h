// Choice boxes, spin boxes and sliders inside scrolling pages take the mouse wheel only when
// they have the keyboard focus. Without this, scrolling a page over a column list would
// silently change a role, a strategy or a setting under the pointer.
#pragma once

#include <QObject>

namespace kelvora {

class WheelGuard : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Installs one guard on the application; it lives as long as `owner`.
  static void install(QObject* owner);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kelvora
