// The CSV reader: the delimiter, the header and the data records (blank records dropped),
// read by the program's own field scanner (csv_parser.h). A large file's records are read in
// two halves at once.
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <span>
#include <system_error>
#include <thread>

#include "interface/data/csv_parser.h"
#include "interface/data/data_readers.h"
#include "interface/data/import_limits.h"
#include "interface/data/parse_data_file.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/text.h"

namespace kelvora {

namespace {

// True when every character is white space that trimming removes.
template <typename Unit>
bool isBlankUnits(const Unit* p, qsizetype n) {
  for (qsizetype i = 0; i < n; ++i)
    if (!isTrimSpace(char16_t(p[i]))) return false;
  return true;
}

template <typename Unit>
char16_t detectDelimiterIn(const Unit* text, qsizetype size) {
  // The first 20 non-blank lines, split at LF (a CR before it belongs to the line break).
  std::vector<std::span<const Unit>> lines;
  qsizetype pos = 0;
  while (pos < size && lines.size() < 20) {
    qsizetype end = pos;
    while (end < size && text[end] != u'\n') ++end;
    qsizetype length = end - pos;
    if (length > 0 && text[end - 1] == u'\r') --length;
    if (!isBlankUnits(text + pos, length)) lines.push_back({text + pos, size_t(length)});
    pos = end + 1;
  }
  const char16_t candidates[] = {u',', u';', u'\t', u'|'};
  char16_t best = u',';
  long long bestScore = -1;
  for (char16_t candidate : candidates) {
    long long first = -1;
    long long matching = 0;
    for (const auto& line : lines) {
      long long count = 0;
      bool inQuotes = false;
      for (const Unit c : line) {
        if (c == u'"')
          inQuotes = !inQuotes;
        else if (!inQuotes && c == candidate)
          ++count;
      }
      if (first < 0) first = count;
      if (count == first) ++matching;
    }
    if (first <= 0) continue;
    const long long score = matching * 1000 + first;
    if (score > bestScore) {
      bestScore = score;
      best = candidate;
    }
  }
  return best;
}

}  // namespace

char16_t detectDelimiter(QStringView text) {
  return detectDelimiterIn(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
}

namespace readers {

namespace {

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

}  // namespace

namespace {

// The first ragged records of a stretch of the file, for the warnings.
struct RaggedRecord {
  qsizetype record;  // 1-based among the stretch's records that are not blank
  qsizetype fields;
};

// The data records of one stretch of the file, stored into the cells of its parser.
template <typename Unit>
class CsvRows {
 public:
  CsvRows(CsvParser<Unit>& parser, TableCells& cells, qsizetype columnCount)
      : parser_(parser), cells_(cells), columnCount_(columnCount) {}

  // The stretch ends with the first record that ends at or after `position`, or as soon as
  // `cancel` is set.
  void stopAt(qsizetype position) { stopAt_ = position; }
  void cancelWhen(const std::atomic<bool>* cancel) { cancel_ = cancel; }

  // Reads records with the parser until the stretch or the text ends.
  void read() {
    parser_.run([this](const FieldRef& f, qsizetype index) { field(f, index); },
                [this](qsizetype fieldCount) { return recordEnd(fieldCount); });
  }

  qsizetype rows() const { return rows_; }
  qsizetype records() const { return records_; }
  qsizetype raggedCount() const { return raggedCount_; }
  const std::vector<RaggedRecord>& ragged() const { return ragged_; }

 private:
  void field(const FieldRef& f, qsizetype index) {
    if (index == 0) {
      first_ = f;  // kept until the record is known not to be blank
      return;
    }
    if (index == 1) startRow();
    if (storing_ && index < columnCount_)
      store(index, f);
    else if (f.inArena)
      cells_.truncateArena(f.start);
  }
  bool recordEnd(qsizetype fieldCount) {
    if (fieldCount == 1) {
      if (trimmedCellText(parser_.view(first_)).size() == 0) {
        if (first_.inArena) cells_.truncateArena(first_.start);
        return goesOn();
      }
      startRow();
    }
    ++records_;
    if (fieldCount != columnCount_ && ++raggedCount_ <= kImportLimits.warnings)
      ragged_.push_back({records_, fieldCount});
    return goesOn();
  }
  bool goesOn() const {
    return parser_.position() < stopAt_ && !(cancel_ && cancel_->load(std::memory_order_relaxed));
  }
  void startRow() {
    ++rows_;
    storing_ = withinLimits(rows_, columnCount_);
    if (storing_) {
      cells_.beginRow();
      store(0, first_);
    } else if (first_.inArena) {
      cells_.truncateArena(first_.start);
    }
  }
  void store(qsizetype column, const FieldRef& f) {
    if (f.inArena)
      cells_.setArenaText(column, f.start, f.length);
    else
      cells_.setSourceText(column, f.start, f.length);
  }

  CsvParser<Unit>& parser_;
  TableCells& cells_;
  const qsizetype columnCount_;
  qsizetype stopAt_ = std::numeric_limits<qsizetype>::max();
  const std::atomic<bool>* cancel_ = nullptr;
  FieldRef first_;
  bool storing_ = false;
  qsizetype rows_ = 0, records_ = 0, raggedCount_ = 0;
  std::vector<RaggedRecord> ragged_;
};

// Where the second half of the data records starts: after the first line feed past the
// middle of [from, size), or -1 when the records are too few characters to be worth a
// second thread. The line feed may lie inside a quoted field: the first half then finds no
// record starting there, and the second half's work is dropped.
template <typename Unit>
qsizetype secondHalfStart(const Unit* data, qsizetype from, qsizetype size, qsizetype splitFrom) {
  if (size - from < std::max<qsizetype>(splitFrom, 2)) return -1;
  for (qsizetype i = from + (size - from) / 2; i < size - 1; ++i)
    if (data[i] == u'\n') return i + 1;
  return -1;
}

template <typename Unit>
Table readCsvUnits(const DataText& text, const Unit* data, qsizetype start, const QString& fileName,
                   qsizetype splitFrom) {
  const char16_t delimiter =
      fileName.toLower().endsWith(u".tsv") ? u'\t' : detectDelimiterIn(data + start, text.size() - start);
  auto cells = std::make_shared<TableCells>(text, 0);
  CsvParser<Unit> parser(data, text.size(), start, delimiter, *cells);

  // The header: the first record that is not blank. Past the column limit its fields are only
  // counted (the read fails, and a line of delimiters must cost no more than its length).
  QStringList header;
  qsizetype columnCount = 0;
  bool haveHeader = false;
  parser.run(
      [&](const FieldRef& f, qsizetype index) {
        if (index < kImportLimits.columns + 1)
          header.append(f.inArena ? parser.view(f).toString() : text.mid(f.start, f.length));
        if (f.inArena) cells->truncateArena(f.start);
      },
      [&](qsizetype fieldCount) {
        if (fieldCount == 1 && isBlank(header[0])) {
          header.clear();
          return true;
        }
        columnCount = fieldCount;
        haveHeader = true;
        return false;
      });
  if (!haveHeader) throw ImportError(QStringLiteral("Le fichier CSV est vide."));
  const bool storable = columnCount <= kImportLimits.columns;
  if (storable)
    for (qsizetype c = 0; c < columnCount; ++c) cells->addColumn();

  // A large file's records are read in two halves at once, the second half on a thread of
  // its own into cells of its own, appended at the end. Both halves read exactly as one
  // reading would, provided the first half ends where the second began.
  const qsizetype split = storable ? secondHalfStart(data, parser.position(), text.size(), splitFrom) : -1;
  TableCells secondCells(text, 0);
  if (split >= 0) {
    for (qsizetype c = 0; c < columnCount; ++c) secondCells.addColumn();
    // An arena never holds more than the characters its fields came from.
    cells->reserveArena(text.size());
    secondCells.reserveArena(text.size() - split);
  }
  CsvParser<Unit> secondParser(data, text.size(), std::max<qsizetype>(split, 0), delimiter, secondCells);
  CsvRows<Unit> second(secondParser, secondCells, columnCount);
  std::atomic<bool> cancel{false};
  second.cancelWhen(&cancel);
  std::exception_ptr secondFailure;
  std::thread helper;
  bool inHalves = split >= 0;
  if (inHalves) {
    try {
      helper = std::thread([&] {
        try {
          second.read();
        } catch (...) {
          secondFailure = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      inHalves = false;  // no thread to be had: one reading does it all
    }
  }
  // The helper is stopped and waited for on every way out, a failure of the first half too.
  const auto stopHelper = qScopeGuard([&] {
    if (helper.joinable()) {
      cancel = true;
      helper.join();
    }
  });

  CsvRows<Unit> first(parser, *cells, columnCount);
  if (inHalves) first.stopAt(split);
  first.read();
  bool halves = false;
  if (inHalves) {
    halves = parser.position() == split;
    if (!halves) cancel = true;
    helper.join();
    if (halves && secondFailure) std::rethrow_exception(secondFailure);
    if (!halves) {
      first.stopAt(std::numeric_limits<qsizetype>::max());
      first.read();
    }
  }

  QStringList warnings;
  auto warnRagged = [&](const RaggedRecord& r, qsizetype recordsBefore) {
    warnings.append(QStringLiteral("Ligne %1 : %2 champ(s) au lieu de %3 ; %4")
                        .arg(1 + recordsBefore + r.record)  // the header is record 1
                        .arg(r.fields)
                        .arg(columnCount)
                        .arg(r.fields < columnCount ? QStringLiteral("champs manquants laissés vides.")
                                                    : QStringLiteral("champs en trop ignorés.")));
  };
  for (const RaggedRecord& r : first.ragged()) warnRagged(r, 0);
  qsizetype ragged = first.raggedCount();
  if (halves) {
    for (const RaggedRecord& r : second.ragged())
      if (warnings.size() < kImportLimits.warnings) warnRagged(r, first.records());
    ragged += second.raggedCount();
  }
  if (ragged > kImportLimits.warnings)
    warnings.append(QStringLiteral("… et %1 autres lignes de longueur incohérente.")
                        .arg(ragged - kImportLimits.warnings));
  bool renamed = false;
  QStringList columns = columnNames(header, &renamed);
  if (renamed)
    warnings.append(QStringLiteral("Noms de colonnes en double ou vides : renommés automatiquement."));
  if (delimiter == u'\t')
    warnings.append(QStringLiteral("Séparateur détecté : tabulation."));
  else if (delimiter != u',')
    warnings.append(QStringLiteral("Séparateur détecté : « %1 ».").arg(QChar(delimiter)));
  checkTable(first.rows() + (halves ? second.rows() : 0), columnCount);
  if (halves) cells->appendRows(std::move(secondCells));
  cells->finish();
  return Table(fileName, QStringLiteral("csv"), std::move(columns), std::move(cells), std::move(warnings));
}

}  // namespace

Table readCsv(const DataText& text, qsizetype start, const QString& fileName) {
  // Below a few MiB a second thread costs more than it saves.
  const qsizetype splitFrom =
      std::thread::hardware_concurrency() >= 2 ? qsizetype(4) << 20 : std::numeric_limits<qsizetype>::max();
  return readCsvSplitFrom(text, start, fileName, splitFrom);
}

Table readCsvSplitFrom(const DataText& text, qsizetype start, const QString& fileName, qsizetype splitFrom) {
  if (text.isCompact()) return readCsvUnits(text, text.compactData(), start, fileName, splitFrom);
  return readCsvUnits(text, text.utf16Data(), start, fileName, splitFrom);
}

}  // namespace readers

}  // namespace kelvora
