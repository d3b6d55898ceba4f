// The worker's confinement, applied in a forked child: what it keeps works, and each
// forbidden call kills the process instead of running.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sandbox/confinement.h"

namespace kelvora {
namespace {

// Runs `attempt` in a child after the full confinement; returns the child's wait status.
int statusAfterConfinement(const std::function<void()>& attempt) {
  // Confinement cannot be undone, so it is applied in a child and the test program keeps its own
  // rights.
  const pid_t child = fork();
  if (child == 0) {
    // Both steps return an empty text on success. Status 90 marks a failed setup, distinct from
    // the 0 and 1 used by the tests.
    if (!leaveProcessBare().empty() || !confineSystemCalls().empty()) _exit(90);
    attempt();
    // Reached when the attempt returns, so a call that is merely refused with an error ends in
    // status 0, not in a signal. _exit also keeps the child from running the test program's exit
    // handlers.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST(SandboxConfinement, ForbiddenCallsKillTheProcess) {
  struct Case {
    const char* name;
    std::function<void()> attempt;
  };
  const std::vector<Case> cases = {
      {"open", [] { open("/etc/passwd", O_RDONLY); }},
      {"openat", [] { openat(AT_FDCWD, "/tmp", O_RDONLY | O_DIRECTORY); }},
      {"socket", [] { socket(AF_INET, SOCK_STREAM, 0); }},
      {"execve",
       [] {
         char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
         execve("/bin/true", argv, nullptr);
       }},
      {"fork", [] { fork(); }},
      {"write to another descriptor", [] { write(5, "x", 1); }},
      {"executable memory",
       [] { mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0); }},
  };
  for (const Case& c : cases) {
    const int status = statusAfterConfinement(c.attempt);
    // SIGSYS is the signal the kernel sends for a system call refused by a filter; dying from
    // another signal does not count.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) << c.name << ": status " << status;
  }
}

TEST(SandboxConfinement, WhatTheWorkerNeedsStillWorks) {
  const int status = statusAfterConfinement([] {
    // Memory (large blocks are mapped), time, output.
    std::vector<char> block(std::size_t(64) << 20, 'x');
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // One million nanoseconds, that is 1 ms.
    const timespec nap{0, 1000000};
    nanosleep(&nap, nullptr);
    // A write of zero bytes still makes the system call but prints nothing.
    if (write(STDOUT_FILENO, "", 0) != 0 || block[12345] != 'x') _exit(1);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(SandboxConfinement, TheProcessIsLeftBare) {
  // Opened before the fork, so the child inherits two descriptors whose numbers it knows.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  if (child == 0) {
    // Makes sure that the environment holds something to clear; set in the child, it does not
    // reach the parent.
    setenv("KELVORA_SECRET", "1", 1);
    if (!leaveProcessBare().empty()) _exit(90);
    // Room enough for "/"; in a directory with a long path getcwd fails and the check is false.
    char cwd[16] = {};
    // F_GETFD fails on a descriptor that is not open, so -1 for both ends means they were closed.
    const bool closed = fcntl(fds[0], F_GETFD) == -1 && fcntl(fds[1], F_GETFD) == -1;
    const bool empty = environ == nullptr || environ[0] == nullptr;
    const bool root = getcwd(cwd, sizeof cwd) && std::strcmp(cwd, "/") == 0;
    _exit(closed && empty && root ? 0 : 1);
  }
  close(fds[0]);
  close(fds[1]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
}  // namespace kelvora
