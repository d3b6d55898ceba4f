// kelvora-bench startup [--runs N]
// Starts the real program (the kelvora executable beside this one) offscreen N times (10 by
// default), each in a fresh empty data folder, and times each start from the launch of the
// process to the end of its window's first paint, which the program reports on its standard
// output when KELVORA_STARTUP_PROBE is set. Prints as its last line
//   startup: <ms> ms to the first drawn window (median of N)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_registry.h"
#include "bench/c_number.h"

extern char** environ;

namespace kelvora::bench {
namespace {

std::filesystem::path programBesideThisOne() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kelvora";
}

// The environment of one start: offscreen, with the probe, and its settings and data folder
// in `home` so that no start finds what an earlier one left.
std::vector<std::string> startEnvironment(const std::string& home) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    for (const char* replaced : {"QT_QPA_PLATFORM=", "HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=",
                                 "XDG_CACHE_HOME=", "KELVORA_STARTUP_PROBE="})
      if (entry.rfind(replaced, 0) == 0) goto skip;
    env.push_back(entry);
  skip:;
  }
  env.push_back("QT_QPA_PLATFORM=offscreen");
  env.push_back("KELVORA_STARTUP_PROBE=1");
  env.push_back("HOME=" + home);
  env.push_back("XDG_DATA_HOME=" + home + "/data");
  env.push_back("XDG_CONFIG_HOME=" + home + "/config");
  env.push_back("XDG_CACHE_HOME=" + home + "/cache");
  return env;
}

// One start; returns milliseconds to the "drawn" line, or a negative value on failure.
double timeOneStart(const std::filesystem::path& program, const std::string& home) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<std::string> env = startEnvironment(home);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    return -1;
  }
  std::string output;
  char buffer[256];
  double ms = -1;
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
    output.append(buffer, size_t(n));
    if (output.find("drawn\n") != std::string::npos) {
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      break;
    }
  }
  close(pipeEnds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return ms;
}

int runStartupBench(int argc, char** argv) {
  int runs = 10;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[++i]));

  const std::filesystem::path program = programBesideThisOne();
  if (!std::filesystem::exists(program)) {
    std::fprintf(stderr, "startup: %s not found (build the kelvora target)\n", program.c_str());
    return 1;
  }
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() /
        ("kelvora-startup-" + std::to_string(getpid()) + "-" + std::to_string(run));
    std::filesystem::create_directories(home);
    const double ms = timeOneStart(program, home.string());
    std::filesystem::remove_all(home);
    if (ms < 0) {
      std::fprintf(stderr, "startup: run %d did not report a drawn window\n", run + 1);
      return 1;
    }
    std::printf("run %d: %s ms\n", run + 1, fixed(ms, 1).c_str());
    std::fflush(stdout);
    times.push_back(ms);
  }
  std::sort(times.begin(), times.end());
  const size_t n = times.size();
  const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  std::printf("startup: %s ms to the first drawn window (median of %zu)\n", fixed(median, 0).c_str(), n);
  return 0;
}

const BenchRegistrar reg("startup", &runStartupBench);

}  // namespace
}  // namespace kelvora::bench
