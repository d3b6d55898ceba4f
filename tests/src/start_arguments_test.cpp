/*
 * Runs readStartArguments over a table of command lines: the first usable file becomes either the
 * import path or the project path, and arguments left aside produce notices.
 */
#include "src/start_arguments.h"

#include <gtest/gtest.h>

#include <QDir>

#include "qt_printers.h"

using namespace kelvora;

TEST(StartArguments, FirstDataOrProjectFileIsOpenedEverythingElseIsSaid) {
  // Relative arguments are resolved against the current folder, so their expected paths are built
  // at run time.
  const QString cwd = QDir::currentPath();
  // A model does not use up the single place, so a.csv after it is still opened. Extensions match
  // in capitals too, and notes.pdf is passed on as an import despite its type.
  const struct {
    QStringList arguments;
    QString importPath;
    QString projectPath;
    QStringList notices;
  } cases[] = {
      {{}, {}, {}, {}},
      {{"/tmp/manchots.csv"}, "/tmp/manchots.csv", {}, {}},
      {{"donnees/iris.json"}, cwd + "/donnees/iris.json", {}, {}},
      {{"cours/Manchots.KELVORA"}, {}, cwd + "/cours/Manchots.KELVORA", {}},
      {{"/tmp/cours.kelvora", "/tmp/a.csv"},
       {},
       "/tmp/cours.kelvora",
       {"Kelvora : « /tmp/a.csv » est ignoré : un seul fichier est ouvert au démarrage."}},
      {{"/tmp/reseau.KVMODEL", "/tmp/a.csv"},
       "/tmp/a.csv",
       {},
       {"Kelvora : « /tmp/reseau.KVMODEL » est ignoré : l’ouverture des modèles n’est pas encore disponible "
        "dans cette version."}},
      {{"/tmp/a.csv", "/tmp/b.tsv"},
       "/tmp/a.csv",
       {},
       {"Kelvora : « /tmp/b.tsv » est ignoré : un seul fichier est ouvert au démarrage."}},
      {{"--version", "/tmp/notes.pdf"},
       "/tmp/notes.pdf",
       {},
       {"Kelvora : option inconnue ignorée : « --version »"}},
  };
  for (const auto& c : cases) {
    const StartArguments read = readStartArguments(c.arguments);
    // Names the failing row, since all rows share the same checks.
    const QString label = c.arguments.join(' ');
    EXPECT_EQ(read.importPath, c.importPath) << label.toStdString();
    EXPECT_EQ(read.projectPath, c.projectPath) << label.toStdString();
    EXPECT_EQ(read.notices, c.notices) << label.toStdString();
  }
}
