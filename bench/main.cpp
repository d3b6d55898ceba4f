// kelvora-bench <name> [args...]: runs one benchmark; "all" runs each in name order.
#include "bench/bench_registry.h"

#include <cstdio>
#include <cstring>

namespace kelvora::bench {
// The map is built on the first call, so registrars in other source files can use it during static
// initialisation, whatever order those files initialise in.
std::map<std::string, BenchFunction>& benchRegistry() {
  static std::map<std::string, BenchFunction> registry;
  return registry;
}
}  // namespace kelvora::bench

int main(int argc, char** argv) {
  using namespace kelvora::bench;
  auto& registry = benchRegistry();
  if (argc < 2 || registry.find(argv[1]) == registry.end()) {
    if (argc >= 2 && std::strcmp(argv[1], "all") == 0) {
      int status = 0;
      for (const auto& [name, fn] : registry) {
        std::printf("== %s\n", name.c_str());
        std::fflush(stdout);
        // Shifting by one gives the benchmark its own name as argv[0] and its options from index
        // 1. Or-ing keeps any failure while the remaining benchmarks still run.
        status |= fn(argc - 1, argv + 1);
      }
      return status;
    }
    std::fprintf(stderr, "usage: kelvora-bench <all");
    for (const auto& [name, fn] : registry) std::fprintf(stderr, "|%s", name.c_str());
    std::fprintf(stderr, "> [options]\n");
    return 2;
  }
  return registry[argv[1]](argc - 1, argv + 1);
}
