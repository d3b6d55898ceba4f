// Writes the seeds of fuzz_read_documents with the program's own writers: a saved project with
// runs, custom transforms and non-finite metrics, the model documents of a classification and a
// regression, and a weights text; each file starts with the byte that picks its reader.
//   fuzz_document_seeds DIR
#include <QDir>
#include <QFile>
#include <cstdio>

#include "documents/model_document_fixtures.h"

using namespace kelvora;
using namespace kelvora::testing;

namespace {

bool writeSeed(const QString& path, char reader, const std::string& text) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(&reader, 1);
  file.write(text.data(), qint64(text.size()));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_document_seeds DIR\n");
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(dir.path());
  ProjectDocument project = sampleProject();
  project.model.reset();
  const ModelDocument model = penguinModelDocument(Task::classification);
  const bool ok = writeSeed(dir.filePath("project"), 0, writeProjectDocument(sampleProject())) &&
                  writeSeed(dir.filePath("project-no-model"), 0, writeProjectDocument(project)) &&
                  writeSeed(dir.filePath("model-classification"), 1, writeModelDocument(model)) &&
                  writeSeed(dir.filePath("model-regression"), 1,
                            writeModelDocument(penguinModelDocument(Task::regression))) &&
                  writeSeed(dir.filePath("weights"), 2, model.weights.toStdString());
  return ok ? 0 : 1;
}
