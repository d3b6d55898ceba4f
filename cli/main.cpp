// kelvora-cli <command> [arguments]: one subcommand per file; exit status 1 on a usage error.
#include <QCoreApplication>
#include <cstdio>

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
  const auto command = argc >= 2 ? registry.find(argv[1]) : registry.end();
  if (command == registry.end()) {
    std::fprintf(stderr, "usage:\n");
    for (const auto& [name, entry] : registry)
      std::fprintf(stderr, "  kelvora-cli %s %s\n", name.c_str(), entry.arguments.c_str());
    return 1;
  }
  return command->second.run(argc - 1, argv + 1);
}
