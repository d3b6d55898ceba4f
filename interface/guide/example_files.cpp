/*
 * Turns a file name of the example folder into its content, looking first among the embedded
 * resources, then in the folder the user prepared. The lookups go through resourcePath, whose
 * empty result means a refused name and stops them before a file is touched.
 * setPreparedExampleFolder must run before the second place can answer.
 */
#include "interface/guide/example_files.h"

#include <QFile>

#include "interface/data/utf8_decoder.h"

namespace kelvora {

namespace {

// The embedded folder's root; the resources hold "exemples/..." under it.
QString resourcePath(const QString& file) {
  // Only a whole ".." segment is refused: "a/../b.csv" gives an empty path, "a..b.csv" passes.
  if (file.isEmpty() || file.startsWith(u'/') || file.split(u'/').contains(QStringLiteral(".."))) return {};
  return QStringLiteral(":/exemples/") + file;
}

QString& preparedFolder() {
  static QString folder;
  return folder;
}

}  // namespace

void setPreparedExampleFolder(const QString& folder) { preparedFolder() = folder; }

const QString& preparedExampleFolder() { return preparedFolder(); }

QString preparedExamplePath(const QString& file) {
  // resourcePath only checks the name here, so both places refuse the same ones.
  if (preparedFolder().isEmpty() || resourcePath(file).isEmpty()) return {};
  return preparedFolder() + u'/' + file;
}

bool exampleFileAvailable(const QString& file) {
  if (exampleFileShipped(file)) return true;
  const QString prepared = preparedExamplePath(file);
  return !prepared.isEmpty() && QFile::exists(prepared);
}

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
  QString path = resourcePath(file);
  if (path.isEmpty()) return {404, {}};
  // The embedded copy wins over a prepared one.
  if (!QFile::exists(path)) path = preparedExamplePath(file);
  if (path.isEmpty() || !QFile::exists(path)) return {404, {}};
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) return {500, {}};
  return {200, decodeUtf8(in.readAll())};
}

}  // namespace kelvora
