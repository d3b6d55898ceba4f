// Saves the crash test's project into the data folder given as argument, again and again, each
// time with the next seed, until it is killed.
#include <cstdio>

#include "crash_project.h"
#include "src/document_commands.h"

int main(int argc, char** argv) {
  using namespace kelvora;
  if (argc != 3) return 1;
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QString text = testing::crashData();
  const DatasetRecord data = makeDatasetRecord(text, QStringLiteral("donnees.csv"), QStringLiteral("csv"));
  for (int seed = std::atoi(argv[2]);; ++seed) {
    docSave(folder, DocumentKind::Project, QStringLiteral("interrompu"), testing::crashDocument(data, seed));
    std::printf("%d\n", seed);
    std::fflush(stdout);
  }
}
