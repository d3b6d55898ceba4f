// A large CSV file's records are read in two halves at once: the table, its warnings and its
// failures must be exactly those of one reading from start to end, wherever the middle falls.
#include <gtest/gtest.h>

#include <limits>

#include "interface/data/data_readers.h"
#include "interface/shell/core/errors.h"
#include "qt_printers.h"

using namespace kelvora;

namespace {

// Columns, warnings and every cell's kind and text, or the failure.
QString outcome(const DataText& text, qsizetype splitFrom) {
  // An ImportError is turned into text too, so a reading that fails in halves has to fail in one
  // go with the same message to compare equal. Any other exception passes through and fails the
  // test.
  try {
    // The 0 is where reading starts in the text: none of the texts below opens with a byte order
    // mark to step over. With splitFrom at 0 the text is read in halves, with the largest
    // qsizetype in one go.
    const Table t = readers::readCsvSplitFrom(text, 0, QStringLiteral("f.csv"), splitFrom);
    QString out = t.columns.join(u'|') + u'\n' + t.warnings.join(u'|') + u'\n';
    for (qsizetype r = 0; r < t.rowCount(); ++r) {
      for (qsizetype c = 0; c < t.columnCount(); ++c) {
        const CellView cell = t.cell(r, c);
        // The kind goes in as a number, so two cells with the same characters but different kinds
        // do not pass for equal.
        out += QString::number(int(cell.kind)) + u':' + cellString(cell) + u'|';
      }
      out += u'\n';
    }
    return out;
  } catch (const ImportError& e) {
    return QStringLiteral("failure: ") + errorText(e);
  }
}

// `rows` records made by `row(i)` under a header, with `lineBreak` between records.
QString records(const QString& header, int rows, const std::function<QString(int)>& row,
                const QString& lineBreak = QStringLiteral("\n")) {
  QString out = header + lineBreak;
  // The last record gets a line break too, so the text ends with one.
  for (int i = 0; i < rows; ++i) out += row(i) + lineBreak;
  return out;
}

}  // namespace

// Both readings come from the same reader, so this shows that they agree, not that they are right;
// parse_data_file_test.cpp states the expected tables. Two cases hold an unclosed quote and one
// goes a row past the limit of 200000: there the failure texts must match.
TEST(CsvHalves, ReadAsOneReadingWouldWhereverTheMiddleFalls) {
  // Record 8 is "8;mot 1;8,5", since 8 % 7 is 1 and 8 % 13 is 8.
  const auto plain = [](int i) { return QStringLiteral("%1;mot %2;%3,5").arg(i).arg(i % 7).arg(i % 13); };
  const struct {
    const char* what;
    QString text;
  } cases[] = {
      {"rows", records("id;mot;x", 10000, plain)},
      {"rows, CR LF", records("id;mot;x", 9000, plain, "\r\n")},
      {"rows, CR only (no line feed to split at)", records("id;mot;x", 500, plain, "\r")},
      {"a first half of exactly one block of rows",
       records("id;x", 8190, [](int i) { return QStringLiteral("%1;%2").arg(i % 10).arg(i % 10); })},
      {"a quoted field over the middle, with line breaks",
       "a;b\n1;x\n2;\"" + QString("ligne\n").repeated(3000) + "\"\n3;y\n4;z\n"},
      {"escaped quotes and typographic characters in both halves",
       records("n;texte", 8000,
               [](int i) { return QStringLiteral("%1;\"l’avis \"\"%2\"\" du client\"").arg(i).arg(i % 5); })},
      {"long texts in the second half only",
       records("n;texte", 9000,
               [](int i) {
                 return QStringLiteral("%1;%2").arg(i).arg(
                     i < 5000 ? QStringLiteral("court")
                              : QStringLiteral("un texte de plus de trente-deux unités"));
               })},
      {"a few ragged rows in each half", records("a;b;c", 6000,
                                                 [](int i) {
                                                   // Records 7, 1507, 3007 and 4507 are a field short,
                                                   // records 3, 1703, 3403 and 5103 a field long: four
                                                   // ragged records on each side of record 3000, too
                                                   // few to reach the cap of fifty warnings.
                                                   return i % 1500 == 7   ? QStringLiteral("1;2")
                                                          : i % 1700 == 3 ? QStringLiteral("1;2;3;4")
                                                                          : QStringLiteral("1;2;3");
                                                 })},
      {"more ragged rows than warnings, in both halves",
       records("a;b;c", 6000,
               [](int i) { return i % 97 == 0 ? QStringLiteral("1;2") : QStringLiteral("1;2;3"); })},
      {"blank lines around the middle", records("a;b", 4000,
                                                [](int i) {
                                                  // Records 1901 to 2099 are three spaces each: 199
                                                  // blank lines in a row, which give no table rows.
                                                  return i > 1900 && i < 2100
                                                             ? QStringLiteral("   ")
                                                             : QStringLiteral("%1;%2").arg(i).arg(-i);
                                                })},
      {"an unclosed quote in the second half",
       records("a;b", 4000,
               [](int i) { return i == 3500 ? QStringLiteral("1;\"ouvert") : QStringLiteral("1;2"); })},
      {"an unclosed quote in the first half",
       records("a;b", 4000,
               [](int i) { return i == 100 ? QStringLiteral("1;\"ouvert") : QStringLiteral("1;2"); })},
      {"more rows than the limit", records("a", 200001, [](int i) { return QString::number(i % 10); })},
      {"three rows", "a\n1\n2\n3\n"},
  };
  for (const auto& c : cases) {
    // Each storage form is compared with its own reading in one go, not with the other form.
    for (const DataText& text : {DataText::compacted(c.text), DataText(c.text)}) {
      const QString whole = outcome(text, std::numeric_limits<qsizetype>::max());
      EXPECT_EQ(outcome(text, 0), whole) << c.what << (text.isCompact() ? " (compact)" : " (UTF-16)");
      EXPECT_FALSE(whole.isEmpty());
    }
  }
}
