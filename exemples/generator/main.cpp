// kelvora-examples-gen OUTPUT_FOLDER: writes the generated example files (the top of the
// example folder and the trap files) into OUTPUT_FOLDER, creating its subfolders. The files
// committed in exemples/ are its output; a test regenerates them and compares the bytes.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "exemples/generator/generator_support.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvora-examples-gen OUTPUT_FOLDER\n");
    return 2;
  }
  const QDir root(QString::fromLocal8Bit(argv[1]));
  for (const kelvora::examples::GeneratedFile& file : kelvora::examples::generatedExampleFiles()) {
    const QString path = root.filePath(file.path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file.bytes) != file.bytes.size()) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
    std::printf("%s\n", qPrintable(file.path));
  }
  return 0;
}
