// The application's logo as both build-time renderers read and draw it: the desktop's icon
// theme (render_icon.cpp) and the Windows icon (windows/icon/make_ico.cpp).
#pragma once

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

namespace kelvora {

// Reads the SVG at `path` into `logo`; when it is no readable SVG, says so on standard error
// as `program` and returns false.
inline bool readLogo(QSvgRenderer& logo, const char* program, const char* path) {
  if (logo.load(QString::fromLocal8Bit(path)) && logo.isValid()) return true;
  std::fprintf(stderr, "%s: cannot read %s\n", program, path);
  return false;
}

// The SVG filling a square of `size` pixels on a transparent background, antialiased.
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
