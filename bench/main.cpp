// kelvora-bench <name> [args...]: runs one benchmark; "all" runs each in name order, each in
// a process of its own: several of them make their own application object, screen and
// temporary files, which one process cannot hold twice.
#include "bench/bench_registry.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

extern char** environ;

namespace kelvora::bench {
// The map is built on the first call, so registrars in other source files can use it during static
// initialisation, whatever order those files initialise in.
std::map<std::string, BenchFunction>& benchRegistry() {
  static std::map<std::string, BenchFunction> registry;
  return registry;
}
}  // namespace kelvora::bench

namespace {

// Runs this program again as `kelvora-bench name args...` and returns its exit status (1 when
// it could not start or did not end normally).
int runAlone(const char* self, const std::string& name, int argc, char** argv) {
  std::vector<char*> arguments{const_cast<char*>(self), const_cast<char*>(name.c_str())};
  for (int i = 2; i < argc; ++i) arguments.push_back(argv[i]);
  arguments.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, arguments.data(), environ) != 0) {
    std::fprintf(stderr, "%s: could not start\n", name.c_str());
    return 1;
  }
  int status = 0;
  pid_t ended = -1;
  do {
    ended = waitpid(child, &status, 0);
  } while (ended < 0 && errno == EINTR);
  if (ended < 0) return 1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  std::fprintf(stderr, "%s: ended by signal %d\n", name.c_str(), WTERMSIG(status));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kelvora::bench;
  auto& registry = benchRegistry();
  if (argc < 2 || registry.find(argv[1]) == registry.end()) {
    if (argc >= 2 && std::strcmp(argv[1], "all") == 0) {
      int status = 0;
      for (const auto& entry : registry) {
        std::printf("== %s\n", entry.first.c_str());
        std::fflush(stdout);
        status |= runAlone(argv[0], entry.first, argc, argv);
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
