// The fast CSV reader: the records of readCsvReference (csv_reader.cpp), read by the
// program's own field scanner (csv_parser.h), which hands out slices of the text and copies
// only fields whose quotes it undid. A large file's records are read in two halves at once.
#include <QScopeGuard>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <span>

#include "base/parallel.h"
#include "interface/data/csv_parser.h"
#include "interface/data/csv_rules.h"
#include "interface/data/data_readers.h"
#include "interface/data/import_limits.h"
#include "interface/data/parse_data_file.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/text.h"

namespace kelvora::readers {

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

// The header: the first record that is not blank. Past the column limit its fields are only
// counted (the read fails, and a line of delimiters must cost no more than its length).
struct Header {
  QStringList fields;  // at most one past the column limit
  qsizetype columnCount = 0;
};

template <typename Unit>
Header readHeader(CsvParser<Unit>& parser, const DataText& text, TableCells& cells) {
  Header header;
  bool found = false;
  parser.run(
      [&](const FieldRef& f, qsizetype index) {
        if (index < kImportLimits.columns + 1)
          header.fields.append(f.inArena ? parser.view(f).toString() : text.mid(f.start, f.length));
        if (f.inArena) cells.truncateArena(f.start);
      },
      [&](qsizetype fieldCount) {
        if (fieldCount == 1 && isBlank(header.fields[0])) {
          header.fields.clear();
          return true;
        }
        header.columnCount = fieldCount;
        found = true;
        return false;
      });
  if (!found) throw ImportError(QStringLiteral("Le fichier CSV est vide."));
  return header;
}

// The data records after the header, from the parser's position: in two halves at once when
// `split` >= 0, the second half on another thread into cells of its own, appended at the
// end. Both halves read exactly as one reading would, provided the first half ends where the
// second began; otherwise the second half's work is dropped and the first reads on.
template <typename Unit>
bool readInHalves(CsvParser<Unit>& parser, CsvRows<Unit>& first, CsvRows<Unit>& second, qsizetype split) {
  std::atomic<bool> cancel{false};
  second.cancelWhen(&cancel);
  std::exception_ptr secondFailure;  // thrown only when the second half counts
  bool halves = false;
  parallel::forEach(2, 2, [&](int half) {
    if (half == 1) {
      try {
        second.read();
      } catch (...) {
        secondFailure = std::current_exception();
      }
      return;
    }
    // The second half is stopped on every way out, a failure of the first half too.
    const auto stopSecond = qScopeGuard([&] {
      if (!halves) cancel = true;
    });
    first.stopAt(split);
    first.read();
    halves = parser.position() == split;
  });
  if (halves && secondFailure) std::rethrow_exception(secondFailure);
  if (!halves) {
    first.stopAt(std::numeric_limits<qsizetype>::max());
    first.read();
  }
  return halves;
}

template <typename Unit>
QStringList csvWarnings(const CsvRows<Unit>& first, const CsvRows<Unit>* second, qsizetype columnCount) {
  QStringList warnings;
  for (const RaggedRecord& r : first.ragged())
    warnings.append(raggedWarning(1 + r.record, r.fields, columnCount));  // the header is record 1
  if (second)
    for (const RaggedRecord& r : second->ragged())
      if (warnings.size() < kImportLimits.warnings)
        warnings.append(raggedWarning(1 + first.records() + r.record, r.fields, columnCount));
  return warnings;
}

template <typename Unit>
Table readCsvUnits(const DataText& text, const Unit* data, qsizetype start, const QString& fileName,
                   qsizetype splitFrom) {
  const char16_t delimiter =
      fileName.toLower().endsWith(u".tsv") ? u'\t' : detectDelimiterIn(data + start, text.size() - start);
  auto cells = std::make_shared<TableCells>(text, 0);
  CsvParser<Unit> parser(data, text.size(), start, delimiter, *cells);
  const Header header = readHeader(parser, text, *cells);
  const qsizetype columnCount = header.columnCount;
  const bool storable = columnCount <= kImportLimits.columns;
  if (storable)
    for (qsizetype c = 0; c < columnCount; ++c) cells->addColumn();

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
  CsvRows<Unit> first(parser, *cells, columnCount);
  bool halves = false;
  if (split >= 0)
    halves = readInHalves(parser, first, second, split);
  else
    first.read();

  QStringList warnings = csvWarnings(first, halves ? &second : nullptr, columnCount);
  bool renamed = false;
  QStringList columns = columnNames(header.fields, &renamed);
  appendCsvWarnings(warnings, first.raggedCount() + (halves ? second.raggedCount() : 0), renamed, delimiter);
  checkTable(first.rows() + (halves ? second.rows() : 0), columnCount);
  if (halves) cells->appendRows(std::move(secondCells));
  cells->finish();
  return Table(fileName, QStringLiteral("csv"), std::move(columns), std::move(cells), std::move(warnings));
}

}  // namespace

Table readCsv(const DataText& text, qsizetype start, const QString& fileName) {
  // Below a few MiB a second thread costs more than it saves.
  const qsizetype splitFrom =
      parallel::hardwareThreads() >= 2 ? qsizetype(4) << 20 : std::numeric_limits<qsizetype>::max();
  return readCsvSplitFrom(text, start, fileName, splitFrom);
}

Table readCsvSplitFrom(const DataText& text, qsizetype start, const QString& fileName, qsizetype splitFrom) {
  if (text.isCompact()) return readCsvUnits(text, text.compactData(), start, fileName, splitFrom);
  return readCsvUnits(text, text.utf16Data(), start, fileName, splitFrom);
}

}  // namespace kelvora::readers
