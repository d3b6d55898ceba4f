// The worker's confinement on Windows: a Job Object of its own (one process, no child, a cap on
// its memory, no access to the desktop, the clipboard or global atoms, killed with its job),
// a low integrity level (no writing where the learner's files are), and no code made at run
// time where the system offers that policy.
#include "sandbox/confinement.h"

#include <windows.h>

#include <string>
#include <vector>

namespace kelvora {

namespace {

std::string failure(const char* what) { return std::string(what) + " : erreur " + std::to_string(GetLastError()); }

// Far above the interpreter's own 32 MiB, so that the interpreter's limit answers first; it
// only stops what escapes that limit.
constexpr SIZE_T kProcessMemoryBytes = SIZE_T(1) << 30;

// Held for the life of the process: closing the last handle of the job kills the worker.
HANDLE job = nullptr;

bool lowerIntegrity() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_DEFAULT | TOKEN_QUERY, &token)) return false;
  SID_IDENTIFIER_AUTHORITY authority = SECURITY_MANDATORY_LABEL_AUTHORITY;
  PSID low = nullptr;
  bool done = false;
  if (AllocateAndInitializeSid(&authority, 1, SECURITY_MANDATORY_LOW_RID, 0, 0, 0, 0, 0, 0, 0, &low)) {
    TOKEN_MANDATORY_LABEL label{};
    label.Label.Attributes = SE_GROUP_INTEGRITY;
    label.Label.Sid = low;
    done = SetTokenInformation(token, TokenIntegrityLevel, &label,
                               DWORD(sizeof label + GetLengthSid(low))) != FALSE;
    FreeSid(low);
  }
  CloseHandle(token);
  return done;
}

// Windows 8.1 and later; looked up at run time so that older systems still start the worker.
void forbidDynamicCode() {
  using SetPolicy = BOOL(WINAPI*)(PROCESS_MITIGATION_POLICY, PVOID, SIZE_T);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto set = kernel ? reinterpret_cast<SetPolicy>(
                                reinterpret_cast<void*>(GetProcAddress(kernel, "SetProcessMitigationPolicy")))
                          : nullptr;
  if (!set) return;
  PROCESS_MITIGATION_DYNAMIC_CODE_POLICY code{};
  code.ProhibitDynamicCode = 1;
  set(ProcessDynamicCodePolicy, &code, sizeof code);
  PROCESS_MITIGATION_EXTENSION_POINT_DISABLE_POLICY extensions{};
  extensions.DisableExtensionPoints = 1;
  set(ProcessExtensionPointDisablePolicy, &extensions, sizeof extensions);
}

}  // namespace

std::string leaveProcessBare() {
  // The environment, emptied one name at a time (the block is copied first: removing a name
  // changes it).
  std::vector<std::wstring> names;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
      const std::wstring entry(p);
      const std::size_t equals = entry.find(L'=', 1);  // names such as "=C:" start with '='
      if (equals != std::wstring::npos) names.push_back(entry.substr(0, equals));
    }
    FreeEnvironmentStringsW(block);
  }
  for (const std::wstring& name : names) SetEnvironmentVariableW(name.c_str(), nullptr);
  // No handle but the three standard ones is inherited by the worker (its parent passes only
  // those); the working folder moves to the root of the system's drive.
  wchar_t windows[MAX_PATH];
  const UINT n = GetSystemWindowsDirectoryW(windows, MAX_PATH);
  if (n >= 3 && n < MAX_PATH) {
    windows[3] = L'\0';
    if (!SetCurrentDirectoryW(windows)) return failure("SetCurrentDirectory");
  }
  return {};
}

std::string confineSystemCalls() {
  // A crash shows no dialog and leaves no report.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return failure("CreateJobObject");
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_ACTIVE_PROCESS | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                            JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION |
                                            JOB_OBJECT_LIMIT_PROCESS_MEMORY;
  limits.BasicLimitInformation.ActiveProcessLimit = 1;
  limits.ProcessMemoryLimit = kProcessMemoryBytes;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits))
    return failure("SetInformationJobObject");
  JOBOBJECT_BASIC_UI_RESTRICTIONS ui{};
  ui.UIRestrictionsClass = JOB_OBJECT_UILIMIT_DESKTOP | JOB_OBJECT_UILIMIT_DISPLAYSETTINGS |
                           JOB_OBJECT_UILIMIT_EXITWINDOWS | JOB_OBJECT_UILIMIT_GLOBALATOMS |
                           JOB_OBJECT_UILIMIT_HANDLES | JOB_OBJECT_UILIMIT_READCLIPBOARD |
                           JOB_OBJECT_UILIMIT_SYSTEMPARAMETERS | JOB_OBJECT_UILIMIT_WRITECLIPBOARD;
  if (!SetInformationJobObject(job, JobObjectBasicUIRestrictions, &ui, sizeof ui))
    return failure("JobObjectBasicUIRestrictions");
  if (!AssignProcessToJobObject(job, GetCurrentProcess())) return failure("AssignProcessToJobObject");
  // Where the system has them; a system without them still has the job's limits.
  lowerIntegrity();
  forbidDynamicCode();
  return {};
}


}  // namespace kelvora
