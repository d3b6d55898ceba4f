// kelvora-cli predict MODEL.kvmodel FILE: reads a model document and a data file as the program
// reads them, takes every record of the file through the model's fitted encoding and its
// network, and writes a CSV to the standard output: the file's columns, then the prediction,
// then (for a classification) the probability of each class. Records that cannot be encoded
// keep their line with the prediction left empty and are listed on the standard error as
// "ligne {n} : {reason}". The model's own transforms run in the sandbox process, as in the
// program.
//   failure: {"error": message, "hint": hint or null} on the standard output, exit status 2
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <cstdio>

#include "cli/cli_project.h"
#include "cli/cli_registry.h"
#include "interface/data/import_limits.h"
#include "interface/data/parse_data_file.h"
#include "interface/data/utf8_decoder.h"
#include "interface/documents/file_prediction.h"
#include "interface/documents/model_document.h"
#include "interface/encoding/sandbox_client.h"
#include "interface/shell/core/errors.h"

namespace kelvora::cli {
namespace {

ModelDocument readModelFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw KelvoraError(
        QStringLiteral("Le fichier « %1 » n’a pas pu être lu.").arg(QFileInfo(path).fileName()));
  const QByteArray bytes = file.readAll();
  return readModelDocument(std::string_view(bytes.constData(), size_t(bytes.size())));
}

void printLine(FILE* to, const QString& line) {
  const QByteArray utf8 = line.toUtf8();
  std::fwrite(utf8.constData(), 1, size_t(utf8.size()), to);
  std::fputc('\n', to);
}

int runPredict(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kelvora-cli predict MODEL.kvmodel FILE\n");
    return 1;
  }
  try {
    const ModelDocument model = readModelFile(QString::fromLocal8Bit(argv[1]));
    Network network = buildModelNetwork(model);
    const QString path = QString::fromLocal8Bit(argv[2]);
    const QFileInfo info(path);
    if (info.size() > kImportLimits.bytes)
      throw KelvoraError(QStringLiteral("« %1 » fait %2 Mo : la limite est 50 Mo.")
                             .arg(info.fileName(), QString::number(double(info.size()) / 1048576.0, 'f', 1)));
    const Table table = parseDataFile(readTextFile(path), info.fileName());
    // The learners' transforms run in the sandbox process, one record at a time.
    SandboxClient sandbox;
    TransformRunner runner;
    if (!model.fitted.customVersions.empty())
      runner = [&sandbox](const CustomTransform& transform, std::vector<SandboxItem> items) {
        QFuture<TransformRunResult> run = sandbox.run(transform, std::move(items));
        if (!run.isFinished()) {
          QEventLoop loop;
          QFutureWatcher<TransformRunResult> watcher;
          QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
          watcher.setFuture(run);
          loop.exec();
        }
        return run.result();  // rethrows the sandbox's failure
      };
    const FilePrediction prediction = predictTable(network, model.fitted, model.transforms, table, runner);
    writePredictionCsv(table, prediction,
                       [](const std::string& piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); });
    for (const PredictionProblem& p : prediction.problems)
      printLine(stderr, QStringLiteral("ligne %1 : %2").arg(p.row).arg(p.reason));
    return 0;
  } catch (const std::exception& e) {
    printJson(failureJson(e));
    return 2;
  }
}

const CliRegistrar registrar("predict", "MODEL.kvmodel FILE", &runPredict);

}  // namespace
}  // namespace kelvora::cli
