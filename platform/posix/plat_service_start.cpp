// Starting a service: its ImagePath runs detached (a new session, standard
// streams on the null device, in "/"), with one end of a socket pair as
// descriptor 3 named by VD_SCM_FD, and the start is over once the process
// has connected through it or has failed to.
//
// The program is the grandchild: the child that forks it only makes the
// session and ends at once, so the service belongs to nobody here and no
// zombie stays with the starter. Failures of the child and the grandchild
// (setsid, fork, exec) come back through a close-on-exec pipe, as the
// grandchild's pid does.
#include "platform/posix/plat_service_internal.h"

#include "platform/plat_cmdline.h"
#include "platform/plat_error.h"
#include "platform/plat_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace vdsvc;

namespace {

constexpr int kChannelFd = 3;
const char kChannelVariable[] = "VD_SCM_FD=3";
constexpr size_t kMaxWords = 512;

// What the child and the grandchild tell the starter.
enum ReportKind { kServicePid = 1, kFailure = 2 };
struct Report {
  int iKind;
  int iValue;
};

struct Plan {
  const char *cpPath;
  char **cppArgv;
  char **cppEnv;
};

void vReport(int fd, int iKind, int iValue) {
  const Report report{iKind, iValue};
  ssize_t n;
  do n = write(fd, &report, sizeof report);
  while (n < 0 && errno == EINTR);
}

[[noreturn]] void vFailChild(int iReportFd) {
  vReport(iReportFd, kFailure, errno);
  _exit(127);
}

// The grandchild, between fork and exec: async-signal-safe calls only.
[[noreturn]] void vService(const Plan &plan, int iChannel, int iReportFd) {
  sigset_t set;
  sigemptyset(&set);
  sigprocmask(SIG_SETMASK, &set, nullptr);
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  for (int iSig = 1; iSig < NSIG; ++iSig)
    if (iSig != SIGKILL && iSig != SIGSTOP) sigaction(iSig, &sa, nullptr);
  // Everything first above the numbers it goes to, so no dup2 below lands
  // on a descriptor still needed.
  const int iNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  const int iHighNull = iNull < 0 ? -1 : fcntl(iNull, F_DUPFD_CLOEXEC, 10);
  const int iHighChannel = fcntl(iChannel, F_DUPFD_CLOEXEC, 10);
  const int iHighReport = fcntl(iReportFd, F_DUPFD_CLOEXEC, 10);
  if (iHighReport < 0) _exit(127);
  iReportFd = iHighReport;
  if (iHighNull < 0 || iHighChannel < 0) vFailChild(iReportFd);
  for (int fd = 0; fd < 3; ++fd)
    if (dup2(iHighNull, fd) < 0) vFailChild(iReportFd);
  if (dup2(iHighChannel, kChannelFd) < 0) vFailChild(iReportFd);
  if (chdir("/") != 0) vFailChild(iReportFd);
  if (close_range(kChannelFd + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = kChannelFd + 1; fd < 4096; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  execve(plan.cpPath, plan.cppArgv, plan.cppEnv);
  vFailChild(iReportFd);
}

// The child: a session of its own for the service, then gone.
[[noreturn]] void vIntermediate(const Plan &plan, int iChannel, int iReportFd) {
  if (setsid() < 0) vFailChild(iReportFd);
  const pid_t pid = fork();
  if (pid == 0) vService(plan, iChannel, iReportFd);
  if (pid < 0) vFailChild(iReportFd);
  vReport(iReportFd, kServicePid, static_cast<int>(pid));
  _exit(0);
}

// Runs the plan; the child end of the channel goes to the service. 0, or
// the errno of what failed.
int iSpawn(const Plan &plan, int iChildChannel) {
  int aiReport[2];
  if (pipe2(aiReport, O_CLOEXEC) != 0) return errno;
  const pid_t pid = fork();
  if (pid == 0) {
    close(aiReport[0]);
    vIntermediate(plan, iChildChannel, aiReport[1]);
  }
  int iFailure = pid < 0 ? errno : 0;
  close(aiReport[1]);
  if (pid > 0) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    // The pipe ends once the grandchild has exec'd or died.
    Report report{};
    ssize_t n;
    for (;;) {
      n = read(aiReport[0], &report, sizeof report);
      if (n < 0 && errno == EINTR) continue;
      if (n != static_cast<ssize_t>(sizeof report)) break;
      if (report.iKind == kFailure && iFailure == 0) iFailure = report.iValue ? report.iValue : ECHILD;
    }
  }
  close(aiReport[0]);
  return iFailure;
}

// The service's first message: a report (connected), or the reason it
// could not start.
bool bAwaitConnection(int fd) {
  if (!bAwaitReadable(fd, kConnectTimeoutMs)) return false;
  char szText[512];
  ssize_t n;
  do n = recv(fd, szText, sizeof szText, MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  Message message;
  if (n <= 0 || !bParseMessage(szText, static_cast<size_t>(n), &message))
    return bFailWith(kErrorProcessAborted);
  if (message.bHasError) return bFailWith(message.iError);
  return message.bHasStatus || bFailWith(kErrorProcessAborted);
}

// The starter's environment without any VD_SCM_FD of its own, and the
// channel's number; null (last error set) when memory is short.
char **cppServiceEnv() {
  size_t iCount = 0;
  while (environ != nullptr && environ[iCount] != nullptr) ++iCount;
  char **cpp = new (std::nothrow) char *[iCount + 2];
  if (cpp == nullptr) {
    errno = ENOMEM;
    bFailFromSystem();
    return nullptr;
  }
  size_t iOut = 0;
  for (size_t i = 0; i < iCount; ++i)
    if (strncmp(environ[i], "VD_SCM_FD=", 10) != 0) cpp[iOut++] = environ[i];
  cpp[iOut++] = const_cast<char *>(kChannelVariable);
  cpp[iOut] = nullptr;
  return cpp;
}

bool bLaunch(const char *cpName, const Plan &plan) {
  int aiChannel[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, aiChannel) != 0)
    return bFailFromSystem();
  char szHello[VD_SC_NAME_MAX + 16];
  bool bOk = bFormat(szHello, sizeof szHello, "name=%s\n", cpName);
  if (bOk && send(aiChannel[0], szHello, strlen(szHello), MSG_NOSIGNAL) < 0)
    bOk = bFailFromSystem();
  if (bOk) {
    const int iFailure = iSpawn(plan, aiChannel[1]);
    // The service holds the only other copy of its end now: when it ends,
    // the wait below sees the channel close.
    close(aiChannel[1]);
    aiChannel[1] = -1;
    if (iFailure != 0) errno = iFailure, bOk = bFailFromSystem();
  }
  if (bOk) bOk = bAwaitConnection(aiChannel[0]);
  const int iErrno = errno;
  if (aiChannel[1] >= 0) close(aiChannel[1]);
  close(aiChannel[0]);
  errno = iErrno;
  return bOk;
}

bool bStartLocked(const char *cpName, const char *cpCommand) {
  StatusRecord record;
  vReadStatus(cpName, &record);
  if (bRunning(record)) return bFailWith(VD_ERROR_SERVICE_ALREADY_RUNNING);
  char szWords[sizeof(VdServiceConfig::szBinaryPathName) * 2];
  char *apWords[kMaxWords];
  if (iPlatSplitCommand(cpCommand, szWords, sizeof szWords, apWords, kMaxWords) <= 0)
    return (errno = ENOENT), bFailFromSystem();
  char szPath[4096];
  if (iPlatFindProgram(apWords[0], szPath, sizeof szPath) != 0) return false;
  char **cppEnv = cppServiceEnv();
  if (cppEnv == nullptr) return false;
  const bool bOk = bLaunch(cpName, Plan{szPath, apWords, cppEnv});
  const int iErrno = errno;
  delete[] cppEnv;
  errno = iErrno;
  return bOk;
}

}  // namespace

bool bPlatStartService(VdScHandle hService) {
  VdScRec *sp = spCheckHandle(hService, VD_SC_SERVICE);
  VdServiceConfig config;
  if (sp == nullptr || !bPlatQueryServiceConfig(hService, &config)) return false;
  // Starts of one service take turns: a second starter finds the first's
  // service running.
  char szLock[4200];
  if (!bRunFile(sp->szName, ".start", szLock, sizeof szLock, true)) return false;
  const int fd = open(szLock, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return bFailFromSystem();
  int iRc;
  do iRc = flock(fd, LOCK_EX);
  while (iRc != 0 && errno == EINTR);
  if (iRc != 0) {
    const int iErrno = errno;
    close(fd);
    errno = iErrno;
    return bFailFromSystem();
  }
  const bool bOk = bStartLocked(sp->szName, config.szBinaryPathName);
  const int iErrno = errno;
  close(fd);
  errno = iErrno;
  return bOk;
}
