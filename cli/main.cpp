// kelvora-cli <command> [arguments]: one subcommand per file; exit status 1 on a usage error.
// kelvora-cli --help (or -h, help) writes the list of commands on the standard output and succeeds.
#include <QCoreApplication>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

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
  return command->second.run(argc - 1, argv + 1);
}
