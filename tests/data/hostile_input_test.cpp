// Inputs built to cost a reader more than their size: deep nesting, a header of delimiters,
// files that are not files. Each is read in a child process whose address space is capped a
// little above what it already uses, so that a reader growing faster than its input fails.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "interface/data/parse_data_file.h"
#include "interface/data/utf8_decoder.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/user_file.h"
#include "qt_printers.h"

#ifdef __linux__
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace kelvora;

namespace {

QString repeated(const char* piece, qsizetype times) { return QString::fromLatin1(piece).repeated(times); }

// What the read gave: the columns and rows, or the error's message.
QString outcome(const QString& text, const QString& fileName) {
  // Catching std::exception, not ImportError alone, also turns a std::bad_alloc raised under the
  // memory cap into a text for the case to judge, instead of letting it escape.
  try {
    const Table t = parseDataFile(text, fileName);
    return QStringLiteral("%1 colonne(s), %2 ligne(s)").arg(t.columnCount()).arg(t.rowCount());
  } catch (const std::exception& e) {
    return errorText(e);
  }
}

#ifdef __linux__
// Runs `check` in a child allowed `budget` bytes of address space beyond what the test already
// holds; true when it returned true there.
bool withinMemory(qint64 budget, const std::function<bool()>& check) {
  // Read before the fork, since the cap is relative to what the test process holds at that moment.
  // The first field of statm is the total virtual size in pages, the same quantity RLIMIT_AS
  // bounds in bytes, hence the multiplication by the page size.
  QFile status(QStringLiteral("/proc/self/statm"));
  if (!status.open(QIODevice::ReadOnly)) return false;
  const qint64 pages = status.readAll().split(' ').value(0).toLongLong();
  // The limit is set after the fork, in the child alone: set in the test process, it would bind
  // each later case and test as well.
  const pid_t child = fork();
  if (child == 0) {
    const rlim_t cap = rlim_t(pages * sysconf(_SC_PAGESIZE) + budget);
    const rlimit limit{cap, cap};
    setrlimit(RLIMIT_AS, &limit);
    bool ok = false;
    try {
      ok = check();
    } catch (...) {
    }
    // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent,
    // which could print pending test output a second time. An exception out of check leaves ok
    // false and so ends here with status 1.
    _exit(ok ? 0 : 1);
  }
  int result = 0;
  waitpid(child, &result, 0);
  // A child killed by a signal, as when deep recursion exhausts the stack, did not exit normally
  // and so counts as a failure.
  return WIFEXITED(result) && WEXITSTATUS(result) == 0;
}
#endif

// The text is a function, not a string, so that the input is built inside the child and counts
// against its budget. The expectation is a predicate because some messages are held only to a
// prefix or a length.
struct Case {
  const char* what;
  QString fileName;
  std::function<QString()> text;
  std::function<bool(const QString&)> expected;
};

}  // namespace

TEST(HostileInput, DeepOrWideTextsCostMemoryInProportionToTheirSize) {
#ifndef __linux__
  GTEST_SKIP() << "address space capped with setrlimit";
#else
  // At 200000 levels the text is about 1.2 million characters and the single column's name,
  // "a.a.…a", has 399999. Keeping the full name of each level would take 1 + 3 + … + 399999 =
  // 4×10^10 characters, far beyond the budget.
  constexpr qsizetype kLevels = 200000;
  const std::vector<Case> cases = {
      {"nested objects in a list of records", QStringLiteral("d.json"),
       [] { return QStringLiteral("[") + repeated("{\"a\":", kLevels) + u'1' + repeated("}", kLevels) + u']'; },
       [](const QString& r) { return r == QStringLiteral("1 colonne(s), 1 ligne(s)"); }},
      {"nested objects never closed (the describing parser reads them)", QStringLiteral("d.json"),
       [] { return QStringLiteral("[") + repeated("{\"a\":", kLevels); },
       [](const QString& r) { return r.startsWith(QStringLiteral("JSON invalide : ")); }},
      {"nested objects on a line", QStringLiteral("d.jsonl"),
       [] { return repeated("{\"a\":", kLevels) + u'1' + repeated("}", kLevels) + u'\n'; },
       [](const QString& r) { return r == QStringLiteral("1 colonne(s), 1 ligne(s)"); }},
      {"many members at the bottom of a deep path", QStringLiteral("d.json"),
       [] {
         // Each of the 20000 members sits under a path of 40000 characters ("a." 20000 times).
         // Writing out all the full names would take some 800 million characters, so the refusal
         // for too many columns has to come without holding them.
         QString t = QStringLiteral("[") + repeated("{\"a\":", 20000) + QStringLiteral("{");
         for (int k = 0; k < 20000; ++k) t += QStringLiteral("\"b%1\":1,").arg(k);
         // Drops the comma after the last member, which would make the text invalid JSON and hide
         // the column limit behind a syntax error.
         t.chop(1);
         // 20001 braces: 20000 for the nested objects and one for the object holding the members.
         return t + repeated("}", 20001) + u']';
       },
       [](const QString& r) { return r == QStringLiteral("20000 colonnes : la limite est 500."); }},
      {"a list a million levels deep", QStringLiteral("d.jsonl"),
       [] { return QStringLiteral("{\"a\":") + repeated("[", 1000000) + repeated("]", 1000000) + u'}'; },
       [](const QString& r) { return r == QStringLiteral("1 colonne(s), 1 ligne(s)"); }},
      {"a number of four million digits, quoted back by the parser", QStringLiteral("n.json"),
       [] { return QStringLiteral("[{\"a\":") + repeated("1", 4 << 20) + QStringLiteral("}]"); },
       [](const QString& r) { return r.startsWith(QStringLiteral("JSON invalide : ")) && r.size() < 400; }},
      {"a header of four million commas", QStringLiteral("c.csv"),
       [] { return repeated(",", 4 << 20) + QStringLiteral("\n1\n"); },
       [](const QString& r) { return r == QStringLiteral("4194305 colonnes : la limite est 500."); }},
  };
  for (const Case& c : cases) {
    // 400 MiB beyond the present size, for the input and the table together.
    EXPECT_TRUE(withinMemory(qint64(400) << 20, [&] {
      const QString result = outcome(c.text(), c.fileName);
      if (c.expected(result)) return true;
      // Cut to 200 characters because a result may quote a column or a number of megabytes.
      std::fprintf(stderr, "%s: %s\n", c.what, qPrintable(result.left(200)));
      return false;
    })) << c.what;
  }
#endif
}

TEST(HostileInput, DeepNamesAreReadWhole) {
  // The flattened name of a deep member, and an empty object deep down, named by its path.
  const Table t = parseDataFile(QStringLiteral("[") + repeated("{\"a\":", 3000) + QStringLiteral("{}") +
                                    repeated("}", 3000) + QStringLiteral(",{\"b\":{\"c\":[1,\"x\"]}}]"),
                                QStringLiteral("d.json"));
  ASSERT_EQ(t.columns.size(), 2);
  // 3000 levels give "a." 3000 times less the final dot, 5999 characters. The empty object at the
  // bottom has no value, yet it still makes a column.
  EXPECT_EQ(t.columns[0], repeated("a.", 3000).chopped(1));
  EXPECT_EQ(t.columns[1], QStringLiteral("b.c"));
  EXPECT_TRUE(t.warnings.contains(QStringLiteral("Champ « b.c » : liste non numérique conservée comme texte JSON.")));
  // Names built along a path and written whole are the same names; siblings after a nested
  // object are named from the enclosing level again.
  const Table u = parseDataFile(
      QStringLiteral("[{\"x\":{\"y\":{},\"z\":{\"w\":1}},\"v\":2,\"x.z.w\":3,\"x.y\":null},{\"x\":{\"z\":{\"w\":4}}}]"),
      QStringLiteral("n.json"));
  // Columns keep the order in which their names first appear. The literal member "x.z.w" has the
  // same flattened name as the nested w, so it adds no column and its 3 replaces the 1 in the
  // first row.
  EXPECT_EQ(u.columns, QStringList({"x.y", "x.z.w", "v"}));
  EXPECT_EQ(u.cell(0, 1).number, 3);
  EXPECT_EQ(u.cell(1, 1).number, 4);
  EXPECT_EQ(u.cell(1, 2).kind, CellKind::missing);
}

TEST(HostileInput, OnlyRegularFilesAreRead) {
#ifndef __linux__
  GTEST_SKIP() << "FIFOs and /dev/zero";
#else
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString fifo = dir.filePath(QStringLiteral("tube.csv"));
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
  // reader that opened it first would hang the test.
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString zero = dir.filePath(QStringLiteral("zero.csv"));
  // A link to an endless device: its name looks like an ordinary CSV file, so the kind of the
  // link's target has to be judged.
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
  const QString folder = dir.filePath(QStringLiteral("dossier.csv"));
  ASSERT_TRUE(QDir().mkdir(folder));
  for (const QString& path : {fifo, zero, folder}) {
    const QString name = QFileInfo(path).fileName();
    const QString expected = QStringLiteral("« %1 » n’est pas un fichier.").arg(name);
    try {
      readTextFile(path);
      ADD_FAILURE() << name.toStdString() << " was read";
    } catch (const KelvoraError& e) {
      EXPECT_EQ(e.message(), expected);
    }
    try {
      // The limit's own message, "trop", must not appear: /dev/zero would pass 1000 bytes at once,
      // so the expected message shows that the kind of file is judged before its size.
      readUserFile(path, 1000, QStringLiteral("trop"));
      ADD_FAILURE() << name.toStdString() << " was read";
    } catch (const KelvoraError& e) {
      EXPECT_EQ(e.message(), expected);
    }
  }
#endif
}

TEST(HostileInput, NoReadGoesPastTheLimit) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A sparse file one byte over the import limit: refused as too large once the limit and one
  // byte are read, whatever its size.
  QFile big(dir.filePath(QStringLiteral("grand.csv")));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  // 52428800 is 50 × 1024 × 1024. Resizing sets the length without writing 50 MiB of data.
  ASSERT_TRUE(big.resize(52428800 + 1));
  big.close();
  try {
    readTextFile(big.fileName());
    ADD_FAILURE() << "read whole";
  } catch (const ImportError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Fichier trop volumineux (plus de 50 Mo)."));
  }
  QFile small(dir.filePath(QStringLiteral("p.kelvora")));
  ASSERT_TRUE(small.open(QIODevice::WriteOnly));
  small.write("0123456789");
  small.close();
  // The limit is inclusive: ten bytes pass a limit of 10, while a limit of 9 refuses them with the
  // caller's message.
  EXPECT_EQ(readUserFile(small.fileName(), 10, QStringLiteral("trop")), QByteArray("0123456789"));
  try {
    readUserFile(small.fileName(), 9, QStringLiteral("trop"));
    ADD_FAILURE() << "read past the limit";
  } catch (const KelvoraError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("trop"));
  }
}

TEST(HostileInput, JsonFaultsAreDescribedInFrench) {
  // Columns count from 1 and point at the last character read: in the first text that is the brace
  // after "tru", the tenth. When the text ends too soon the column is one past its end, 9 for
  // eight characters.
  const std::pair<const char*, QString> cases[] = {
      {"[{\"a\":tru}]",
       "JSON invalide : erreur de syntaxe dans une valeur : valeur inconnue ; dernier élément lu : « \"a\":tru} » "
       "(ligne 1, colonne 10)"},
      {"[{\"a\":1,}]",
       "JSON invalide : erreur de syntaxe dans une clé d’objet : trouvé « } » ; attendu : un texte (ligne 1, "
       "colonne 9)"},
      {"[{\"a\":1}",
       "JSON invalide : erreur de syntaxe dans une liste : trouvé la fin du texte ; attendu : « ] » (ligne 1, "
       "colonne 9)"},
      {"[{\"a\":-}]",
       "JSON invalide : erreur de syntaxe dans une valeur : nombre invalide : chiffre attendu après « - » ; "
       "dernier élément lu : « -} » (ligne 1, colonne 8)"},
      {"[{\"a\":1e999999999999999999999}]",
       "JSON invalide : nombre hors des limites « 1e999999999999999999999 » (ligne 1, colonne 29)"},
  };
  // errorText puts the hint after the message, so the hint these cases share is added here once
  // instead of in each entry.
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(outcome(QString::fromUtf8(text), QStringLiteral("f.json")),
              expected + QStringLiteral(" Pour un enregistrement par ligne, utilisez l’extension .jsonl."))
        << text;
  EXPECT_EQ(outcome(QStringLiteral("{\"a\":1}\n\n{\"a\":\"x\ty\"}\n"), QStringLiteral("f.jsonl")),
            QStringLiteral("Ligne 3 : JSON invalide (erreur de syntaxe dans une valeur : texte invalide : le "
                           "caractère de contrôle U+0009 (HT) doit être écrit \\u0009 ou \\t ; dernier élément "
                           "lu : « \"x<U+0009> », colonne 8)."));
}
