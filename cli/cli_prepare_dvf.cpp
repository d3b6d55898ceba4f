// kelvora-cli prepare-dvf FILE: the Annecy example's file (reels/ventes-annecy-2024.csv) made
// from a geolocated DVF file of the department or the commune, written to the standard output.
// A file of another layout is refused with a French message on the standard error naming what
// it lacks, exit status 2.
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "cli/cli_registry.h"
#include "interface/guide/dvf_preparation.h"
#include "interface/shell/core/errors.h"

namespace kelvora::cli {
namespace {

int runPrepareDvf(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvora-cli prepare-dvf FILE\n");
    return 1;
  }
  const QString path = QString::fromLocal8Bit(argv[1]);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(
        stderr, "%s\n",
        qPrintable(QStringLiteral("Le fichier « %1 » n’a pas pu être lu.").arg(QFileInfo(path).fileName())));
    return 2;
  }
  try {
    const PreparedDvf prepared = prepareDvf(file.readAll());
    std::fwrite(prepared.csv.constData(), 1, size_t(prepared.csv.size()), stdout);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", qPrintable(errorText(e)));
    return 2;
  }
}

const CliRegistrar registrar("prepare-dvf", "FILE", &runPrepareDvf);

}  // namespace
}  // namespace kelvora::cli
