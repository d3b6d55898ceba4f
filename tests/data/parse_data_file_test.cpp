/*
 * Checks parseDataFile on texts held in memory, along with detectDelimiter and makeDatasetRecord.
 * Many inputs sit in tables: a Read pairs a text with the whole table it must give, a Failure
 * pairs one with the message and hint of its refusal, and expectRead and expectFailure run one
 * entry each. Cells are compared through dump, which writes kind and text together, so the number
 * 1 and the text "1" differ. Warnings are compared as ordered lists, so a change in their wording,
 * number or order fails a case even when its cells are right.
 */
#include "interface/data/parse_data_file.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "interface/data/dataset_record.h"
#include "interface/data/utf8_decoder.h"
#include "interface/shell/core/errors.h"
#include "qt_printers.h"

using namespace kelvora;

namespace {

// The narrow no-break space that groups thousands in the messages, as in 200 001. It is built from
// its code because in a literal it would look like a plain space.
const QChar nnbsp(0x202F);

// A cell as "t:text", "n:number", "b:true", "v:[1, 2]" or "-" for no value.
QString dump(const CellView& cell) {
  // Without a default label, compilers can warn when a kind of CellKind is left out here. The
  // return after the switch is reached only by a kind that has no case.
  switch (cell.kind) {
    case CellKind::missing:
      // A missing cell gives "-" while an empty text gives "t:", which keeps apart a field that is
      // absent from a short record and one that is present but empty.
      return QStringLiteral("-");
    case CellKind::number:
      return "n:" + cellString(cell);
    case CellKind::text:
      return "t:" + cellString(cell);
    case CellKind::boolean:
      return "b:" + cellString(cell);
    case CellKind::vector:
      return "v:" + cellString(cell);
  }
  return {};
}

// Goes through cell(r, c) for the full rectangle, so a short record shows up as "-" cells and not
// as a shorter row.
QList<QStringList> rowsOf(const Table& t) {
  QList<QStringList> rows;
  for (qsizetype r = 0; r < t.rowCount(); ++r) {
    QStringList row;
    for (qsizetype c = 0; c < t.columnCount(); ++c) row << dump(t.cell(r, c));
    rows << row;
  }
  return rows;
}

// The file name matters as much as the text, since its extension picks the reader. The format is
// the reader's and not the extension: a .tsv gives "csv" and a .ndjson gives "jsonl".
struct Read {
  const char* label;
  QString fileName;
  QString text;
  QString format;
  QStringList columns;
  QList<QStringList> rows;
  QStringList warnings;
};

void expectRead(const Read& c) {
  SCOPED_TRACE(c.label);
  try {
    const Table t = parseDataFile(c.text, c.fileName);
    EXPECT_EQ(t.name, c.fileName);
    EXPECT_EQ(t.format, c.format);
    EXPECT_EQ(t.columns, c.columns);
    EXPECT_EQ(rowsOf(t), c.rows);
    EXPECT_EQ(t.warnings, c.warnings);
  } catch (const std::exception& e) {
    // An unexpected exception becomes a failure of this entry alone, so the loop goes on to the
    // entries after it.
    ADD_FAILURE() << errorText(e).toStdString();
  }
}

// A hint written {} in the tables is nullopt: the error must then carry no hint at all.
struct Failure {
  const char* label;
  QString fileName;
  QString text;
  QString message;
  std::optional<QString> hint;
  // Set for JSON syntax errors, whose message goes on with details of the fault and its place;
  // those are checked in tests of their own.
  bool messageIsPrefix = false;
};

void expectFailure(const Failure& c) {
  SCOPED_TRACE(c.label);
  try {
    parseDataFile(c.text, c.fileName);
    ADD_FAILURE() << "no failure";
  } catch (const ImportError& e) {
    // Only the message may be matched by its start; the hint below is compared whole in both
    // cases.
    if (c.messageIsPrefix)
      EXPECT_TRUE(e.message().startsWith(c.message)) << e.message().toStdString();
    else
      EXPECT_EQ(e.message(), c.message);
    EXPECT_EQ(e.hint(), c.hint);
  }
}

// The middle shared by the warnings for short and long records. Being a QString, it also makes the
// sums with plain literals around it string concatenations.
const QString ragged = QStringLiteral(" champ(s) au lieu de ");

// Records and fields: delimiters inside a line, quotes, line ends, ragged records.
std::vector<Read> recordCases() {
  return {
      {"semicolon file with decimal commas",
       "prix.csv",
       "produit;prix;stock\npain;1,20;3\nlait;0,95;12\n",
       "csv",
       {"produit", "prix", "stock"},
       {{"t:pain", "t:1,20", "t:3"}, {"t:lait", "t:0,95", "t:12"}},
       {"Séparateur détecté : « ; »."}},
      {"short and long records",
       "r.csv",
       "a,b,c\n1,2,3\n4,5\n6,7,8,9\n",
       "csv",
       {"a", "b", "c"},
       {{"t:1", "t:2", "t:3"}, {"t:4", "t:5", "-"}, {"t:6", "t:7", "t:8"}},
       {"Ligne 3 : 2" + ragged + "3 ; champs manquants laissés vides.",
        "Ligne 4 : 4" + ragged + "3 ; champs en trop ignorés."}},
      {"records numbered by record after a quoted line break, blank lines not counted",
       "q.csv",
       "a,b\n\"x\ny\",1\n\n   \n3\n",
       "csv",
       {"a", "b"},
       {{"t:x\ny", "t:1"}, {"t:3", "-"}},
       {"Ligne 3 : 1" + ragged + "2 ; champs manquants laissés vides."}},
      {"quotes: doubled, after the closing quote, inside an unquoted field",
       "g.csv",
       "a,b,c,d\n\"12\"34,\"x\"\"y\",ab\"c,\"\"\n",
       "csv",
       {"a", "b", "c", "d"},
       {{"t:1234", "t:x\"y", "t:ab\"c", "t:"}},
       {}},
      {"CR LF, lone CR and a trailing delimiter",
       "e.csv",
       "a,b,c\r\n1,2,3\r4,5,\r\n,,",
       "csv",
       {"a", "b", "c"},
       {{"t:1", "t:2", "t:3"}, {"t:4", "t:5", "t:"}, {"t:", "t:", "t:"}},
       {}},
      {"fields are not trimmed, header names are",
       "s.csv",
       " x , y \n a , b ",
       "csv",
       {"x", "y"},
       {{"t: a ", "t: b "}},
       {}},
  };
}

// Header names: trimmed, repeated or empty ones renamed.
std::vector<Read> headerCases() {
  // An empty name takes its position counted from 1, so the second field becomes colonne_2. One
  // empty name alone is renamed silently, two or more give the warning. In "a,a,a_2,a" the second
  // field cannot take a_2, which the header already holds further on, so it becomes a_3 and the
  // last one a_4: names have to be checked against the whole header and not just the fields before
  // them.
  return {
      {"repeated and empty header names",
       "h.csv",
       " x ,x \n1,2",
       "csv",
       {"x", "x_2"},
       {{"t:1", "t:2"}},
       {"Noms de colonnes en double ou vides : renommés automatiquement."}},
      {"two empty header fields",
       "h.csv",
       ",,c\n1,2,3",
       "csv",
       {"colonne_1", "colonne_2", "c"},
       {{"t:1", "t:2", "t:3"}},
       {"Noms de colonnes en double ou vides : renommés automatiquement."}},
      {"one empty header field is named without warning",
       "h.csv",
       "a,\n1,2",
       "csv",
       {"a", "colonne_2"},
       {{"t:1", "t:2"}},
       {}},
      {"a suffixed name already in the header keeps it",
       "h.csv",
       "a,a,a_2,a\n1,2,3,4",
       "csv",
       {"a", "a_3", "a_2", "a_4"},
       {{"t:1", "t:2", "t:3", "t:4"}},
       {"Noms de colonnes en double ou vides : renommés automatiquement."}},
  };
}

// The delimiter from the name or the text, a byte order mark, an odd name.
std::vector<Read> delimiterCases() {
  // The extension is matched without regard to case, and a tab forced by it holds even where a
  // comma would split the lines as well. A delimiter other than the comma is announced by a
  // warning, so the empty list in the tie case also shows that the comma was chosen. Without
  // dropping the byte order mark the column would be named U+FEFF followed by "a".
  return {
      {"tab forced by the .tsv name",
       "t.TSV",
       "a,b\tc\n1,2\t3",
       "csv",
       {"a,b", "c"},
       {{"t:1,2", "t:3"}},
       {"Séparateur détecté : tabulation."}},
      {"vertical bar detected",
       "p.csv",
       "a|b|c\n1|2|3",
       "csv",
       {"a", "b", "c"},
       {{"t:1", "t:2", "t:3"}},
       {"Séparateur détecté : « | »."}},
      {"comma wins a tie with the semicolon",
       "t.csv",
       "a;b,c\n1;2,3",
       "csv",
       {"a;b", "c"},
       {{"t:1;2", "t:3"}},
       {}},
      {"one byte order mark dropped", "b.csv", QString(QChar(0xFEFF)) + "a\n1", "csv", {"a"}, {{"t:1"}}, {}},
      {"a name made only of the extension", "csv", "a\n1", "csv", {"a"}, {{"t:1"}}, {}},
  };
}

}  // namespace

TEST(ParseCsv, RecordsFieldsAndWarnings) {
  for (const auto& cases : {recordCases(), headerCases(), delimiterCases()})
    for (const Read& c : cases) expectRead(c);
}

TEST(ParseCsv, RaggedWarningsStopAtFifty) {
  QString text = "a,b\n";
  // The 53 short records are numbered 2 to 54 after the header. The first 50 get a warning each,
  // the last of them for record 51, and one closing line counts the other three.
  for (int i = 0; i < 53; ++i) text += "1\n";
  const Table t = parseDataFile(text, "x.csv");
  ASSERT_EQ(t.warnings.size(), 51);
  EXPECT_EQ(t.warnings[49], "Ligne 51 : 1" + ragged + "2 ; champs manquants laissés vides.");
  EXPECT_EQ(t.warnings[50], "… et 3 autres lignes de longueur incohérente.");
}

TEST(ParseDataFile, Windows1252FileGetsTheUnreadableWarningFirst) {
  // "prénom;âge / hélène;3 / zoé;4" saved in Windows-1252: five accented letters.
  const QString text = decodeUtf8("pr\xe9nom;\xe2ge\nh\xe9l\xe8ne;3\nzo\xe9;4\n");
  // Each accented byte is followed by a character that cannot continue a UTF-8 sequence, so it
  // decodes to one U+FFFD and its neighbour survives. The semicolons are therefore still found,
  // and the file is read with a warning instead of being refused.
  const Table t = parseDataFile(text, "w.csv");
  const QChar r(0xFFFD);
  EXPECT_EQ(t.columns, QStringList({"pr" + QString(r) + "nom", QString(r) + "ge"}));
  EXPECT_EQ(
      t.warnings,
      QStringList({"5 caractère(s) illisible(s) (�) : le fichier n’est probablement pas encodé en UTF-8 "
                   "(Windows-1252 ?). Réenregistrez-le en UTF-8 depuis votre tableur ou votre éditeur.",
                   "Séparateur détecté : « ; »."}));
}

TEST(ParseDataFile, Failures) {
  QString manyRows = "a\n";
  // One data row over the limit; the header line is not counted.
  for (int i = 0; i < 200001; ++i) manyRows += "1\n";
  QString manyColumns;
  // Names c0 to c500, 501 in all. The comma left at the end is chopped below, as it would open a
  // 502nd, empty column.
  for (int i = 0; i < 501; ++i) manyColumns += QStringLiteral("c%1,").arg(i);
  manyColumns.chop(1);
  manyColumns += "\n1";
  const QString formats = "Formats acceptés : .csv, .tsv, .json, .jsonl, .ndjson, .txt.";
  const QString notObjectHint = "Chaque enregistrement doit être un objet { \"champ\": valeur, … }.";
  const QString structureHint =
      "Attendu : une liste d’objets [ {…}, {…} ], ou un objet contenant une seule liste d’objets.";
  const Failure cases[] = {
      {"no extension", "donnees", "a\n1", "Format de « donnees » non pris en charge.", formats},
      {"spreadsheet", "notes.xlsx", "a\n1", "Format de « notes.xlsx » non pris en charge.", formats},
      {"NUL character",
       "n.csv",
       QString("a\n") + QChar(0) + "\n",
       "Le fichier contient des octets nuls : ce n’est pas un fichier texte.",
       {}},
      {"header only", "h.csv", "a,b,c\n", "Aucune ligne de données après l’en-tête.", {}},
      {"empty CSV", "e.csv", "\n  \n\r\n", "Le fichier CSV est vide.", {}},
      {"unclosed quote swallowing the file", "u.csv", "nom,avis\nAlice,\"très bien\nBob,moyen\nEve,bien\n",
       "Guillemet ouvrant sans guillemet fermant dans le fichier.", "Vérifiez les champs entre guillemets."},
      {"too many rows", "big.csv", manyRows,
       "200" + QString(nnbsp) + "001 lignes : la limite est 200" + QString(nnbsp) + "000.",
       "Échantillonnez le fichier avant de l’importer."},
      {"too many columns", "wide.csv", manyColumns, "501 colonnes : la limite est 500.", {}},
      {"JSON list of numbers", "n.json", "[1, 2, 3]", "L’enregistrement 1 n’est pas un objet JSON.",
       notObjectHint},
      {"JSON object with two lists", "two.json", "{\"a\": [{\"x\":1}], \"b\": [{\"x\":2}]}",
       "Structure JSON non reconnue.", structureHint},
      {"JSON object without list", "none.json", "{\"a\": {\"b\": [1]}}", "Structure JSON non reconnue.",
       structureHint},
      {"JSON scalar", "s.json", "\"texte\"", "Structure JSON non reconnue.", structureHint},
      {"empty JSON list", "e.json", "[]", "La liste JSON est vide.", {}},
      {"empty list in an object", "e.json", "{\"lignes\": [], \"n\": 0}", "La liste JSON est vide.", {}},
      {"JSON syntax", "x.json", "[{\"a\": 1,}]",
       "JSON invalide : ", "Pour un enregistrement par ligne, utilisez l’extension .jsonl.", true},
      {"JSON number beyond the doubles", "o.json", "[{\"a\": 1e400}]",
       "JSON invalide : nombre hors des limites « 1e400 »",
       "Pour un enregistrement par ligne, utilisez l’extension .jsonl.", true},
      {"JSON Lines syntax, blank lines counted",
       "x.jsonl",
       "{\"a\":1}\n\n{\"a\":tru}\n",
       "Ligne 3 : JSON invalide (",
       {},
       true},
      {"JSON Lines syntax wins over an earlier non-object",
       "x.jsonl",
       "[1]\n{bad\n",
       "Ligne 2 : JSON invalide (",
       {},
       true},
      {"JSON Lines non-object", "x.ndjson", "{\"a\":1}\n\n[1]\n",
       "L’enregistrement 2 n’est pas un objet JSON.", notObjectHint},
      {"JSON Lines without document",
       "x.jsonl",
       "\n \r\n",
       "Le fichier ne contient aucun enregistrement.",
       {}},
      {"empty text file", "t.txt", " \n\t\n", "Le fichier texte est vide.", {}},
  };
  for (const Failure& c : cases) expectFailure(c);

  try {
    // One character over 50 × 1024 × 1024: parseDataFile bounds the text it is given, whether or
    // not that came from a file. The case stands apart from the table so that this large text
    // lives only for the call.
    parseDataFile(QString(52428801, u'a'), "big.txt");
    ADD_FAILURE();
  } catch (const ImportError& e) {
    EXPECT_EQ(e.message(), "Fichier trop volumineux (plus de 50 Mo).");
    EXPECT_EQ(e.hint(), std::nullopt);
  }
}

TEST(ParseDataFile, JsonSyntaxErrorSaysWhere) {
  try {
    parseDataFile("[\n  {\"a\": 1},\n  {\"a\" 2}\n]", "x.json");
    FAIL();
  } catch (const ImportError& e) {
    // The third line is two spaces, then {"a" and a space, so the 2 found where a colon was due is
    // its eighth character. Only the end of the message is fixed here.
    EXPECT_TRUE(e.message().endsWith("(ligne 3, colonne 8)")) << e.message().toStdString();
  }
}

TEST(ParseJson, RecordsAreFlattened) {
  // Absent members are counted per record and column. In the first case the second record lacks
  // five of the eight columns, while the null and the empty object of the first record are present
  // and do not count, though their cells are missing too. A list of numbers, even an empty one, is
  // a vector; another list is kept as JSON text, with one warning per field and not per record. A
  // repeated member takes its last value but keeps the column's first place.
  const Read cases[] = {
      {"nested objects, vectors, non-numeric lists, empty objects, absent members",
       "f.json",
       R"([{"nom":"A","adresse":{"ville":"Paris","cp":75},"v":[1,2.5],"m":[1,"a"],"e":{},"ok":true,"z":null},
           {"nom":"B","m":[2,"b"],"v":[]}])",
       "json",
       {"nom", "adresse.ville", "adresse.cp", "v", "m", "e", "ok", "z"},
       {{"t:A", "t:Paris", "n:75", "v:[1, 2.5]", "t:[1,\"a\"]", "-", "b:true", "-"},
        {"t:B", "-", "-", "v:[]", "t:[2,\"b\"]", "-", "-", "-"}},
       {"Champ « m » : liste non numérique conservée comme texte JSON.",
        "5 champ(s) absent(s) de certains enregistrements : lus comme valeurs manquantes."}},
      {"records in the only list member of an object",
       "o.json",
       R"({"meta": {"source": [1, 2]}, "lignes": [{"a": 1}, {"a": 2}], "n": 2})",
       "json",
       {"a"},
       {{"n:1"}, {"n:2"}},
       {}},
      {"an empty record gives the column named by the empty text",
       "e.json",
       R"([{}, {"a": 1}])",
       "json",
       {"", "a"},
       {{"-", "-"}, {"-", "n:1"}},
       {"2 champ(s) absent(s) de certains enregistrements : lus comme valeurs manquantes."}},
      {"escapes are decoded, compact text written the way a browser does",
       "s.json",
       R"([{"s": "a\"b\u00e9\n", "u": "😀x", "l": [{"k": "v", "n": [1.0, 2e0, 1e21]}, true, null, "q\"\u0001/"]}])",
       "json",
       {"s", "u", "l"},
       {{"t:a\"bé\n", "t:😀x", "t:[{\"k\":\"v\",\"n\":[1,2,1e+21]},true,null,\"q\\\"\\u0001/\"]"}},
       {"Champ « l » : liste non numérique conservée comme texte JSON."}},
      {"a repeated member: the last value wins",
       "d.json",
       R"([{"a": 1, "b": 2, "a": "x"}])",
       "json",
       {"a", "b"},
       {{"t:x", "n:2"}},
       {}},
      {"a key that is the empty text inside an object",
       "k.json",
       R"([{"": {"a": 1}}])",
       "json",
       {".a"},
       {{"n:1"}},
       {}},
      {"JSON Lines, physical lines and CR LF",
       "l.jsonl",
       "{\"a\":1}\r\n\n{\"a\":2,\"b\":true}\n",
       "jsonl",
       {"a", "b"},
       {{"n:1", "-"}, {"n:2", "b:true"}},
       {"1 champ(s) absent(s) de certains enregistrements : lus comme valeurs manquantes."}},
      {"NDJSON is JSON Lines", "l.NDJSON", "{\"a\":[]}", "jsonl", {"a"}, {{"v:[]"}}, {}},
  };
  // Records and JSON Lines entries share this loop, the file name alone deciding how each text is
  // split.
  for (const Read& c : cases) expectRead(c);
}

TEST(ParseJson, FlatteningWarningsAreDistinctAndCapped) {
  // Each of the 60 records has a field of its own, c0 to c59, and the shared field d, both holding
  // lists that are not numeric.
  QString text = "[";
  for (int i = 0; i < 60; ++i) text += QStringLiteral("{\"c%1\": [\"x\"], \"d\": [\"y\"]},").arg(i);
  text.chop(1);
  text += "]";
  const Table t = parseDataFile(text, "w.json");
  // 61 distinct warnings ("d" only once), 50 kept, then the absent members.
  ASSERT_EQ(t.warnings.size(), 51);
  // Warnings come in reading order, c0 then d, before c1.
  EXPECT_EQ(t.warnings[0], "Champ « c0 » : liste non numérique conservée comme texte JSON.");
  EXPECT_EQ(t.warnings[1], "Champ « d » : liste non numérique conservée comme texte JSON.");
  // 61 columns by 60 records make 3660 places, of which two per record are filled: 3660 - 120 =
  // 3540. This line comes after the 50 kept warnings and is not subject to their cap; the 11
  // dropped ones leave no line of their own.
  EXPECT_EQ(t.warnings[50],
            "3540 champ(s) absent(s) de certains enregistrements : lus comme valeurs manquantes.");
}

TEST(ParseText, LinesAndLabels) {
  // Labels are read only when every non-blank line holds a tab; otherwise a tab stays in the text.
  // The split is at the first tab, so "neg", "nul", "vraiment" give the label "neg" and a text
  // that still holds a tab. Spaces around each part are trimmed.
  const Read cases[] = {
      {"only some lines hold a tab",
       "t.txt",
       " premier\tligne \n\nsecond\r\n",
       "text",
       {"texte"},
       {{"t:premier\tligne"}, {"t:second"}},
       {}},
      {"every line holds a tab",
       "t.txt",
       "pos\t Très bien \r\nneg\tnul\tvraiment\n\n",
       "text",
       {"etiquette", "texte"},
       {{"t:pos", "t:Très bien"}, {"t:neg", "t:nul\tvraiment"}},
       {"Chaque ligne contient une tabulation : la partie gauche est lue comme étiquette."}},
  };
  for (const Read& c : cases) expectRead(c);
}

TEST(DetectDelimiter, ScoresConsistentLines) {
  EXPECT_EQ(detectDelimiter(u"a;b;c\n1;2;3\n4;5;6"), u';');
  // The comma wins although the third line has four fields instead of two and the last has none:
  // agreement among most lines is enough.
  EXPECT_EQ(detectDelimiter(u"a,b\n1,2\n3,4,5,6\n7;8"), u',');
  EXPECT_EQ(detectDelimiter(u"\"a;b\",c\n1,2"), u',');  // quoted semicolons do not count
  EXPECT_EQ(detectDelimiter(u"\n\n   \na\tb\n1\t2"), u'\t');
  // With no candidate in the text, the comma is the default.
  EXPECT_EQ(detectDelimiter(u"seul"), u',');
  // Lines after the 20th non-blank one are not looked at.
  QString text;
  // These lines fill the whole sample. The 100 lines after them outnumber them five to one and
  // have more fields each, so a reader that looked further would see mostly semicolons.
  for (int i = 0; i < 20; ++i) text += "a|b\n";
  for (int i = 0; i < 100; ++i) text += "a;b;c\n";
  EXPECT_EQ(detectDelimiter(text), u'|');
}

TEST(ParseJson, NlohmannPathReadsLikeTheFastPath) {
  // A second byte order mark stops the program's own parser; nlohmann's skips it and reads
  // the document, which must give the very same table.
  const QString body =
      R"([{"a": "x\"y", "b": [1, "z"], "c": {"d": 2.5e0, "e": {}}, "f": "plain"}, {"a": null}])";
  const Table fast = parseDataFile(body, "d.json");
  // Two marks are needed because parseDataFile itself drops the first one, as the byte order mark
  // case above shows; only the second reaches the parser.
  const Table slow = parseDataFile(QString(QChar(0xFEFF)) + QChar(0xFEFF) + body, "d.json");
  EXPECT_EQ(slow.columns, fast.columns);
  EXPECT_EQ(rowsOf(slow), rowsOf(fast));
  EXPECT_EQ(slow.warnings, fast.warnings);
  // The comparisons above would also hold if both parsers were wrong in the same way, so the
  // columns are fixed here too. c.e comes from an empty object and is there without a value.
  EXPECT_EQ(fast.columns, QStringList({"a", "b", "c.d", "c.e", "f"}));
}

TEST(DatasetRecord, FingerprintsTheUtf8OfTheText) {
  // Longer than the hashing slices, with a surrogate pair across a slice boundary.
  QString text(1 << 20, u'a');
  // Index 1048575 is the last unit of the first 2^20, and the low half appended next completes
  // U+1F600. Encoding the two halves separately would give replacement characters and another
  // digest than the text encoded whole.
  text[(1 << 20) - 1] = QChar(0xD83D);
  text += QChar(0xDE00);
  text += "é,fin";
  const DatasetRecord record = makeDatasetRecord(text, "f.csv", "csv");
  EXPECT_EQ(record.sha256,
            QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex()));
  // The size is the number of UTF-16 units, here 1048576 + 1 + 5 = 1048582. The hashed UTF-8 is
  // three bytes longer, as the pair takes four bytes for two units and the é two for one.
  EXPECT_EQ(record.bytes, text.size());
  EXPECT_EQ(record.name, "f.csv");
  EXPECT_EQ(record.format, "csv");
}
