/*
 * Checks that a text stored one byte a character cannot be told from the same text in UTF-16. The
 * first test writes bytes to a temporary file, reads them back through readTextFile and compares
 * text, length and fingerprint with a decoding done in memory. The second builds both forms in
 * memory, parses each and compares the results flattened into one string by outcome(). The last
 * goes through the cells of one compact table and checks which are Latin-1 slices of the source
 * and which are UTF-16.
 */
#include "interface/data/data_text.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "interface/data/dataset_record.h"
#include "interface/data/parse_data_file.h"
#include "interface/data/utf8_decoder.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/sha256.h"
#include "qt_printers.h"

using namespace kelvora;

namespace {

// Everything a reading gives (columns, warnings, every cell's kind and text), or its failure.
QString outcome(const DataText& text, const QString& name) {
  try {
    const Table t = parseDataFile(text, name);
    QString out = t.format + u'\n' + t.columns.join(u'|') + u'\n' + t.warnings.join(u'|') + u'\n';
    for (qsizetype r = 0; r < t.rowCount(); ++r)
      for (qsizetype c = 0; c < t.columnCount(); ++c) {
        const CellView cell = t.cell(r, c);
        // The cell is written three ways, since each goes through different code: its characters,
        // its shown text and its number. The sign ∅ stands for a cell without shown text, which an
        // empty text would otherwise hide.
        out += QString::number(int(cell.kind)) + u':' + cellString(cell) + u':';
        const std::optional<QString> shown = cellText(cell);
        out +=
            (shown ? *shown : QStringLiteral("∅")) + u':' + QString::number(readNumber(cell).value) + u'\n';
      }
    return out;
  } catch (const ImportError& e) {
    return QStringLiteral("failure: ") + errorText(e);
  }
}

// Adds whole pieces, so a multi-byte character is never cut, and the result may run past atLeast
// by less than one piece. The piece must not be empty, or the loop would not end.
QByteArray repeated(const QByteArray& piece, qsizetype atLeast) {
  QByteArray out;
  while (out.size() < atLeast) out += piece;
  return out;
}

}  // namespace

// A file is read into one byte a character exactly when every decoded character is below
// U+0100; either way the text, its length and its fingerprint are the decoded UTF-16 text's.
TEST(DataText, FilesAreReadOneByteACharacterWhenEveryCharacterFits) {
  // Has to equal the reader's slice for the boundary cases to mean anything. In "accent across two
  // slices" the first byte of é sits at offset 1048575, the last of the first slice, and its
  // second byte at 1048576, the first of the next.
  const qsizetype slice = qsizetype(1) << 20;  // the reader's slice
  // Some literals are broken in two after a hex escape because the escape takes every hex digit
  // that follows: "\x99" directly before "avis" would be read as \x99a.
  const struct {
    const char* what;
    QByteArray bytes;
    bool compact;
  } cases[] = {
      {"ascii", "a,b\n1,2\n", true},
      {"accents", "pr\xC3\xA9nom\n\xC3\xA9t\xC3\xA9 \xC3\xBF\n", true},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "a\n1\n",
       true},
      {"non-breaking spaces",
       "x\n1\xC2\xA0"
       "000\n",
       true},
      {"empty", "", true},
      {"typographic apostrophe", "a\nl\xE2\x80\x99\xC3\xA9t\xC3\xA9\n", true},
      {"euro, oe, quotes, dash, ellipsis", "\xE2\x82\xAC \xC5\x93 \xE2\x80\x9C \xE2\x80\x93 \xE2\x80\xA6\n",
       true},
      {"a control character of the high range", "a\n\xC2\x85\n", false},
      {"the first character past Latin-1", "a\n\xC4\x80\n", false},
      {"invalid bytes", "a\n\xFF\xC3\n", false},
      {"emoji", "a\n\xF0\x9F\x98\x80\n", false},
      {"second byte order mark",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "a\n",
       false},
      {"accent across two slices", repeated("ab,c\n", slice - 1).left(slice - 1) + "\xC3\xA9\n", true},
      {"apostrophe in the second slice", repeated("d\xC3\xA9j\xC3\xA0,1\n", slice + 10) + "\xE2\x80\x99\n",
       true},
      {"emoji in the second slice",
       repeated("l\xE2\x80\x99\xC3\xA9t\xC3\xA9,1\n", slice + 10) + "\xF0\x9F\x98\x80\n", false},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QFile file(dir.filePath(QStringLiteral("f.csv")));
    // The cases share one file name, so Truncate keeps the tail of a longer earlier case out of a
    // shorter one.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.bytes);
    // Closing writes out what is still buffered; readTextFile opens the file by name and would
    // miss it.
    file.close();
    const DataText text = readTextFile(file.fileName());
    const QString expected = decodeUtf8(c.bytes);
    // The typographic characters in the cases, such as U+2019 and U+20AC, count as fitting
    // although they lie above U+0100, while the control character U+0085 does not. One leading
    // byte order mark is dropped; a second one stays in the text and forces UTF-16.
    EXPECT_EQ(text.isCompact(), c.compact);
    EXPECT_EQ(text.size(), expected.size());
    // A plain comparison, so that a failure does not print two texts of over a million characters.
    EXPECT_TRUE(text.toString() == expected);
    const DatasetRecord record = makeDatasetRecord(text, QStringLiteral("f.csv"), QStringLiteral("csv"));
    // The field counts UTF-16 units, not bytes of the file: "accents" has 13 units in 17 bytes.
    EXPECT_EQ(record.bytes, expected.size());
    // The fingerprint covers the decoded text written as UTF-8, so a dropped byte order mark or a
    // replaced invalid byte makes it differ from a hash of the file itself.
    EXPECT_EQ(record.sha256, sha256Hex(expected));
    EXPECT_EQ(record.sha256, sha256HexBytes(expected.toUtf8()));
  }
}

// Every reader gives the same table, warnings and failures from the compact form of a text as
// from its UTF-16 form: quotes undone, escapes decoded, positions in messages, blank lines.
TEST(DataText, BothFormsOfATextReadIntoTheSameTable) {
  const struct {
    const char* name;
    const char* utf8;
  } cases[] = {
      {"q.csv",
       "l\xE2\x80\x99"
       "avis,\xE2\x82\xAC\n\xE2\x80\x9C"
       "bon\xE2\x80\x9D,\" 3 \xE2\x82\xAC\"\"x\"\"\"\n"
       "\"\xC5\x93uf\",\xE2\x80\xA6 \n\n\xE2\x80\x99\n"},
      {"r.csv", "seule\nl\xE2\x80\x99un,\"a\"\"b\",c\n\xE2\x80\x94,\"\"\"\"\n"},
      {"s.json",
       "[{\"l\xE2\x80\x99"
       "a\": \"\xE2\x80\x9Cx\xE2\x80\x9D\", \"b\": [\"\xE2\x82\xAC\", \"\\u2019\", 3],"
       " \"c\": \"\xC5\x93\\n\"}]"},
      {"t.json", "[{\"a\": \"\xE2\x80\x99\"}, {\"a\": \xE2\x80\x99}]"},
      {"u.jsonl", "{\"a\": \"\xE2\x80\xA6\"}\n{\"a\" \xE2\x80\xA6}\n"},
      {"v.txt",
       "\xE2\x80\x99"
       "a\t\xE2\x80\x93 b \xE2\x80\x94\n"},
      {"a.csv",
       "nom;ville;note\n\"a\"\"b\";Orl\xC3\xA9"
       "ans; 3,5 \n\"l\xC3\xA0\nbas\";\"x\"y;NA\n\n;;\n"},
      {"b.csv",
       "a,b,a,\n1\xC2\xA0"
       "000,\xC2\xA0 oui \xC2\xA0,\xC3\xA9,\r\n2,3\r\n4,5,6,7,8\r"},
      {"c.csv", "x|y\n\"ouvert|1\n"},
      {"d.tsv", "\xC3\xA9t\xC3\xA9\thiver\n1\t2\n"},
      {"e.json",
       "[{\"a\": \"caf\xC3\xA9\", \"b\": \"\\u00e9\\ud83d\\ude00\\n\", \"c\": [1, 2.5], \"d\": {\"e\": "
       "true}},"
       " {\"a\": null, \"c\": [\"\xC3\xA0\", 1]}]"},
      {"f.json", "{\"lignes\": [{\"x\": 1}, {\"x\": \"\xC3\xA9t\xC3\xA9\"}]}"},
      {"g.json", "[\n  {\"\xC3\xA9\": 1},\n  {\"\xC3\xA9\" 2}\n]"},
      {"h.jsonl", "{\"a\": \"\xC3\xA9\", \"b\": 1e400}\n"},
      {"i.jsonl", "{\"a\": \"\xC3\xA9\"}\n\n{\"a\": \"b\\\"c\", \"n\": -0}\r\n{\"a\": 2}"},
      {"j.jsonl", "{\"a\": \"\xC3\xA9\"}\n{\"a\": \xC3\xA9}\n"},
      {"k.txt", "  \xC3\xA9t\xC3\xA9\t chaud \n\n\xC2\xA0\nhiver\tfroid\xC2\xA0\n"},
      {"l.txt", "une ligne\n  \n"},
      {"m.csv", ""},
      {"n.json", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString utf16 = QString::fromUtf8(c.utf8);
    const DataText compact = DataText::compacted(utf16);
    // Without this, a text that did not fit would be compared with itself in UTF-16 and the case
    // would prove nothing.
    ASSERT_TRUE(compact.isCompact());
    EXPECT_EQ(outcome(compact, QString::fromLatin1(c.name)), outcome(utf16, QString::fromLatin1(c.name)));
  }
}

// Cells that stand verbatim in a compact text are Latin-1 slices of it; cells that had to be
// rebuilt (quotes undone, escapes) or hold a character of the bytes 0x80 to 0x9F are UTF-16. Either way
// size() is the UTF-16 length and every cell rule reads them as the same characters.
TEST(DataText, CellsOfACompactTextAreLatin1SlicesOrUtf16) {
  // Quotes alone do not force a rebuild: "x" is a slice between its quotes, while "a""b" has to be
  // put together without the doubled quote. The quoted dash needs no rebuilding but is
  // typographic, so it is UTF-16 as well.
  const Table t = parseDataFile(
      DataText::compacted(QString::fromUtf8(
          "nom,ville,note\n\"a\"\"b\",Orl\xC3\xA9"
          "ans,\"\xC2\xA0"
          "3,5 \"\n\"x\",\xC3\xA9t\xC3\xA9,NA\nl\xE2\x80\x99\xC3\xA9t\xC3\xA9,\"\xE2\x80\x94\",\xC2\xA0"
          "7\n")),
      QStringLiteral("t.csv"));
  ASSERT_TRUE(t.cells().source().isCompact());
  const struct {
    qsizetype row, column;
    bool utf16;
    QString text;
    double number;  // NaN: not a number; -1: missing
  } cases[] = {
      {0, 0, true, QStringLiteral("a\"b"), std::nan("")},
      {0, 1, false, QStringLiteral("Orléans"), std::nan("")},
      {0, 2, false, QStringLiteral("\u00A03,5 "), 3.5},
      {1, 0, false, QStringLiteral("x"), std::nan("")},
      {1, 1, false, QStringLiteral("été"), std::nan("")},
      {1, 2, false, QStringLiteral("NA"), -1},
      {2, 0, true, QStringLiteral("l’été"), std::nan("")},
      {2, 1, true, QStringLiteral("—"), std::nan("")},
      {2, 2, false, QStringLiteral("\u00A07"), 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const CellView cell = t.cell(c.row, c.column);
    // Even NA is a text cell in a CSV table; that it counts as missing is decided later, by
    // isMissing and readNumber.
    ASSERT_EQ(cell.kind, CellKind::text);
    EXPECT_EQ(isUtf16Text(cell.text), c.utf16);
    // For "été" this is 3 in either form; a count of UTF-8 bytes would give 5.
    EXPECT_EQ(cell.text.size(), c.text.size());
    EXPECT_EQ(cellString(cell), c.text);
    Utf16Buffer buffer;
    EXPECT_EQ(utf16Text(cell.text, buffer).toString(), c.text);
    const ReadNumber r = readNumber(cell);
    if (c.number == -1) {
      EXPECT_TRUE(isMissing(cell));
      // NaN is found with std::isnan below, since it compares unequal even to itself.
      EXPECT_EQ(r.reading, NumberReading::missing);
    } else if (std::isnan(c.number)) {
      EXPECT_EQ(r.reading, NumberReading::notANumber);
    } else {
      EXPECT_EQ(r.value, c.number);
    }
  }
}
