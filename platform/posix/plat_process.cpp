// Process handles (pidfds): identity, exit code and signals. Closing, and
// who reaps, is plat_reap.cpp's.
#include "platform/plat_process.h"
#include "platform/posix/posix_internal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool bSignal(VdHandle hProcess, int iSignal) {
  if (iPosixPidfdSignal(hProcess, iSignal) != 0) return bPosixFail(errno);
  return true;
}

// waitid on the pidfd; si_pid 0 while the child runs.
bool bWaitId(VdHandle hProcess, int iOptions, siginfo_t *spInfo) {
  return iPosixPidfdWait(hProcess, iOptions | WEXITED | WNOHANG, spInfo) == 0;
}

} // namespace

VdHandle hPlatOpenProcess(int iPid) {
  if (iPid <= 0) return hPosixFail(ESRCH);
  int h = iPosixPidfdOpen(iPid);
  if (h < 0) return hPosixFail(errno);
  return h;
}

int iPlatProcessId(VdHandle hProcess) {
  char szPath[64];
  snprintf(szPath, sizeof szPath, "/proc/self/fdinfo/%d", hProcess);
  char szInfo[1024];
  const int n = iPosixReadProcFile(AT_FDCWD, szPath, szInfo, sizeof szInfo);
  if (n < 0) return iPosixFail(errno);
  const char *cp = strstr(szInfo, "\nPid:");
  if (cp == nullptr) return iPosixFail(EBADF);
  int iPid = -1;
  if (sscanf(cp + 5, "%d", &iPid) != 1 || iPid <= 0) return iPosixFail(ESRCH);
  return iPid;
}

bool bPlatGetExitCode(VdHandle hProcess, int *ipCode) {
  siginfo_t info;
  if (!bWaitId(hProcess, WNOWAIT, &info)) return bPosixFail(errno);
  int iCode = VD_STILL_ACTIVE;
  if (info.si_pid != 0) {
    iCode = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
  }
  if (ipCode) *ipCode = iCode;
  return true;
}

bool bPlatTerminateProcess(VdHandle hProcess) { return bSignal(hProcess, SIGKILL); }

bool bPlatContinueProcess(VdHandle hProcess) { return bSignal(hProcess, SIGCONT); }

bool bPlatProcessStopped(VdHandle hProcess) {
  int iPid = iPlatProcessId(hProcess);
  if (iPid <= 0) return false;
  char szPath[64];
  snprintf(szPath, sizeof szPath, "/proc/%d/stat", iPid);
  char szStat[512];
  if (iPosixReadProcFile(AT_FDCWD, szPath, szStat, sizeof szStat) <= 0) return false;
  // The name in parentheses may hold anything, ')' included: the state
  // follows the last one.
  const char *cp = strrchr(szStat, ')');
  return cp != nullptr && cp[1] == ' ' && cp[2] == 'T';
}

int iPlatResumeHeldChild(VdHandle hChild) {
  if (!bPlatProcessStopped(hChild)) return 0;
  return bPlatContinueProcess(hChild) ? 1 : -1;
}

int iPlatAttributeListEntries(void **ppInitialize, void **ppUpdate, void **ppDelete) {
  // A launch hands the child exactly its standard streams (every other
  // descriptor is close-on-exec): there are no lists to offer.
  if (ppInitialize) *ppInitialize = nullptr;
  if (ppUpdate) *ppUpdate = nullptr;
  if (ppDelete) *ppDelete = nullptr;
  return 0;
}

void vPlatCloseHandle(VdHandle h) {
  if (h == VD_NULL_HANDLE) return;
  vPosixCloseProcess(h);
}
