// kelvora-cli <command> [arguments]: one subcommand per file; exit status 1 on a usage error,
// 2 with {"error": message, "hint": hint or null} on a failure.
// kelvora-cli --help (or -h, help) writes the list of commands on the standard output and succeeds.
#include <QCoreApplication>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "cli/cli_project.h"
#include "cli/cli_registry.h"

namespace kelvora::cli {
std::map<std::string, CliCommand>& cliRegistry() {
  static std::map<std::string, CliCommand> registry;
  return registry;
}
}  // namespace kelvora::cli

int main(int argc, char** argv) {
  using namespace kelvora::cli;
#ifdef _WIN32
  // The same bytes as on Linux: no "\r\n" for each "\n" written.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  QCoreApplication app(argc, argv);
  const auto& registry = cliRegistry();
  const auto usage = [&](std::FILE* to) {
    std::fprintf(to, "usage:\n");
    for (const auto& [name, entry] : registry)
      std::fprintf(to, "  kelvora-cli %s %s\n", name.c_str(), entry.arguments.c_str());
  };
  const std::string first = argc >= 2 ? argv[1] : "";
  if (first == "--help" || first == "-h" || first == "help") {
    usage(stdout);
    return 0;
  }
  const auto command = registry.find(first);
  if (command == registry.end()) {
    usage(stderr);
    return 1;
  }
  // Each command reports its own failures; whatever escapes it still ends in the JSON error
  // object and status 2, never in an abort.
  try {
    return command->second.run(argc - 1, argv + 1);
  } catch (const std::exception& e) {
    printJson(
        failureJson(e, QStringLiteral("exécuter la commande « %1 »").arg(QString::fromLocal8Bit(argv[1]))));
  } catch (...) {
    printJson(kelvora::Json{{"error", "Erreur inattendue : la commande s’est arrêtée."}, {"hint", nullptr}});
  }
  return 2;
}
