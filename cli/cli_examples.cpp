// kelvora-cli examples: the ids of the guided examples of the catalogue, one per line (annecy
// among them, whose data the user prepares from the DVF file: see prepare-dvf).
// kelvora-cli example ID: the project that loading that example makes in the program (its data,
// its whole preset and its guide), as a ".kelvora" document on the standard output. A teacher
// prepares a class from it; `kelvora-cli train` trains it. An unknown id, or an example whose
// file is neither shipped nor prepared, is refused with a French message on the standard error, exit status 2.
#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <cstdio>

#include "cli/cli_registry.h"
#include "interface/documents/project_document.h"
#include "interface/guide/example_catalogue.h"
#include "interface/guide/example_files.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/core/install_layout.h"
#include "src/data_folder.h"
#include "interface/shell/workspace/example_actions.h"
#include "interface/shell/workspace/project_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"

namespace kelvora::cli {
namespace {

QStringList catalogueIds() {
  QStringList ids;
  for (const ExampleEntry& entry : exampleCatalogue()) ids << entry.id;
  return ids;
}

void fail(const QString& message) { std::fprintf(stderr, "%s\n", qPrintable(message)); }

// The prepared example files of the program beside this command (the Annecy sales its home
// view prepared): its data folder's "exemples", looked for where the program keeps its data,
// without creating anything.
void findPreparedExamples() {
  const QString programDir = QCoreApplication::applicationDirPath();
  QStringList candidates;
  if (!isInstalledProgram(programDir)) candidates << QDir(programDir).filePath(QStringLiteral("Kelvora-donnees"));
  if (const auto profile = profileDataFolder()) candidates << *profile;
  for (const QString& folder : candidates) {
    const QString examples = QDir(folder).filePath(QStringLiteral("exemples"));
    if (QDir(examples).exists()) {
      setPreparedExampleFolder(examples);
      return;
    }
  }
}

int runExamples(int argc, char**) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: kelvora-cli examples\n");
    return 1;
  }
  for (const QString& id : catalogueIds()) std::printf("%s\n", qPrintable(id));
  return 0;
}

int runExample(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvora-cli example ID\n");
    return 1;
  }
  const QString id = QString::fromLocal8Bit(argv[1]);
  const ExampleEntry* entry = findExample(id);
  findPreparedExamples();
  if (!entry) {
    fail(QStringLiteral("Exemple inconnu : « %1 ». Exemples disponibles : %2.")
             .arg(id.size() > 100 ? id.left(100) + QStringLiteral("…") : id, catalogueIds().join(QStringLiteral(", "))));
    return 2;
  }
  if (!exampleFileAvailable(entry->file)) {
    fail(QStringLiteral("Les données de l’exemple « %1 » ne sont pas fournies avec le programme : "
                        "préparez-les depuis le fichier des DVF géolocalisées avec le bouton « Choisir le fichier "
                        "DVF… » de l’accueil, ou avec kelvora-cli prepare-dvf FICHIER, à enregistrer sous "
                        "« exemples/%2 » dans le dossier de données.")
             .arg(id, entry->file));
    return 2;
  }
  // What the program's card does, then what its save writes.
  Workspace workspace;
  UiState ui;
  loadExample(workspace, ui, *entry);
  if (!workspace.dataset()) {
    fail(ui.toasts().isEmpty() ? workspace.importError() : ui.toasts().back().text);
    return 2;
  }
  try {
    const std::string document = writeProjectDocument(buildProjectDocument(workspace));
    std::fwrite(document.data(), 1, document.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
  } catch (const std::exception& e) {
    fail(errorText(e));
    return 2;
  }
}

const CliRegistrar examples("examples", "", &runExamples);
const CliRegistrar example("example", "ID", &runExample);

}  // namespace
}  // namespace kelvora::cli
