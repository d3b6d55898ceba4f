/*
 * Keeps documents as files named by their id, and lists, writes, reads and deletes them. Saving,
 * loading and deleting get the file's path from documentPath, which refuses a malformed id before
 * a document file is touched. docSave and docLoad put the text through the same check, one before
 * writing and the other after reading, and report failures by throwing. The two folder walks,
 * docList and removeStaleTemporaries, pass over what does not fit instead. Nothing is remembered
 * between calls, so the caller must keep saves from overlapping.
 */
#include "src/document_commands.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "src/command_error.h"
#include "src/document_check.h"
#include "src/file_errors.h"
#include "src/file_io.h"
#include "src/slugify.h"
#include "src/utf8.h"

namespace kelvora {

namespace fs = std::filesystem;

namespace {

// A missing value becomes an explicit JSON null, so a list entry has the same members whatever the
// document holds.
Json optionalText(const std::optional<QString>& text) {
  return text ? Json(text->toStdString()) : Json(nullptr);
}

// Last write time in whole milliseconds since 1970 (rounded down); 0 before 1970.
qint64 modifiedMsOf(fs::file_time_type time) {
  // The file clock's epoch depends on the platform; only after this conversion do the milliseconds
  // count from 1970.
  const auto sys = std::chrono::file_clock::to_sys(time);
  const qint64 ms = std::chrono::floor<std::chrono::milliseconds>(sys.time_since_epoch()).count();
  return std::max<qint64>(ms, 0);
}

QString fileNameOf(const fs::path& path) {
#ifdef _WIN32
  return QString::fromStdWString(path.filename().wstring());
#else
  return QFile::decodeName(QByteArray::fromStdString(path.filename().native()));
#endif
}

// Something stands at the path (a dangling link included); a failure to look counts as nothing.
bool somethingAt(const QString& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(fsPath(path), error));
}

}  // namespace

// Dots and path separators are refused, so an id stays a single name inside its folder, and the
// last dot of a file name is where the extension starts.
bool isValidDocumentId(const QString& id) {
  if (id.isEmpty() || id.size() > 80) return false;
  return std::all_of(id.begin(), id.end(), [](QChar qc) {
    const char16_t c = qc.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
           c == u'_';
  });
}

QString documentFolder(const QString& dataFolder, DocumentKind kind) {
  return QDir(dataFolder).filePath(kindFolder(kind));
}

QString documentPath(const QString& dataFolder, DocumentKind kind, const QString& id) {
  if (!isValidDocumentId(id)) throw CommandError(QStringLiteral("identifiant de document invalide"));
  return QDir(documentFolder(dataFolder, kind)).filePath(id + u'.' + kindExtension(kind));
}

Json docList(const QString& dataFolder, DocumentKind kind) {
  struct Listed {
    Json entry;
    qint64 modifiedMs;
  };
  std::vector<Listed> listed;
  const QString folder = documentFolder(dataFolder, kind);
  const QString extension = kindExtension(kind);

  std::error_code error;
  fs::directory_iterator it(fsPath(folder), error);
  // A missing folder sets `error` at once and the loop never runs; an error while advancing ends
  // the walk and keeps the entries gathered so far.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const fs::directory_entry& item = *it;
    const QString fileName = fileNameOf(item.path());
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // The comparison is case-sensitive and uses the last dot: "bilan.v2.kelvora" has the right
    // extension, but its id "bilan.v2" contains a dot and is refused just below.
    if (dot < 0 || fileName.mid(dot + 1) != extension) continue;
    const QString id = fileName.left(dot);
    if (!isValidDocumentId(id)) continue;

    std::error_code itemError;
    const auto bytes = item.file_size(itemError);
    if (itemError) continue;
    const auto written = item.last_write_time(itemError);
    if (itemError) continue;

    std::string text;
    const QString path = QDir(folder).filePath(fileName);
    // readWholeFile returns an error, so a true result means the text could not be read.
    if (readWholeFile(path, text) || !isValidUtf8(text)) continue;
    DocumentHeader header;
    try {
      header = checkDocumentHeader(kind, text);
    } catch (const CommandError&) {
      continue;
    }
    text = {};

    const qint64 modifiedMs = modifiedMsOf(written);
    Json entry = Json::object();
    entry["id"] = id.toStdString();
    entry["name"] = header.name.value_or(QStringLiteral("sans nom")).toStdString();
    entry["bytes"] = std::uint64_t(bytes);
    entry["savedAt"] = optionalText(header.savedAt);
    entry["modifiedMs"] = modifiedMs;
    entry["task"] = optionalText(header.task);
    entry["guide"] = optionalText(header.guide);
    // An empty `runs` list gives 0, while an absent or null one gives null.
    entry["runs"] = header.runs ? Json(*header.runs) : Json(nullptr);
    listed.push_back({std::move(entry), modifiedMs});
  }

  // Times 500, 900, 500 come out as the second, first, then third file.
  std::stable_sort(listed.begin(), listed.end(),
                   [](const Listed& a, const Listed& b) { return a.modifiedMs > b.modifiedMs; });
  Json result = Json::array();
  for (Listed& l : listed) result.push_back(std::move(l.entry));
  return result;
}

QString docSave(const QString& dataFolder, DocumentKind kind, const std::optional<QString>& id,
                std::string_view json) {
  // Checked before anything is created, so a refused text leaves the disk as it was. The name
  // returned here serves only to build a new id.
  const QString name = checkDocument(kind, json);

  const QString folder = documentFolder(dataFolder, kind);
  if (const auto error = createFolders(folder)) {
    throw CommandError(fileErrorMessage(QStringLiteral("Création du dossier"), folder, error));
  }

  QString chosen;
  if (id) {
    // A given id is kept even if the document's name has changed; its form is checked by
    // documentPath below.
    chosen = *id;
  } else {
    const QString stem = slugify(name);
    const QString suffix = u'.' + kindExtension(kind);
    chosen = stem;
    // With "mesure" and "mesure-2" already taken, the stem "mesure" ends as "mesure-3". The free
    // name is not reserved before the final rename, which is why two saves must not run this at
    // the same time.
    for (int n = 2; somethingAt(QDir(folder).filePath(chosen + suffix)); ++n) {
      chosen = stem + u'-' + QString::number(n);
    }
  }

  // Must come before the temporary file is written: this call validates the id, and the next line
  // joins it to the folder unchecked.
  const QString path = documentPath(dataFolder, kind, chosen);
  // It sits in the document's own folder, so the rename stays within one folder. docList ignores
  // the ".tmp" ending, and removeStaleTemporaries looks for exactly this form.
  const QString temporary = QDir(folder).filePath(chosen + QStringLiteral(".tmp"));
  bool created = false;
  if (const auto error = writeWholeFile(temporary, json, &created)) {
    // A partial temporary file is of no use to anyone; do not leave it taking space.
    if (created) removeFile(temporary);
    throw CommandError(fileErrorMessage(QStringLiteral("Écriture"), temporary, error));
  }
  if (const auto error = replaceFile(temporary, path)) {
    // The result is ignored so that the user sees why the replacement failed.
    removeFile(temporary);
    throw CommandError(fileErrorMessage(QStringLiteral("Enregistrement"), path, error));
  }
  return chosen;
}

std::string docLoad(const QString& dataFolder, DocumentKind kind, const QString& id) {
  const QString path = documentPath(dataFolder, kind, id);
  std::string text;
  if (const auto error = readWholeFile(path, text)) {
    throw CommandError(fileErrorMessage(QStringLiteral("Lecture"), path, error));
  }
  if (!isValidUtf8(text)) {
    throw CommandError(fileErrorMessage(QStringLiteral("Lecture"), path, TextFileError::NotUtf8));
  }
  // Called for its exceptions alone; the bytes read are returned as they are, not rebuilt from the
  // parsed JSON.
  checkDocument(kind, text);
  return text;
}

void docDelete(const QString& dataFolder, DocumentKind kind, const QString& id) {
  const QString path = documentPath(dataFolder, kind, id);
  if (const auto error = removeFile(path)) {
    throw CommandError(fileErrorMessage(QStringLiteral("Suppression"), path, error));
  }
}

int removeStaleTemporaries(const QString& dataFolder, fs::file_time_type now) {
  int removed = 0;
  for (const DocumentKind kind : {DocumentKind::Project, DocumentKind::Model}) {
    std::error_code error;
    fs::directory_iterator it(fsPath(documentFolder(dataFolder, kind)), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
      const fs::directory_entry& item = *it;
      const QString fileName = fileNameOf(item.path());
      // Four characters are the length of ".tmp": "essai-2.tmp" is tested as "essai-2", and a bare
      // ".tmp" leaves an empty id and is skipped.
      if (!fileName.endsWith(QStringLiteral(".tmp")) || !isValidDocumentId(fileName.chopped(4))) continue;
      std::error_code itemError;
      if (!item.is_regular_file(itemError) || itemError) continue;
      const auto written = item.last_write_time(itemError);
      // A file 59 minutes old stays and one of exactly 60 goes; a time later than `now` gives a
      // negative age, so that file stays too.
      if (itemError || now - written < std::chrono::hours(1)) continue;
      // fs::remove returns false when the file has already gone, so it is not counted.
      if (fs::remove(item.path(), itemError) && !itemError) ++removed;
    }
  }
  return removed;
}

}  // namespace kelvora
