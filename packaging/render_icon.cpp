// Renders the application's logo into the PNG sizes of the desktop's icon theme, at build time:
//   kelvora-icon-render SOURCE.svg OUTPUT_FOLDER SIZE...
// writes OUTPUT_FOLDER/<size>x<size>/apps/fr.kelvora.laboratoire.png for each size.
#include <QDir>
#include <QGuiApplication>
#include <QSvgRenderer>
#include <cstdio>

#include "logo_image.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s SOURCE.svg OUTPUT_FOLDER SIZE...\n", argv[0]);
    return 2;
  }
  // Painting needs no display; the offscreen platform keeps the build headless.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QSvgRenderer logo;
  if (!kelvora::readLogo(logo, argv[0], argv[1])) return 1;
  const QDir out(QString::fromLocal8Bit(argv[2]));
  for (int i = 3; i < argc; ++i) {
    const int size = QByteArray(argv[i]).toInt();
    if (size <= 0) {
      std::fprintf(stderr, "%s: bad size %s\n", argv[0], argv[i]);
      return 2;
    }
    const QImage image = kelvora::renderLogo(logo, size);
    const QString folder = QStringLiteral("%1x%1/apps").arg(size);
    const QString file = out.filePath(folder + QStringLiteral("/fr.kelvora.laboratoire.png"));
    if (!out.mkpath(folder) || !image.save(file)) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(file));
      return 1;
    }
  }
  return 0;
}
