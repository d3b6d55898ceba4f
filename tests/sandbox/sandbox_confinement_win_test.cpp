// The worker's confinement on Windows, in a child process (this test program started again):
// once confined, a commit beyond the job's memory cap is refused, no second process can be
// started, and the process runs at low integrity. Wine accepts these settings without enforcing
// them, so there the cases are skipped; on Windows they must hold.
#include <gtest/gtest.h>
#include <windows.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include "sandbox/confinement.h"

namespace kelvora {
namespace {

constexpr const char* kChildVariable = "KELVORA_CONFINEMENT_CHILD";

bool underWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// What the confined child found, one bit per refusal that did not happen.
enum Escape : int { memoryGranted = 1, processStarted = 2, integrityKept = 4, confinementFailed = 8 };

int confinedChild() {
  if (!leaveProcessBare().empty() || !confineSystemCalls().empty()) return confinementFailed;
  int escapes = 0;
  if (VirtualAlloc(nullptr, SIZE_T(1536) << 20, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE)) escapes |= memoryGranted;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  wchar_t command[] = L"cmd.exe /c exit 0";
  if (CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
    escapes |= processStarted;
  HANDLE token = nullptr;
  char label[256];
  DWORD size = 0;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
      GetTokenInformation(token, TokenIntegrityLevel, label, sizeof label, &size)) {
    const PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(label)->Label.Sid;
    if (*GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1) > SECURITY_MANDATORY_LOW_RID)
      escapes |= integrityKept;
  }
  return escapes;
}

TEST(SandboxConfinementWindows, TheConfinedWorkerGetsNoMoreMemoryNoProcessAndLowIntegrity) {
  if (qEnvironmentVariableIsSet(kChildVariable)) {
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), UINT(confinedChild()));
  }
  if (underWine()) GTEST_SKIP() << "Wine accepts job limits and integrity levels without enforcing them";
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
  child.setProcessEnvironment(environment);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=SandboxConfinementWindows.*")});
  ASSERT_TRUE(child.waitForFinished(30000));
  const int escapes = child.exitCode();
  EXPECT_EQ(escapes & confinementFailed, 0);
  EXPECT_EQ(escapes & memoryGranted, 0) << "a commit beyond the job's memory cap was granted";
  EXPECT_EQ(escapes & processStarted, 0) << "the confined process started another one";
  EXPECT_EQ(escapes & integrityKept, 0) << "the confined process kept its integrity level";
}

}  // namespace
}  // namespace kelvora
