/*
 * Routes a data file's text to the reader its extension calls for, after the checks that need no
 * parsing. parseDataFile settles the format, then the size, then scans the characters, so an
 * unsupported name or an oversized text fails before the scan and before a reader runs. The same
 * scan supplies the count for the encoding warning added to the finished table. The two functions
 * in the readers namespace compare row and column counts with kImportLimits.
 */
#include "interface/data/parse_data_file.h"

#include "interface/data/data_readers.h"
#include "interface/data/import_limits.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/format.h"

namespace kelvora {

namespace readers {

// A count equal to its limit passes. Rows are tested first, so a table too large both ways reports
// its rows.
void checkTable(qsizetype rows, qsizetype columns) {
  if (rows == 0) throw ImportError(QStringLiteral("Aucune ligne de données après l’en-tête."));
  if (rows > kImportLimits.rows)
    throw ImportError(
        QStringLiteral("%1 lignes : la limite est %2.")
            .arg(groupDigits(QString::number(rows)), groupDigits(QString::number(kImportLimits.rows))),
        QStringLiteral("Échantillonnez le fichier avant de l’importer."));
  if (columns > kImportLimits.columns)
    throw ImportError(
        QStringLiteral("%1 colonnes : la limite est %2.").arg(columns).arg(kImportLimits.columns));
}

// Same limits without throwing, but zero rows give true here while checkTable refuses them.
bool withinLimits(qsizetype rows, qsizetype columns) {
  return rows <= kImportLimits.rows && columns <= kImportLimits.columns;
}

}  // namespace readers

namespace {

enum class Reader { csv, json, jsonLines, text };

Reader readerOf(const QString& fileName) {
  const QString lower = fileName.toLower();
  const qsizetype dot = lower.lastIndexOf(u'.');
  // A name without a dot counts as its own extension, so a file called csv is read as CSV. A name
  // ending in a dot gives an empty extension and is refused.
  const QString extension = dot < 0 ? lower : lower.mid(dot + 1);
  if (extension == u"csv" || extension == u"tsv") return Reader::csv;
  if (extension == u"json") return Reader::json;
  if (extension == u"jsonl" || extension == u"ndjson") return Reader::jsonLines;
  if (extension == u"txt") return Reader::text;
  throw ImportError(QStringLiteral("Format de « %1 » non pris en charge.").arg(fileName),
                    QStringLiteral("Formats acceptés : .csv, .tsv, .json, .jsonl, .ndjson, .txt."));
}

// Fails on U+0000 and counts U+FFFD, in one pass over the text (a Latin-1 text holds no
// U+FFFD).
qsizetype countReplacementCharacters(const DataText& text) {
  qsizetype replacements = 0;
  bool nul = false;
  if (text.isCompact()) {
    nul = text.indexOf(0, 0) >= 0;
  } else {
    const char16_t* p = text.utf16Data();
    const char16_t* const end = p + text.size();
    for (; p < end; ++p) {
      nul |= *p == 0;
      replacements += *p == 0xFFFD;
    }
  }
  if (nul)
    throw ImportError(QStringLiteral("Le fichier contient des octets nuls : ce n’est pas un fichier texte."));
  return replacements;
}

}  // namespace

Table parseDataFile(const DataText& text, const QString& fileName) {
  const Reader reader = readerOf(fileName);
  if (text.size() > kImportLimits.bytes)
    throw ImportError(QStringLiteral("Fichier trop volumineux (plus de 50 Mo)."));
  const qsizetype replacements = countReplacementCharacters(text);

  // The mark is skipped by starting at 1, not by cutting the text, so positions still count from
  // its first unit.
  const qsizetype start = !text.isEmpty() && text.at(0) == 0xFEFF ? 1 : 0;
  Table table;
  switch (reader) {
    case Reader::csv:
      table = readers::readCsv(text, start, fileName);
      break;
    case Reader::json:
      table = readers::readJson(text, start, fileName);
      break;
    case Reader::jsonLines:
      table = readers::readJsonLines(text, start, fileName);
      break;
    case Reader::text:
      table = readers::readText(text, start, fileName);
      break;
  }
  // Put first, ahead of the reader's own warnings.
  if (replacements > 0)
    table.warnings.prepend(
        QStringLiteral("%1 caractère(s) illisible(s) (�) : le fichier n’est probablement pas encodé en UTF-8 "
                       "(Windows-1252 ?). Réenregistrez-le en UTF-8 depuis votre tableur ou votre éditeur.")
            .arg(replacements));
  return table;
}

}  // namespace kelvora
