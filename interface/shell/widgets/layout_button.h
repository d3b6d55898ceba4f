// A push button whose face is a layout of widgets (an icon, a title, a text, badges): its size
// follows that layout, so wrapped texts make it taller and badges are never squeezed out.
// The widgets inside let the mouse through to the button.
#pragma once

#include <QPushButton>

namespace kelvora {

class LayoutButton : public QPushButton {
  Q_OBJECT

 public:
  explicit LayoutButton(QWidget* parent = nullptr);

  // Call once the face is filled: its widgets stop taking the mouse.
  void sealFace();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
};

}  // namespace kelvora
