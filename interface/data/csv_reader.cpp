// The CSV reader's rules, written plainly: the delimiter, one pass over the characters with a
// current field, a current record and an in-quotes flag, the header, the rows and the
// warnings. readCsvReference is the definition; readCsv (csv_reader_fast.cpp) reads the same
// table with a scanner that hands out slices of the text and reads a large file in two
// halves, and the tests hold the two to the same table or the same failure.
#include <QHash>
#include <QSet>

#include "interface/data/csv_rules.h"
#include "interface/data/data_readers.h"
#include "interface/data/import_limits.h"
#include "interface/data/parse_data_file.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/text.h"

namespace kelvora {

char16_t detectDelimiter(QStringView text) {
  return readers::detectDelimiterIn(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
}

namespace readers {

// Header fields to unique column names. Empty fields are named colonne_{n}; a repeated name
// gets _2, _3... in order of appearance. When such a suffixed name is already a name of the
// header (a, a, a_2), the next free number is taken instead (a, a_3, a_2): names that appear
// in the header are kept by their first occurrence, and every name is unique.
QStringList columnNames(const QStringList& fields, bool* renamed) {
  QStringList bases;
  QSet<QString> trimmedFields;
  for (qsizetype i = 0; i < fields.size(); ++i) {
    const QString t = trimmed(fields[i]);
    trimmedFields.insert(t);
    bases.append(t.isEmpty() ? QStringLiteral("colonne_%1").arg(i + 1) : t);
  }
  *renamed = trimmedFields.size() != fields.size();
  QSet<QString> used(bases.begin(), bases.end());
  QHash<QString, qsizetype> seen;  // base name -> last suffix number given
  QStringList names;
  names.reserve(bases.size());
  for (const QString& base : bases) {
    auto it = seen.find(base);
    if (it == seen.end()) {
      seen.insert(base, 1);
      names.append(base);
      continue;
    }
    qsizetype k = ++it.value();
    QString name = base + u'_' + QString::number(k);
    while (used.contains(name)) {
      *renamed = true;
      name = base + u'_' + QString::number(++k);
    }
    it.value() = k;
    used.insert(name);
    names.append(name);
  }
  return names;
}

QString raggedWarning(qsizetype line, qsizetype fields, qsizetype columnCount) {
  return QStringLiteral("Ligne %1 : %2 champ(s) au lieu de %3 ; %4")
      .arg(line)
      .arg(fields)
      .arg(columnCount)
      .arg(fields < columnCount ? QStringLiteral("champs manquants laissés vides.")
                                : QStringLiteral("champs en trop ignorés."));
}

void appendCsvWarnings(QStringList& warnings, qsizetype raggedCount, bool renamed, char16_t delimiter) {
  if (raggedCount > kImportLimits.warnings)
    warnings.append(QStringLiteral("… et %1 autres lignes de longueur incohérente.")
                        .arg(raggedCount - kImportLimits.warnings));
  if (renamed)
    warnings.append(QStringLiteral("Noms de colonnes en double ou vides : renommés automatiquement."));
  if (delimiter == u'\t')
    warnings.append(QStringLiteral("Séparateur détecté : tabulation."));
  else if (delimiter != u',')
    warnings.append(QStringLiteral("Séparateur détecté : « %1 ».").arg(QChar(delimiter)));
}

namespace {

// The records of a text, blank ones dropped, in one pass over its characters.
std::vector<QStringList> csvRecords(QStringView text, char16_t delimiter) {
  std::vector<QStringList> records;
  QStringList record;
  QString field;
  bool inQuotes = false;
  bool recordOpen = false;  // something of the current record has been read
  auto endField = [&] {
    record.append(field);
    field.clear();
  };
  auto endRecord = [&] {
    endField();
    if (!(record.size() == 1 && isBlank(record[0]))) records.push_back(record);
    record.clear();
    recordOpen = false;
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    recordOpen = true;
    if (inQuotes) {
      if (c != u'"')
        field += c;
      else if (i + 1 < text.size() && text[i + 1] == u'"')
        field += text[++i];
      else
        inQuotes = false;
    } else if (c == u'"' && field.isEmpty()) {
      inQuotes = true;
    } else if (c == delimiter) {
      endField();
    } else if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      endRecord();
    } else {
      field += c;
    }
  }
  if (inQuotes)
    throw ImportError(QStringLiteral("Guillemet ouvrant sans guillemet fermant dans le fichier."),
                      QStringLiteral("Vérifiez les champs entre guillemets."));
  if (recordOpen) endRecord();
  return records;
}

}  // namespace

Table readCsvReference(const DataText& text, qsizetype start, const QString& fileName) {
  const QString whole = text.mid(start, text.size() - start);
  const char16_t delimiter = fileName.toLower().endsWith(u".tsv") ? u'\t' : detectDelimiter(whole);
  const std::vector<QStringList> records = csvRecords(whole, delimiter);
  if (records.empty()) throw ImportError(QStringLiteral("Le fichier CSV est vide."));
  const QStringList& header = records.front();
  const qsizetype columnCount = header.size();
  const qsizetype rowCount = qsizetype(records.size()) - 1;

  QStringList warnings;
  qsizetype ragged = 0;
  for (qsizetype r = 1; r <= rowCount; ++r) {
    const qsizetype fields = records[size_t(r)].size();
    if (fields != columnCount && ++ragged <= kImportLimits.warnings)
      warnings.append(raggedWarning(r + 1, fields, columnCount));
  }
  bool renamed = false;
  QStringList columns = columnNames(header, &renamed);
  appendCsvWarnings(warnings, ragged, renamed, delimiter);
  checkTable(rowCount, columnCount);

  std::vector<std::vector<CellValue>> rows;
  for (qsizetype r = 1; r <= rowCount; ++r) {
    const QStringList& fields = records[size_t(r)];
    std::vector<CellValue> row(static_cast<size_t>(columnCount));  // missing fields stay missing cells
    for (qsizetype c = 0; c < columnCount && c < fields.size(); ++c)
      row[size_t(c)] = CellValue::ofText(fields[c]);
    rows.push_back(std::move(row));
  }
  return Table::fromRows(fileName, QStringLiteral("csv"), std::move(columns), rows, std::move(warnings));
}

}  // namespace readers

}  // namespace kelvora
