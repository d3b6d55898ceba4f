#include "sandbox/confinement.h"

#include <fcntl.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kelvora {

namespace {

std::string failure(const char* what, int error) { return std::string(what) + " : " + std::strerror(error); }

void closeDescriptorsAbove2() {
  if (close_range(3, ~0U, 0) == 0) return;
  // Kernels without close_range: every possible descriptor, one by one.
  rlimit files{};
  const rlim_t last = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                          ? files.rlim_cur
                          : rlim_t(65536);
  for (rlim_t fd = 3; fd < last; ++fd) close(int(fd));
}

// One allowed call, possibly only with some arguments; a name this architecture does not
// have is skipped.
struct Rule {
  const char* name;
  unsigned argumentCount = 0;
  scmp_arg_cmp argument{};
};

}  // namespace

std::string leaveProcessBare() {
  closeDescriptorsAbove2();
  if (clearenv() != 0) return "clearenv";
  if (chdir("/") != 0) return failure("chdir", errno);
  return {};
}

std::string confineSystemCalls() {
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return failure("PR_SET_NO_NEW_PRIVS", errno);
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
  if (!filter) return "seccomp_init";
  const scmp_datum_t self = scmp_datum_t(getpid());
  const Rule rules[] = {
      // Requests in, replies out; glibc's fatal messages go to standard error.
      {"read", 1, SCMP_A0(SCMP_CMP_EQ, STDIN_FILENO)},
      {"write", 1, SCMP_A0(SCMP_CMP_EQ, STDOUT_FILENO)},
      {"write", 1, SCMP_A0(SCMP_CMP_EQ, STDERR_FILENO)},
      {"writev", 1, SCMP_A0(SCMP_CMP_EQ, STDERR_FILENO)},
      // Memory, never executable.
      {"mmap", 1, SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)},
      {"mprotect", 1, SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)},
      {"munmap"},
      {"mremap"},
      {"brk"},
      {"madvise"},
      // The watchdog's sleep, the interpreter's deadline, the threads' handover.
      {"futex"},
      {"clock_gettime"},
      {"clock_nanosleep"},
      {"nanosleep"},
      {"sched_yield"},
      {"pause"},
      // Signals: the crash handler's return, and abort() raising SIGABRT at this process.
      {"rt_sigreturn"},
      // A sleep cut short by a stop (the program suspended from its terminal, a debugger, a
      // frozen control group) is resumed by the kernel through this call once the process goes
      // on; refused, every stopped and continued worker would be killed. It only takes up the
      // interrupted call, whose arguments were checked when it began.
      {"restart_syscall"},
      {"rt_sigprocmask"},
      {"getpid"},
      {"gettid"},
      {"tgkill", 1, SCMP_A0(SCMP_CMP_EQ, self)},
      {"exit"},
      {"exit_group"},
  };
  for (const Rule& rule : rules) {
    const int call = seccomp_syscall_resolve_name(rule.name);
    if (call == __NR_SCMP_ERROR) continue;
    const int added = rule.argumentCount == 0
                          ? seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0)
                          : seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 1, rule.argument);
    if (added != 0) {
      seccomp_release(filter);
      return failure(rule.name, -added);
    }
  }
  // The worker has two threads by now: the filter is put on both at once.
  if (const int set = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1); set != 0) {
    seccomp_release(filter);
    return failure("SCMP_FLTATR_CTL_TSYNC", -set);
  }
  const int loaded = seccomp_load(filter);
  seccomp_release(filter);
  if (loaded != 0) return failure("seccomp_load", -loaded);
  return {};
}

}  // namespace kelvora
