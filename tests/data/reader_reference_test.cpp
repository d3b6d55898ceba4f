// The fast readers against the plain rules: readCsv (in one reading and in two halves, on both
// text forms) against readCsvReference, decodeUtf8 and readTextFile against
// decodeUtf8Reference and readTextFileReference, on a table of cases each named after a rule.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <limits>

#include "interface/data/data_readers.h"
#include "interface/data/utf8_decoder.h"
#include "interface/shell/core/errors.h"
#include "qt_printers.h"

using namespace kelvora;

namespace {

// Columns, warnings and every cell's kind and text, or the failure.
template <typename Read>
QString outcome(Read&& read) {
  // A failure becomes part of the comparable text, so a reading that throws ImportError matches
  // another that throws it with the same errorText. Other exception types pass through and fail
  // the test that called.
  try {
    const Table t = read();
    QString out = t.format + u'\n' + t.columns.join(u'|') + u'\n' + t.warnings.join(u'|') + u'\n';
    for (qsizetype r = 0; r < t.rowCount(); ++r) {
      for (qsizetype c = 0; c < t.columnCount(); ++c) {
        const CellView cell = t.cell(r, c);
        // The kind's number goes before the text, so two cells that print alike but differ in kind
        // still give different outcomes.
        out += QString::number(int(cell.kind)) + u':' + cellString(cell) + u'|';
      }
      out += u'\n';
    }
    return out;
  } catch (const ImportError& e) {
    return QStringLiteral("failure: ") + errorText(e);
  }
}

// The rule's name labels failures through SCOPED_TRACE. The file name is given where the rule
// depends on it, as for "f.TSV"; elsewhere the default stands.
struct CsvCase {
  const char* rule;
  QString text;
  const char* fileName = "f.csv";
};

// Under three header names, even rows have four fields and odd rows two, so no row fits. With 60
// rows that makes 30 too long and 30 too short, ten past the fifty its case is named for.
QString ragged(int rows) {
  QString out = "a,b,c\n";
  for (int i = 0; i < rows; ++i) out += i % 2 ? "1,2\n" : "1,2,3,4\n";
  return out;
}

const std::vector<CsvCase> kCsvCases = {
    {"EmptyTextIsAnEmptyFile", ""},
    {"BlankLinesAreNoRecords", "\n  \n\t\r\n"},
    {"HeaderAloneHasNoRow", "a,b\n"},
    {"LastRecordWithoutLineBreakIsKept", "a,b\n1,2"},
    {"TrailingDelimiterLeavesAnEmptyField", "a,b\n1,"},
    {"EveryLineBreakEndsARecord", "a,b\r\n1,2\r3,4\n5,6\r\n"},
    {"QuotesOpenOnlyAtTheStartOfAField", "a,b\nx\"y,\"1,2\"\n"},
    {"TwoQuotesInsideQuotesAreOne", "a\n\"il a dit \"\"oui\"\"\"\n"},
    {"CharactersAfterAClosingQuoteStayInTheField", "a,b\n\"12\"34,\"x\"\"\"y\"z\n"},
    {"LineBreaksInsideQuotesAreKept", "a,b\n\"ligne 1\nligne 2\r\nfin\",2\n"},
    {"UnclosedQuoteFails", "a,b\n1,\"ouvert\n2,3\n"},
    {"RecordOfEmptyFieldsStays", "a,b\n,\n1,2\n"},
    {"BlankSingleFieldRecordIsDropped", "a\n   \n1\n"},
    {"RaggedRecordsAreWarnedAndPadded", "a,b,c\n1\n1,2,3,4,5\n,,\n"},
    {"MoreThanFiftyRaggedRecordsAreCounted", ragged(60)},
    {"EmptyAndRepeatedHeaderNamesAreRenamed", " a ,,a,a_2,a\n1,2,3,4,5\n"},
    {"SemicolonIsDetected", "a;b\n1,5;2,5\n3;4\n"},
    {"VerticalBarIsDetected", "a|b\n1|2\n"},
    {"TabIsDetected", "a\tb\n1\t2\n"},
    {"TsvNameMeansTab", "a,b\tc\n1,2\t3\n", "f.TSV"},
    {"QuotedDelimitersDoNotCount", "\"a;b\",c\n\"1;2\",3\n"},
    {"ByteOrderMarkIsDropped", QString(QChar(0xFEFF)) + "a\n1\n"},
    {"NonLatinTextsAndReplacementCharacters", "nom,ville\nÉlodie,Kraków\n\uFFFD,東京\n"},
    {"FieldsAreNotTrimmed", "a,b\n 1 , x \n"},
};

}  // namespace

TEST(ReaderReference, EachCsvRuleReadsTheSameBothWays) {
  for (const CsvCase& c : kCsvCases) {
    SCOPED_TRACE(c.rule);
    const QString name = QString::fromLatin1(c.fileName);
    // The mark stays in the text and is passed over by starting at index 1, so the readers under
    // comparison get the same text and the same offset.
    const qsizetype start = c.text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    const QString want = outcome([&] { return readers::readCsvReference(c.text, start, name); });
    for (const DataText& text : {DataText(c.text), DataText::compacted(c.text)}) {
      // The last argument goes from 0 here to 1 << 30 below, a number far above the length of any
      // case. Both results must equal the same expected string, so that argument may change how
      // the text is read but not what comes out.
      EXPECT_EQ(outcome([&] { return readers::readCsvSplitFrom(text, start, name, 0); }), want);
      EXPECT_EQ(outcome([&] { return readers::readCsvSplitFrom(text, start, name, 1 << 30); }), want);
    }
  }
}

TEST(ReaderReference, EachUtf8RuleDecodesTheSameBothWays) {
  const struct {
    const char* rule;
    // A QByteArray made from a literal ends at the first zero byte, so a case containing one would
    // need an explicit length. A literal is cut in two where a letter such as b would otherwise be
    // taken into the hex escape before it.
    QByteArray bytes;
  } cases[] = {
      {"AsciiRunsLongerThanABlock", QByteArray(40, 'a') + "\xC3\xA9" + QByteArray(17, 'b')},
      {"ByteOrderMarkIsDropped", "\xEF\xBB\xBFx"},
      {"OnlyTheFirstByteOrderMarkIsDropped", "\xEF\xBB\xBF\xEF\xBB\xBFx"},
      {"MarkAfterAFaultStays", "\xFF\xEF\xBB\xBF"},
      {"LoneContinuationByteIsOneReplacement",
       "a\x80"
       "b"},
      {"TruncatedSequenceIsOneReplacement", "\xE2\x82z"},
      {"SequenceCutByTheEnd", "ab\xF0\x9F\x98"},
      {"OverlongFormsAreRefused", "\xC0\xAF\xE0\x80\xAF\xF0\x80\x80\xAF"},
      {"SurrogatesAreRefused", "\xED\xA0\x80\xED\xBF\xBF"},
      {"BeyondTheLastCodePointIsRefused", "\xF4\x90\x80\x80\xF5\x80"},
      {"FourByteSequencesBecomePairs", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      {"LatinOneLettersAndEuroSign", "caf\xC3\xA9 \xE2\x82\xAC 3,5"},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    // Decoding the bytes in memory gives the text that the file readings below must give too.
    const QString want = decodeUtf8Reference(c.bytes);
    EXPECT_EQ(decodeUtf8(c.bytes), want);
    // The rule doubles as the file name, so rules must be distinct and usable in a path.
    const QString path = dir.filePath(QString::fromLatin1(c.rule) + ".csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    // Closing flushes what QFile still buffers; the readers open the path on their own and would
    // otherwise find a shorter file.
    file.close();
    QString fastPrint, plainPrint;
    const DataText fast = readTextFile(path, &fastPrint);
    const DataText plain = readTextFileReference(path, &plainPrint);
    EXPECT_EQ(fast, plain);
    // Whether the text is held compactly is checked apart from its content, so the fast reader
    // must also choose the same form as the plain one.
    EXPECT_EQ(fast.isCompact(), plain.isCompact());
    EXPECT_EQ(fast.toString(), want);
    EXPECT_EQ(fastPrint, plainPrint);
  }
}
