// Renders the application's logo into a Windows icon (PNG images of 16 to 256 pixels in one
// .ico file), at build time, with the build machine's Qt:
//   kelvora-make-ico SOURCE.svg OUTPUT.ico
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QSvgRenderer>
#include <QtEndian>
#include <cstdio>
#include <vector>

#include "logo_image.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE.svg OUTPUT.ico\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QSvgRenderer logo;
  if (!kelvora::readLogo(logo, argv[0], argv[1])) return 1;
  const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
  std::vector<QByteArray> images;
  for (int size : sizes) {
    const QImage image = kelvora::renderLogo(logo, size);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    images.push_back(png);
  }
  // ICONDIR, then one ICONDIRENTRY per image, then the PNG data.
  QByteArray ico;
  auto put16 = [&](quint16 v) { v = qToLittleEndian(v); ico.append(reinterpret_cast<const char*>(&v), 2); };
  auto put32 = [&](quint32 v) { v = qToLittleEndian(v); ico.append(reinterpret_cast<const char*>(&v), 4); };
  put16(0);
  put16(1);
  put16(quint16(images.size()));
  quint32 offset = quint32(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int size = sizes[i];
    ico.append(char(size >= 256 ? 0 : size));
    ico.append(char(size >= 256 ? 0 : size));
    ico.append(char(0));  // no palette
    ico.append(char(0));
    put16(1);   // colour planes
    put16(32);  // bits per pixel
    put32(quint32(images[i].size()));
    put32(offset);
    offset += quint32(images[i].size());
  }
  for (const QByteArray& png : images) ico.append(png);
  QFile out(QString::fromLocal8Bit(argv[2]));
  if (!out.open(QIODevice::WriteOnly) || out.write(ico) != ico.size()) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}
