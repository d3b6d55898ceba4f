/*
 * Turns a path inside the example folder into an embedded resource path, then answers with raw
 * bytes, a presence check, or decoded text with a status. The readers share resourcePath, whose
 * empty result means a refused path, so each tests for it before opening anything.
 */
#include "interface/guide/example_files.h"

#include <QFile>

#include "interface/data/utf8_decoder.h"

namespace kelvora {

namespace {

// The embedded folder's root; the resources hold "exemples/..." under it.
QString resourcePath(const QString& file) {
  // The ".." test works on whole segments: "reels/../x.csv" is refused, while "a..b.csv" passes.
  if (file.isEmpty() || file.startsWith(u'/') || file.split(u'/').contains(QStringLiteral(".."))) return {};
  return QStringLiteral(":/exemples/") + file;
}

}  // namespace

QByteArray exampleFileBytes(const QString& file) {
  const QString path = resourcePath(file);
  if (path.isEmpty()) return {};
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) return {};
  return in.readAll();
}

bool exampleFileShipped(const QString& file) {
  const QString path = resourcePath(file);
  return !path.isEmpty() && QFile::exists(path);
}

ExampleFileRead readExampleFile(const QString& file) {
  const QString path = resourcePath(file);
  if (path.isEmpty() || !QFile::exists(path)) return {404, {}};
  QFile in(path);
  // The file was found just above, so a failed open is reported as 500 rather than 404.
  if (!in.open(QIODevice::ReadOnly)) return {500, {}};
  return {200, decodeUtf8(in.readAll())};
}

}  // namespace kelvora
