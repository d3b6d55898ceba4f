// Every file of the example folder read as the program reads it (the embedded copy, decoded,
// then loadDataset as for a library file): its format, columns, rows and warnings, or the
// refusal of a trap; then the counts and relations that the guides tell the learner about.
#include "interface/guide/example_files.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <cmath>
#include <map>
#include <set>

#include "interface/data/cell_value.h"
#include "interface/shell/workspace/import_actions.h"
#include "interface/shell/workspace/workspace.h"
#include "qt_printers.h"

namespace kelvora {
namespace {

// Expected from files separated by semicolons. Warnings are compared as whole text, so a change of
// wording in the import has to be repeated here.
const QString kSemicolon = QStringLiteral("Séparateur détecté : « ; ».");
// Expected from the two text files of the tables, avis.txt and sms-spam.txt, whose columns are
// then "etiquette" and "texte".
const QString kTabLabel =
    QStringLiteral("Chaque ligne contient une tabulation : la partie gauche est lue comme étiquette.");

// What one example file must give. A non-empty `error` turns the case into a refusal: then only
// the missing table and the error text are checked, and format, columns, rows and warnings are
// ignored.
struct FileCase {
  const char* file;
  // Either "\r\n" or "\n". With "\n" the file may hold no CR anywhere; with "\r\n" in a CSV that
  // loads, the line ends are also counted against `rows`.
  const char* lineEnd;
  const char* format;  // empty when the import refuses the file
  QStringList columns;
  qsizetype rows;
  QStringList warnings;  // "Ligne n" stands for any record number when `anyLineNumbers`
  // Also drops the order of the warnings, because both lists are sorted before they are compared.
  bool anyLineNumbers;
  QString error;  // errorText of the refusal
};

// A path without a slash comes back whole: lastIndexOf gives -1, so mid starts at 0. For
// "reels/vins.csv" the slash is at 5 and mid(6) gives "vins.csv".
QString lastComponent(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

// The table the workspace holds after opening the file, or the import error.
struct Opened {
  // Null when the file was refused. Shared ownership keeps the table alive after the workspace
  // local to open() is gone.
  std::shared_ptr<const Table> table;
  QString error;
};

// Takes the path inside the example folder, but hands the import only the last component as the
// file's name. A failed read is recorded as a test failure without stopping, so the caller still
// gets a result to check.
Opened open(const QString& file) {
  const ExampleFileRead read = readExampleFile(file);
  EXPECT_TRUE(read.ok()) << file.toStdString() << " status " << read.status;
  Workspace workspace;
  // A refusal may come out as an exception. It is swallowed because the tests judge the outcome by
  // the workspace, through its table and its importError.
  try {
    loadDataset(workspace, read.text, lastComponent(file));
  } catch (const std::exception&) {
  }
  // The workspace is new for each call, so neither the table nor the error can be left over from
  // another file.
  return {workspace.table, workspace.importError};
}

// The coffee file's broken records: three with a ninth field, five cut after the currency.
QStringList cafeWarnings() {
  // QStringList(n, text) repeats the text n times, which makes 3 + 5 = 8 entries. They are already
  // written with "Ligne n", the form that withoutLineNumbers() gives to the real warnings.
  return QStringList(3, QStringLiteral("Ligne n : 9 champ(s) au lieu de 8 ; champs en trop ignorés.")) +
         QStringList(5,
                     QStringLiteral("Ligne n : 6 champ(s) au lieu de 8 ; champs manquants laissés vides."));
}

// The files made for the guides.
std::vector<FileCase> madeUpFileCases() {
  // Values follow the field order of FileCase, and the closing {} is an empty error: all these
  // files must load. Fields of nested JSON objects are expected as dotted columns, such as
  // "adresse.ville".
  return {
      {"fruits.csv", "\r\n", "csv", {"fruit", "sucre_brix", "acidite_ph"}, 450, {kSemicolon}, false, {}},
      {"logements.json",
       "\n",
       "json",
       {"id", "surface_m2", "pieces", "annee_construction", "etage", "ascenseur", "adresse.quartier",
        "adresse.ville", "prix_euros"},
       600,
       {},
       false,
       {}},
      {"glyphes.jsonl", "\n", "jsonl", {"forme", "pixels"}, 800, {}, false, {}},
      {"messages.csv",
       "\r\n",
       "csv",
       {"canal", "expediteur_connu", "message", "categorie"},
       1200,
       {},
       false,
       {}},
      {"avis.txt", "\n", "text", {"etiquette", "texte"}, 300, {kTabLabel}, false, {}},
  };
}

// The real data sets, in reels/.
std::vector<FileCase> realFileCases() {
  // Of the three CSV files here only vins.csv expects the separator warning; the other two must
  // load without any warning.
  return {
      {"reels/sms-spam.txt", "\n", "text", {"etiquette", "texte"}, 5574, {kTabLabel}, false, {}},
      {"reels/manchots.csv",
       "\n",
       "csv",
       {"espece", "ile", "longueur_bec_mm", "profondeur_bec_mm", "longueur_nageoire_mm", "masse_g", "sexe",
        "annee"},
       344,
       {},
       false,
       {}},
      {"reels/chiffres-8x8.jsonl", "\n", "jsonl", {"chiffre", "pixels", "origine"}, 5620, {}, false, {}},
      {"reels/vins.csv",
       "\n",
       "csv",
       {"couleur", "acidite_fixe", "acidite_volatile", "acide_citrique", "sucre_residuel", "chlorures",
        "so2_libre", "so2_total", "densite", "ph", "sulfates", "alcool", "qualite"},
       6497,
       {kSemicolon},
       false,
       {}},
      {"reels/revenus-adult.csv",
       "\n",
       "csv",
       {"age", "statut_emploi", "poids_echantillon", "diplome", "annees_etudes", "situation_familiale",
        "profession", "relation_foyer", "origine", "sexe", "gain_capital", "perte_capital", "heures_semaine",
        "pays", "revenu"},
       6000,
       {},
       false,
       {}},
  };
}

// The traps, in pieges/: files read with warnings, or refused.
std::vector<FileCase> trapFileCases() {
  // The first three load with warnings, the last three are refused and leave their table fields
  // empty. Where `anyLineNumbers` is false the order of the warnings counts: the unreadable
  // characters or the ragged lines come before the separator. In the Windows-1252 file, two of the
  // five replacement characters show in the column names.
  return {
      {"pieges/ventes-cafe-piegees.csv",
       "\r\n",
       "csv",
       {"id_ticket", "date", "boutique", "temperature_c", "prix_moyen", "devise", "commentaire",
        "ventes_cafes"},
       420,
       cafeWarnings(),
       true,
       {}},
      {"pieges/releves-windows-1252.csv",
       "\r\n",
       "csv",
       {"ville", "temp\uFFFDrature", "humidit\uFFFD"},
       3,
       {QStringLiteral(
            "5 caractère(s) illisible(s) (\uFFFD) : le fichier n’est probablement pas encodé en UTF-8 "
            "(Windows-1252 ?). Réenregistrez-le en UTF-8 depuis votre tableur ou votre éditeur."),
        kSemicolon},
       false,
       {}},
      {"pieges/colonnes-decalees.csv",
       "\r\n",
       "csv",
       {"produit", "prix", "stock"},
       4,
       {QStringLiteral("Ligne 3 : 2 champ(s) au lieu de 3 ; champs manquants laissés vides."),
        QStringLiteral("Ligne 4 : 4 champ(s) au lieu de 3 ; champs en trop ignorés."), kSemicolon},
       false,
       {}},
      {"pieges/guillemet-non-ferme.csv",
       "\n",
       "",
       {},
       0,
       {},
       false,
       QStringLiteral("Guillemet ouvrant sans guillemet fermant dans le fichier. Vérifiez les champs entre "
                      "guillemets.")},
      {"pieges/entete-seul.csv",
       "\n",
       "",
       {},
       0,
       {},
       false,
       QStringLiteral("Aucune ligne de données après l’en-tête.")},
      {"pieges/liste-de-nombres.json",
       "\n",
       "",
       {},
       0,
       {},
       false,
       QStringLiteral(
           "L’enregistrement 1 n’est pas un objet JSON. Chaque enregistrement doit être un objet { "
           "\"champ\": valeur, … }.")},
  };
}

// The single table of files, used both to check their contents and to check that they are shipped.
const std::vector<FileCase>& fileCases() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<FileCase> cases = [] {
    std::vector<FileCase> all;
    // The braces make a temporary list of three vectors that lives as long as the loop. Its
    // elements are const, so the cases are copied into `all`.
    for (const auto& part : {madeUpFileCases(), realFileCases(), trapFileCases()})
      all.insert(all.end(), part.begin(), part.end());
    return all;
  }();
  return cases;
}

// Multiset comparison with the record numbers of ragged-line warnings left out.
QStringList withoutLineNumbers(QStringList warnings) {
  // Anchored at the start, so only the record number is replaced and the field counts survive:
  // "Ligne 57 : 9 champ(s) au lieu de 8" becomes "Ligne n : 9 champ(s) au lieu de 8".
  static const QRegularExpression number(QStringLiteral("^Ligne \\d+ :"));
  for (QString& w : warnings) w.replace(number, QStringLiteral("Ligne n :"));
  // Sorting removes the order but keeps repeats, so three warnings of one kind and five of another
  // must still be found in exactly those numbers.
  warnings.sort();
  return warnings;
}

// Checks the raw bytes first, then the result of the import, for each file in the table.
TEST(ExampleFiles, EachFileReadsAsItsDescriptionSays) {
  for (const FileCase& c : fileCases()) {
    const QString file = QString::fromLatin1(c.file);
    SCOPED_TRACE(c.file);
    const QByteArray bytes = exampleFileBytes(file);
    // An ASSERT leaves the whole test, so the files after the failing one are not looked at. The
    // EXPECT checks below let the loop go on.
    ASSERT_FALSE(bytes.isEmpty());
    // Line ends: every record of a CRLF file ends with CRLF; an LF file holds no CR at all.
    EXPECT_TRUE(bytes.endsWith(c.lineEnd));
    // Wrapping in QByteArray compares the characters; comparing two plain `const char*` would
    // compare addresses.
    if (QByteArray(c.lineEnd) == "\n") EXPECT_FALSE(bytes.contains('\r'));
    // These three bytes are the UTF-8 byte order mark.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));

    const Opened opened = open(file);
    // The expected error alone decides which branch applies, whatever the import did. A file that
    // should load but is refused fails on the next line, which prints the import error.
    if (c.error.isEmpty()) {
      ASSERT_TRUE(opened.table) << opened.error.toStdString();
      EXPECT_EQ(opened.table->format, QString::fromLatin1(c.format));
      EXPECT_EQ(opened.table->columns, c.columns);
      EXPECT_EQ(opened.table->rowCount(), c.rows);
      // Both sides go through the same normalisation, since sorting only one of them could make
      // equal lists differ.
      if (c.anyLineNumbers)
        EXPECT_EQ(withoutLineNumbers(opened.table->warnings), withoutLineNumbers(c.warnings));
      else
        EXPECT_EQ(opened.table->warnings, c.warnings);
      // Holds only while line breaks inside quoted fields are bare LF. The coffee file has 420
      // records, so 421 CRLF, although six comments contain a line break; written as CRLF, those
      // six would bring the count to 427.
      if (QByteArray(c.lineEnd) == "\r\n" && QByteArray(c.format) == "csv")
        EXPECT_EQ(bytes.count("\r\n"), c.rows + 1);  // header and records, whatever their fields hold
    } else {
      // A refusal must leave no partial table behind.
      EXPECT_FALSE(opened.table);
      EXPECT_EQ(opened.error, c.error);
    }
  }
}

// Ties the table to the files built into the program: each file in the table must be shipped, and
// a name listed as absent must not be.
TEST(ExampleFiles, LibraryFilesThatAreShippedAreAllCovered) {
  std::set<QString> covered;
  for (const FileCase& c : fileCases()) covered.insert(QString::fromLatin1(c.file));
  // The failure does not look at `covered`. When such a file is shipped, its name has to leave
  // this list as well as enter the table.
  for (const char* absent : {"reels/ventes-annecy-2024.csv"})
    if (exampleFileShipped(QString::fromLatin1(absent)))
      ADD_FAILURE() << absent << " is shipped: add it to the table of files";
  for (const QString& file : covered) EXPECT_TRUE(exampleFileShipped(file)) << file.toStdString();
}

// Covers an unknown name, a path that climbs out at once, one that climbs out after entering a
// real folder, and the empty path. All four must give the same 404.
TEST(ExampleFiles, AMissingOrEscapingPathIsNotFound) {
  for (const char* file : {"absent.csv", "../CMakeLists.txt", "reels/../../README.md", ""}) {
    const ExampleFileRead read = readExampleFile(QString::fromLatin1(file));
    EXPECT_EQ(read.status, 404) << file;
    EXPECT_FALSE(read.ok());
  }
}

// What the guides count on: class sizes, missing values, faults, ranges.
enum class Count { equal, missing, notANumber, infinite, vectorOfLength, distinct, lineBreak };

// One expected count over a column, or over part of its rows. Column names are read as Latin-1 and
// cell values as UTF-8, so an accented column name would not match while an accented value would.
struct CountCase {
  const char* file;
  const char* column;
  Count kind;
  const char* value;  // the cell text (equal), the length (vectorOfLength); unused otherwise
  qsizetype expected;
  // Set both or neither: countOf() reads `whereValue` as soon as the filter column is in use.
  const char* whereColumn = nullptr;  // only rows whose cell in that column equals whereValue
  const char* whereValue = nullptr;
};

// Decides for one row whether it belongs to the count; countOf() adds up the answers.
bool counts(const Table& table, qsizetype row, qsizetype column, const CountCase& c) {
  const CellView cell = table.cell(row, column);
  switch (c.kind) {
    // Exact text, with no trimming or change of case, so two spellings of one shop count as
    // different values. numbers() is more lenient.
    case Count::equal:
      return cellString(cell) == QString::fromUtf8(c.value);
    case Count::missing:
      return isMissing(cell);
    // The cell holds something that does not read as a number. In the coffee file this is true of
    // all 420 values of "prix_moyen".
    case Count::notANumber:
      return readNumber(cell).reading == NumberReading::notANumber;
    // Finds the five temperatures that the cases also count by their text "inf", which shows that
    // the import reads that text as infinity.
    case Count::infinite:
      return readNumber(cell).isInfinite();
    // The length is written as text in `value`, "36" or "64", and converted here. A cell of
    // another kind is not counted, so expecting 800 of 800 proves that each row holds a vector of
    // that length.
    case Count::vectorOfLength:
      return cell.kind == CellKind::vector && cell.vector.size() == size_t(QByteArray(c.value).toInt());
    case Count::lineBreak:
      return cellString(cell).contains(u'\n');
    // Distinct values cannot be judged one row at a time, so countOf() collects them itself and
    // does not call this function for them.
    case Count::distinct:
      return false;
  }
  return false;
}

// The counts the guides give, file by file.
std::vector<CountCase> countCases() {
  // Many groups add up to the rows given in fileCases(), so both must change together: 4827 + 747
  // = 5574 messages, 1599 + 4898 = 6497 wines, 152 + 124 + 68 = 344 penguins. A filtered count
  // paired with an unfiltered one of the same size, such as the 2 missing sugar values, shows that
  // the other classes have none. The 5 missing coffee sales agree with the five records cut before
  // their last two fields.
  return {
      {"fruits.csv", "fruit", Count::equal, "citron", 150},
      {"fruits.csv", "fruit", Count::equal, "pomme", 150},
      {"fruits.csv", "fruit", Count::equal, "raisin", 150},
      {"fruits.csv", "sucre_brix", Count::missing, "", 2, "fruit", "raisin"},
      {"fruits.csv", "sucre_brix", Count::notANumber, "", 1, "fruit", "raisin"},
      {"fruits.csv", "sucre_brix", Count::missing, "", 2},
      {"fruits.csv", "acidite_ph", Count::missing, "", 1, "fruit", "pomme"},
      {"fruits.csv", "acidite_ph", Count::missing, "", 1},
      {"logements.json", "etage", Count::missing, "", 17},
      {"logements.json", "adresse.ville", Count::equal, "Lyonville", 600},
      {"logements.json", "adresse.quartier", Count::distinct, "", 4},
      {"logements.json", "id", Count::distinct, "", 600},
      {"glyphes.jsonl", "forme", Count::equal, "ligne_h", 160},
      {"glyphes.jsonl", "forme", Count::equal, "ligne_v", 160},
      {"glyphes.jsonl", "forme", Count::equal, "croix", 160},
      {"glyphes.jsonl", "forme", Count::equal, "carre", 160},
      {"glyphes.jsonl", "forme", Count::equal, "diagonale", 160},
      {"glyphes.jsonl", "pixels", Count::vectorOfLength, "36", 800},
      {"messages.csv", "canal", Count::equal, "sms", 718},
      {"messages.csv", "canal", Count::equal, "email", 482},
      {"messages.csv", "categorie", Count::equal, "spam", 476},
      {"messages.csv", "categorie", Count::equal, "legitime", 724},
      {"messages.csv", "expediteur_connu", Count::equal, "non", 428, "categorie", "spam"},
      {"messages.csv", "expediteur_connu", Count::equal, "oui", 575, "categorie", "legitime"},
      {"avis.txt", "etiquette", Count::equal, "positif", 150},
      {"avis.txt", "etiquette", Count::equal, "negatif", 150},
      {"reels/sms-spam.txt", "etiquette", Count::equal, "ham", 4827},
      {"reels/sms-spam.txt", "etiquette", Count::equal, "spam", 747},
      {"reels/manchots.csv", "espece", Count::equal, "Adelie", 152},
      {"reels/manchots.csv", "espece", Count::equal, "Gentoo", 124},
      {"reels/manchots.csv", "espece", Count::equal, "Chinstrap", 68},
      {"reels/manchots.csv", "ile", Count::distinct, "", 3},
      {"reels/manchots.csv", "longueur_bec_mm", Count::missing, "", 2},
      {"reels/manchots.csv", "masse_g", Count::missing, "", 2},
      {"reels/manchots.csv", "sexe", Count::equal, "NA", 11},
      {"reels/chiffres-8x8.jsonl", "origine", Count::equal, "entrainement-uci", 3823},
      {"reels/chiffres-8x8.jsonl", "origine", Count::equal, "test-uci", 1797},
      {"reels/chiffres-8x8.jsonl", "chiffre", Count::distinct, "", 10},
      {"reels/chiffres-8x8.jsonl", "pixels", Count::vectorOfLength, "64", 5620},
      {"reels/vins.csv", "couleur", Count::equal, "rouge", 1599},
      {"reels/vins.csv", "couleur", Count::equal, "blanc", 4898},
      {"reels/revenus-adult.csv", "statut_emploi", Count::equal, "?", 350},
      {"reels/revenus-adult.csv", "profession", Count::equal, "?", 352},
      {"reels/revenus-adult.csv", "pays", Count::equal, "?", 94},
      {"reels/revenus-adult.csv", "revenu", Count::equal, "<=50K", 4582},
      {"reels/revenus-adult.csv", "revenu", Count::equal, ">50K", 1418},
      {"pieges/ventes-cafe-piegees.csv", "id_ticket", Count::distinct, "", 420},
      {"pieges/ventes-cafe-piegees.csv", "date", Count::equal, "2025-01-01", 1},
      {"pieges/ventes-cafe-piegees.csv", "date", Count::equal, "2025-12-31", 1},
      {"pieges/ventes-cafe-piegees.csv", "boutique", Count::distinct, "", 10},
      {"pieges/ventes-cafe-piegees.csv", "temperature_c", Count::equal, "NA", 18},
      {"pieges/ventes-cafe-piegees.csv", "temperature_c", Count::equal, "?", 11},
      {"pieges/ventes-cafe-piegees.csv", "temperature_c", Count::equal, "inf", 5},
      {"pieges/ventes-cafe-piegees.csv", "temperature_c", Count::equal, "", 3},
      {"pieges/ventes-cafe-piegees.csv", "temperature_c", Count::infinite, "", 5},
      {"pieges/ventes-cafe-piegees.csv", "prix_moyen", Count::notANumber, "", 420},
      {"pieges/ventes-cafe-piegees.csv", "devise", Count::equal, "EUR", 420},
      {"pieges/ventes-cafe-piegees.csv", "commentaire", Count::equal,
       "Machine en panne, ventes, en partie, perdues", 20},
      {"pieges/ventes-cafe-piegees.csv", "commentaire", Count::lineBreak, "", 6},
      {"pieges/ventes-cafe-piegees.csv", "ventes_cafes", Count::missing, "", 5},
  };
}

// The rows of the column the case counts (the distinct values for Count::distinct), among
// the rows where `where` (when not -1) holds the case's value.
qsizetype countOf(const Table& table, qsizetype column, qsizetype where, const CountCase& c) {
  qsizetype n = 0;
  // Holds exact cell texts. Missing cells are not left out, so their text would count as one more
  // value.
  std::set<QString> distinct;
  for (qsizetype row = 0; row < table.rowCount(); ++row) {
    // The filter compares exact text too, unlike the one in numbers().
    if (where >= 0 && cellString(table.cell(row, where)) != QString::fromUtf8(c.whereValue)) continue;
    if (c.kind == Count::distinct)
      distinct.insert(cellString(table.cell(row, column)));
    else if (counts(table, row, column, c))
      ++n;
  }
  return c.kind == Count::distinct ? qsizetype(distinct.size()) : n;
}

// Runs each count on the imported table, not on the raw file, so it also depends on how the import
// reads empty and odd cells.
TEST(ExampleFiles, CountsTheGuidesRelyOn) {
  // Keeps each opened file, because the cases return to the same file many times and an import
  // reads all of its rows.
  std::map<QString, Opened> tables;
  for (const CountCase& c : countCases()) {
    SCOPED_TRACE(std::string(c.file) + " " + c.column + " " + c.value);
    const QString file = QString::fromLatin1(c.file);
    // The presence test uses count() because operator[] would insert an empty entry. After this
    // line, the lookups below find the stored result.
    if (!tables.count(file)) tables[file] = open(file);
    ASSERT_TRUE(tables[file].table);
    const Table& table = *tables[file].table;
    const qsizetype column = table.columnIndex(QString::fromLatin1(c.column));
    // A name the table does not have gives a negative index; stopping here keeps it from being
    // used to reach a cell.
    ASSERT_GE(column, 0);
    const qsizetype where = c.whereColumn ? table.columnIndex(QString::fromLatin1(c.whereColumn)) : -1;
    EXPECT_EQ(countOf(table, column, where, c), c.expected);
  }
}

// Values gathered by numbers() or by a test. min() and max() need at least one value. The mean of
// an empty list is 0/0, a NaN, which fails EXPECT_NEAR.
struct Numbers {
  std::vector<double> values;
  double min() const { return *std::min_element(values.begin(), values.end()); }
  double max() const { return *std::max_element(values.begin(), values.end()); }
  double mean() const {
    double sum = 0;
    for (double v : values) sum += v;
    return sum / double(values.size());
  }
};

// The finite numbers of a column, optionally of the rows whose `whereColumn` reads, trimmed
// and lower-cased, as `whereValue`.
Numbers numbers(const Table& table, const char* column, const char* whereColumn = nullptr,
                const char* whereValue = nullptr) {
  const qsizetype c = table.columnIndex(QString::fromLatin1(column));
  const qsizetype w = whereColumn ? table.columnIndex(QString::fromLatin1(whereColumn)) : -1;
  Numbers out;
  for (qsizetype row = 0; row < table.rowCount(); ++row) {
    // Only the cell is trimmed and lower-cased, so `whereValue` must already be in that form: a
    // cell " Gare " matches "gare", but asking for "Gare" would match nothing.
    if (w >= 0 && cellString(table.cell(row, w)).trimmed().toLower() != QString::fromUtf8(whereValue))
      continue;
    const ReadNumber n = readNumber(table.cell(row, c));
    // Leaving out infinities matters for mean(): a single one would make the whole average
    // infinite.
    if (n.isFinite()) out.values.push_back(n.value);
  }
  return out;
}

// Both ends must really occur in the data; staying inside the range is not enough.
TEST(ExampleFiles, RangesAsDescribed) {
  struct RangeCase {
    const char* file;
    const char* column;
    double min;
    double max;
  };
  const std::vector<RangeCase> cases = {
      {"logements.json", "surface_m2", 20, 176},
      {"logements.json", "pieces", 1, 8},
      {"logements.json", "annee_construction", 1900, 2023},
      {"logements.json", "etage", 0, 7},
      {"logements.json", "prix_euros", 58100, 683200},
      {"reels/vins.csv", "qualite", 3, 9},
      {"reels/manchots.csv", "annee", 2007, 2009},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.column);
    const Opened opened = open(QString::fromLatin1(c.file));
    ASSERT_TRUE(opened.table);
    const Numbers n = numbers(*opened.table, c.column);
    // Exact comparison of doubles works because all the bounds are whole numbers, which a double
    // holds exactly.
    EXPECT_EQ(n.min(), c.min);
    EXPECT_EQ(n.max(), c.max);
  }
}

// Compares the averages of each fruit, then looks at the one place where apples and lemons meet.
TEST(ExampleFiles, FruitsOverlapOnlyWhereTheGuideSaysSo) {
  const Opened opened = open(QStringLiteral("fruits.csv"));
  ASSERT_TRUE(opened.table);
  struct Mean {
    const char* fruit;
    double sugar;
    double ph;
  };
  // The tolerances keep the fruits apart. For acidity, apples may average 3.2 to 3.4 and grapes
  // 3.45 to 3.65; for sugar, lemons stay within 5.5 to 6.3 and apples within 11.7 to 12.5.
  for (const Mean& m : {Mean{"citron", 5.9, 2.4}, Mean{"pomme", 12.1, 3.3}, Mean{"raisin", 17.8, 3.55}}) {
    SCOPED_TRACE(m.fruit);
    EXPECT_NEAR(numbers(*opened.table, "sucre_brix", "fruit", m.fruit).mean(), m.sugar, 0.4);
    EXPECT_NEAR(numbers(*opened.table, "acidite_ph", "fruit", m.fruit).mean(), m.ph, 0.1);
  }
  // Some green apples are as acid as lemons.
  const Numbers apples = numbers(*opened.table, "acidite_ph", "fruit", "pomme");
  // The most acid apple must fall below 2.4, the average expected of lemons, without going under
  // 2.3.
  EXPECT_LT(apples.min(), 2.4);
  EXPECT_GE(apples.min(), 2.3);
}

// Averages the price per square metre of each home, so a large home weighs no more than a small
// one; dividing total price by total surface would give another figure.
TEST(ExampleFiles, PricePerSquareMetreFollowsTheQuarter) {
  const Opened opened = open(QStringLiteral("logements.json"));
  ASSERT_TRUE(opened.table);
  const Table& t = *opened.table;
  const qsizetype price = t.columnIndex(QStringLiteral("prix_euros"));
  const qsizetype surface = t.columnIndex(QStringLiteral("surface_m2"));
  const qsizetype quarter = t.columnIndex(QStringLiteral("adresse.quartier"));
  // Filled through operator[], which starts an empty list the first time a quarter is met.
  std::map<QString, Numbers> perQuarter;
  for (qsizetype row = 0; row < t.rowCount(); ++row)
    perQuarter[cellString(t.cell(row, quarter))].values.push_back(readNumber(t.cell(row, price)).value /
                                                                  readNumber(t.cell(row, surface)).value);
  // An unexpected fifth quarter, or a second spelling of one, stops the test here.
  ASSERT_EQ(perQuarter.size(), 4u);
  // The tolerance is 5 % of each expected value: 4180 to 4620 for "centre", 3800 to 4200 for
  // "parc". These two ranges overlap slightly, so the test does not by itself prove their order.
  for (const auto& [name, euros] : std::map<QString, double>{{QStringLiteral("centre"), 4400},
                                                             {QStringLiteral("parc"), 4000},
                                                             {QStringLiteral("gare"), 3400},
                                                             {QStringLiteral("peripherie"), 2600}})
    EXPECT_NEAR(perQuarter[name].mean(), euros, 0.05 * euros) << name.toStdString();
}

// Checks two relations in the faulty coffee file: the order of the shops by average sales, and the
// effect of temperature once the differences between shops are removed.
TEST(ExampleFiles, CoffeeSalesFollowTheShopAndFallWithWarmth) {
  const Opened opened = open(QStringLiteral("pieges/ventes-cafe-piegees.csv"));
  ASSERT_TRUE(opened.table);
  const Table& t = *opened.table;
  // numbers() folds case and outer spaces, so the various spellings of one shop enter the same
  // average.
  const double gare = numbers(t, "ventes_cafes", "boutique", "gare").mean();
  const double nord = numbers(t, "ventes_cafes", "boutique", "nord").mean();
  const double sud = numbers(t, "ventes_cafes", "boutique", "sud").mean();
  EXPECT_GT(gare, nord);
  EXPECT_GT(nord, sud);
  // Least-squares slope of sales on temperature within each shop, pooled.
  const qsizetype shop = t.columnIndex(QStringLiteral("boutique"));
  const qsizetype temperature = t.columnIndex(QStringLiteral("temperature_c"));
  const qsizetype sales = t.columnIndex(QStringLiteral("ventes_cafes"));
  const qsizetype comment = t.columnIndex(QStringLiteral("commentaire"));
  // Pairs of temperature and sales, grouped by shop.
  std::map<QString, std::vector<std::pair<double, double>>> points;
  for (qsizetype row = 0; row < t.rowCount(); ++row) {
    const ReadNumber x = readNumber(t.cell(row, temperature));
    const ReadNumber y = readNumber(t.cell(row, sales));
    // One infinite temperature would turn the means, and then the slope, into NaN. Rows with a
    // comment are left out too, among them the 20 that report a broken machine and lost sales.
    if (!x.isFinite() || !y.isFinite() || !isMissing(t.cell(row, comment))) continue;
    // Same folding as in numbers(). Without it each spelling would form its own small group,
    // centred on its own mean.
    points[cellString(t.cell(row, shop)).trimmed().toLower()].push_back({x.value, y.value});
  }
  double sxy = 0, sxx = 0;
  for (const auto& [name, list] : points) {
    // Centring on the shop's own means removes the gap between busy and quiet shops, which would
    // otherwise mix with the effect of temperature.
    double mx = 0, my = 0;
    for (const auto& [x, y] : list) mx += x, my += y;
    mx /= double(list.size());
    my /= double(list.size());
    // The sums run over all shops. With points (10, 60) and (20, 40), the means are 15 and 50, sxy
    // is -50 - 50 = -100 and sxx is 25 + 25 = 50, a slope of -2.
    for (const auto& [x, y] : list) sxy += (x - mx) * (y - my), sxx += (x - mx) * (x - mx);
  }
  // Accepts -2.4 to -1.6, about two sales fewer for each extra degree.
  EXPECT_NEAR(sxy / sxx, -2, 0.4);
}

}  // namespace
}  // namespace kelvora
