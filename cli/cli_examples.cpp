// kelvora-cli examples: the ids of the guided examples this program ships, one per line.
// kelvora-cli example ID: the project that loading that example makes in the program (its data,
// its whole preset and its guide), as a ".kelvora" document on the standard output. A teacher
// prepares a class from it; `kelvora-cli train` trains it. An unknown id, or an example whose
// file is not shipped, is refused with a French message on the standard error, exit status 2.
#include <QStringList>
#include <cstdio>

#include "cli/cli_registry.h"
#include "interface/documents/project_document.h"
#include "interface/guide/example_catalogue.h"
#include "interface/guide/example_files.h"
#include "interface/shell/core/errors.h"
#include "interface/shell/workspace/example_actions.h"
#include "interface/shell/workspace/project_actions.h"
#include "interface/shell/workspace/ui_state.h"
#include "interface/shell/workspace/workspace.h"

namespace kelvora::cli {
namespace {

QStringList shippedIds() {
  QStringList ids;
  for (const ExampleEntry& entry : exampleCatalogue())
    if (exampleFileShipped(entry.file)) ids << entry.id;
  return ids;
}

void fail(const QString& message) { std::fprintf(stderr, "%s\n", qPrintable(message)); }

int runExamples(int argc, char**) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: kelvora-cli examples\n");
    return 1;
  }
  for (const QString& id : shippedIds()) std::printf("%s\n", qPrintable(id));
  return 0;
}

int runExample(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvora-cli example ID\n");
    return 1;
  }
  const QString id = QString::fromLocal8Bit(argv[1]);
  const ExampleEntry* entry = findExample(id);
  if (!entry || !exampleFileShipped(entry->file)) {
    fail(QStringLiteral("Exemple inconnu : « %1 ». Exemples disponibles : %2.")
             .arg(id.size() > 100 ? id.left(100) + QStringLiteral("…") : id,
                  shippedIds().join(QStringLiteral(", "))));
    return 2;
  }
  // What the program's card does, then what its save writes.
  Workspace workspace;
  UiState ui;
  loadExample(workspace, ui, *entry);
  if (!workspace.dataset) {
    fail(ui.toasts().isEmpty() ? workspace.importError : ui.toasts().back().text);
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
