// Subcommands of kelvora-cli register themselves here, one file each (cli_<name>.cpp):
//   static const CliRegistrar reg("read", "FILE", &runRead);
#pragma once

#include <map>
#include <string>

namespace kelvora::cli {

using CliFunction = int (*)(int argc, char** argv);

struct CliCommand {
  std::string arguments;  // shown in the usage line
  CliFunction run;
};

std::map<std::string, CliCommand>& cliRegistry();

struct CliRegistrar {
  CliRegistrar(const char* name, const char* arguments, CliFunction fn) { cliRegistry()[name] = {arguments, fn}; }
};

}  // namespace kelvora::cli
