// The application's logo at one size, as both build-time renderers draw it: the desktop's
// icon theme (render_icon.cpp) and the Windows icon (windows/icon/make_ico.cpp). The SVG fills
// a square of `size` pixels on a transparent background, antialiased.
#pragma once

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace kelvora {

inline QImage renderLogo(QSvgRenderer& logo, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  logo.render(&painter);
  painter.end();
  return image;
}

}  // namespace kelvora
