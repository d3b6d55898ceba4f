// libFuzzer target for parseDataFile (built on request with clang, never in CI):
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKELVORA_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_parse_data_file
//   build-fuzz/bin/fuzz_parse_data_file -max_total_time=900 corpus/
// The first byte picks the file name's extension, the rest are the file's bytes, decoded as
// an import decodes them. Besides crashes and sanitizer reports, it checks the table's
// invariants, profiles every table, holds the program's own JSON parser to nlohmann's
// (whatever the first accepts, the second must read into the same table), and holds the
// compact Latin-1 form of a text to its UTF-16 form (the same table, or the same failure),
// and a CSV text read in two halves at once to one reading.
#include <limits>

#include "interface/data/column_profile.h"
#include "interface/data/data_readers.h"
#include "interface/data/parse_data_file.h"
#include "interface/data/utf8_decoder.h"
#include "interface/shell/core/errors.h"
#include "tests/data/fuzz_table_text.h"
#include "tests/fuzz/fuzz_check.h"

using namespace kelvora;

namespace {

// The same text through nlohmann alone: a table the fast path built must be rebuilt equal.
void compareWithNlohmann(const QString& text, const QString& name, const Table& fast) {
  const qsizetype start = !text.isEmpty() && text.at(0) == QChar(0xFEFF) ? 1 : 0;
  try {
    const Table slow = fast.format == u"json" ? readers::readJsonWithNlohmann(text, start, name)
                                              : readers::readJsonLinesWithNlohmann(text, start, name);
    QString slowDump = dump(slow), fastDump = dump(fast);
    // The unreadable-characters warning is added by parseDataFile, not by the readers.
    if (!fast.warnings.isEmpty() && fast.warnings.front().contains(u"illisible")) {
      Table withoutWarning = fast;
      withoutWarning.warnings.removeFirst();
      fastDump = dump(withoutWarning);
    }
    check(slowDump == fastDump, "both JSON parsers read the same table");
  } catch (const ImportError&) {
    check(false, "nlohmann refuses what the program's own parser accepted");
  }
}

// The table of a text, or its failure, as one text.
QString outcome(const DataText& text, const QString& name) {
  try {
    return dump(parseDataFile(text, name));
  } catch (const ImportError& e) {
    return QStringLiteral("failure: ") + errorText(e);
  }
}

// A CSV text read in two halves at once (the middle put wherever a line feed allows), or
// its failure, as one text.
QString csvOutcome(const QString& text, const QString& name, qsizetype splitFrom) {
  const qsizetype start = !text.isEmpty() && text.at(0) == QChar(0xFEFF) ? 1 : 0;
  try {
    return dump(readers::readCsvSplitFrom(text, start, name, splitFrom));
  } catch (const ImportError& e) {
    return QStringLiteral("failure: ") + errorText(e);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const names[] = {"f.csv", "f.tsv", "f.json", "f.jsonl", "f.txt"};
  const QString name = QString::fromLatin1(names[data[0] % 5]);
  const QString text =
      decodeUtf8(QByteArrayView(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1)));
  const DataText compact = DataText::compacted(text);
  if (compact.isCompact()) check(outcome(compact, name) == outcome(text, name), "both text forms read alike");
  if (name.endsWith(u"sv"))
    check(csvOutcome(text, name, 0) == csvOutcome(text, name, std::numeric_limits<qsizetype>::max()),
          "a CSV text read in two halves reads as in one");
  try {
    const Table t = parseDataFile(text, name);
    check(t.rowCount() >= 1 && t.rowCount() <= 200000, "row count within limits");
    check(t.columnCount() <= 500, "column count within limits");
    check(t.cells().columnCount() == t.columnCount(), "one cell column per column");
    for (qsizetype r = 0; r < t.rowCount(); ++r)
      for (qsizetype c = 0; c < t.columnCount(); ++c) {
        const CellView cell = t.cell(r, c);
        (void)readNumber(cell);
        (void)cellText(cell);
      }
    const auto profiles = profileTable(t);
    check(qsizetype(profiles.size()) == t.columnCount(), "one profile per column");
    for (const ColumnProfile& p : profiles)
      check(p.missing >= 0 && p.missing <= p.count, "missing within count");
    if (t.format == u"json" || t.format == u"jsonl") compareWithNlohmann(text, name, t);
  } catch (const ImportError&) {
  }
  return 0;
}
