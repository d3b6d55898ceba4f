#include "cli/cli_project.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "engine/engine_error.h"
#include "interface/documents/document_json.h"
#include "interface/encoding/encoding_builder.h"
#include "interface/encoding/sandbox_client.h"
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
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(build);
    loop.exec();
  }
  return build.takeResult();
}

void printJson(const Json& value) {
  const std::string out = writeJson(value);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
}

namespace {

// A message is a sentence or two; a failure may quote a text of any length.
constexpr qsizetype kLongestMessage = 2000;

QString bounded(QString text) {
  if (text.size() > kLongestMessage) {
    text.truncate(kLongestMessage);
    if (text.back().isHighSurrogate()) text.chop(1);
    text += QStringLiteral("…");
  }
  return text;
}

}  // namespace

QString failureText(const std::exception& e, const QString& doing) {
  if (const auto* own = dynamic_cast<const KelvoraError*>(&e)) return bounded(own->message());
  // The engine's refusals carry their French message as UTF-8.
  if (dynamic_cast<const EngineError*>(&e)) return bounded(QString::fromUtf8(e.what()));
  // A size beyond what the library can hold is the same shortage of memory.
  if (dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e))
    return QStringLiteral("Mémoire insuffisante pour %1.").arg(doing);
  const bool elided = !doing.isEmpty() && QStringLiteral("aeéèêiîoôuy").contains(doing.front());
  return bounded((elided ? QStringLiteral("Impossible d’%1 : erreur interne (%2).")
                         : QStringLiteral("Impossible de %1 : erreur interne (%2)."))
                     .arg(doing, QString::fromUtf8(e.what())));
}

Json failureJson(const std::exception& e, const QString& doing) {
  const auto* importError = dynamic_cast<const ImportError*>(&e);
  Json hint = nullptr;
  if (importError && importError->hint()) hint = bounded(*importError->hint()).toStdString();
  return Json{{"error", failureText(e, doing).toStdString()}, {"hint", hint}};
}

}  // namespace kelvora::cli
