/*
 * Shows or opens the data folder and writes exports into it. An export passes the size and type
 * checks before its folder is created, then goes straight to its final name, without the temporary
 * file used for documents. The wished name is split at its last dot: exportExtension filters the
 * ending and slugify makes the rest into a file name.
 */
#include "src/export_commands.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include "src/command_error.h"
#include "src/document_check.h"
#include "src/file_errors.h"
#include "src/file_io.h"
#include "src/slugify.h"

namespace kelvora {

QString dataLocation(const QString& dataFolder) { return QDir::toNativeSeparators(dataFolder); }

void openDataFolder(const QString& dataFolder, const QString& fileManager) {
  // One argument, no command interpreter: the path is never read as a command.
  QProcess process;
  process.setProgram(fileManager);
  process.setArguments({QDir::toNativeSeparators(dataFolder)});
  // The detached program can outlive this one, so it is given none of its standard streams.
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  // Only a failure to start is seen here; how the file manager ends is not.
  if (!process.startDetached()) {
    // Qt names the system call it used ("execv: No such file or directory"); the user needs
    // only the system's reason.
    QString reason = process.errorString();
    reason.remove(QRegularExpression(QStringLiteral("^exec[a-z]*: ")));
    throw CommandError(QStringLiteral("Ouverture du dossier impossible : ") + reason);
  }
}

// "courbe.svg" gives "svg"; "courbe.SVG" gives an empty text, since case is kept and the list is
// lower case. A name ending in a dot is refused too, as nothing follows the dot.
QString exportExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString raw = dot < 0 ? QStringLiteral("txt") : name.mid(dot + 1);
  QString extension;
  for (const QChar qc : raw) {
    const char16_t c = qc.unicode();
    const bool kept = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    // Other characters are dropped, not refused, so "c-sv" becomes "csv". The longest permitted
    // extension has seven letters, so a text cut at ten matches none.
    if (kept && extension.size() < 10) extension += qc;
  }
  // svg and png: the lab's figures (a PNG's bytes are written exactly as received).
  static const QStringList permitted = {"kelvora", "kvmodel", "csv", "json", "txt", "md", "svg", "png"};
  return permitted.contains(extension) ? extension : QString();
}

QString exportFile(const QString& dataFolder, const QString& name, std::string_view content) {
  if (content.size() > maxDocumentBytes) throw CommandError(QStringLiteral("fichier trop volumineux"));
  const QString extension = exportExtension(name);
  if (extension.isEmpty()) throw CommandError(QStringLiteral("type de fichier d'export non autorisé"));

  const QString folder = QDir(dataFolder).filePath(QStringLiteral("exports"));
  if (const auto error = createFolders(folder)) {
    throw CommandError(fileErrorMessage(QStringLiteral("Création du dossier"), folder, error));
  }
  // Same split as in exportExtension: "essai.v2.csv" has the stem "essai.v2", and a name without a
  // dot is all stem.
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString stem = dot < 0 ? name : name.left(dot);
  const QString path = QDir(folder).filePath(slugify(stem) + u'.' + extension);
  if (const auto error = writeWholeFile(path, content)) {
    throw CommandError(fileErrorMessage(QStringLiteral("Écriture"), path, error));
  }
  return QDir::toNativeSeparators(path);
}

}  // namespace kelvora
