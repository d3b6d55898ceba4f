/*
 * Loads a project, encodes its table and prints JSON for the subcommands. readProjectFile bounds
 * the file's size before parsing it, and the document's parts then feed encodeProject, which turns
 * an asynchronous build into a blocking call. printJson writes a result or the object that
 * failureJson builds from an exception.
 */
#include "cli/cli_project.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <cstdio>

#include "interface/encoding/encoding_builder.h"
#include "interface/encoding/sandbox_client.h"
#include "interface/documents/document_json.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/user_file.h"

namespace kelvora::cli {

ProjectDocument readProjectFile(const QString& path) {
  const QByteArray bytes = readUserFile(path, kMaxDocumentBytes, QString::fromUtf16(kDocumentTooLarge));
  return readProjectDocument(std::string_view(bytes.constData(), size_t(bytes.size())));
}

EncodeResult encodeProject(const Table& table, const EncodingSpec& encoding, const SplitSettings& split,
                           const std::vector<CustomTransform>& transforms, SandboxClient& sandbox) {
  QFuture<EncodeResult> build = buildEncoding(table, encoding, split, transforms, &sandbox);
  if (!build.isFinished()) {
    QEventLoop loop;
    QFutureWatcher<EncodeResult> watcher;
    // Connected before setFuture, so that a build ending in the meantime still delivers its
    // finished signal; otherwise loop.exec could wait for ever.
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(build);
    loop.exec();
  }
  // Moves the result out, which spends the future, and rethrows an exception the build stored.
  return build.takeResult();
}

void printJson(const Json& value) {
  const std::string out = writeJson(value);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
}

Json failureJson(const std::exception& e) {
  const auto* importError = dynamic_cast<const ImportError*>(&e);
  const auto* own = dynamic_cast<const KelvoraError*>(&e);
  Json hint = nullptr;
  if (importError && importError->hint()) hint = importError->hint()->toStdString();
  return Json{{"error", (own ? own->message() : QString::fromUtf8(e.what())).toStdString()}, {"hint", hint}};
}

}  // namespace kelvora::cli
