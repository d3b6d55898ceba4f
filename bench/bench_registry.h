// Subcommands of kelvora-bench register themselves here, one file each (bench_<name>.cpp):
//   static const BenchRegistrar reg("import", &runImportBench);
#pragma once

#include <map>
#include <string>

namespace kelvora::bench {

using BenchFunction = int (*)(int argc, char** argv);

std::map<std::string, BenchFunction>& benchRegistry();

struct BenchRegistrar {
  BenchRegistrar(const char* name, BenchFunction fn) { benchRegistry()[name] = fn; }
};

}  // namespace kelvora::bench
