// Starting children: fork, set the child up (streams, work directory, the
// command's redirections), exec the program itself. A failure of any of
// these travels back through a close-on-exec pipe, so a launch either runs
// the program or fails at once with the system's reason.
#include "common/cmdline_split.h"
#include "platform/plat_process.h"
#include "platform/posix/posix_internal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// Everything the child needs, prepared before fork: after it only
// async-signal-safe calls are allowed.
struct ChildPlan {
  const char *cpPath;
  char **cppArgv;
  const char *cpWorkDir;
  int aiMode[3];
  int aiHandle[3];
  const PosixRedirect *spRedirects;
  int iRedirects;
};

bool bRegularFile(const std::string &sPath, int *ipErrno) {
  struct stat st {};
  if (stat(sPath.c_str(), &st) != 0) {
    *ipErrno = errno;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *ipErrno = EACCES;
    return false;
  }
  return true;
}

// The program's path: a name with '/' as given (a relative one from the
// caller's current directory, as the other backend takes it), a bare name
// from PATH, like the shell and execvp.
bool bResolveProgram(const char *cpProgram, std::string &sPath) {
  if (cpProgram == nullptr || *cpProgram == '\0') return bPosixFail(ENOENT);
  int iErrno = ENOENT;
  if (strchr(cpProgram, '/') != nullptr) {
    sPath = cpProgram;
    if (cpProgram[0] != '/') {
      char szCwd[4096];
      if (getcwd(szCwd, sizeof szCwd) == nullptr) return bPosixFail(errno);
      sPath = std::string(szCwd) + "/" + cpProgram;
    }
    return bRegularFile(sPath, &iErrno) || bPosixFail(iErrno);
  }
  const char *cpPath = getenv("PATH");
  std::string sDirs = cpPath ? cpPath : "/usr/local/bin:/usr/bin:/bin";
  size_t iStart = 0;
  bool bDenied = false;
  for (;;) {
    size_t iEnd = sDirs.find(':', iStart);
    std::string sDir = sDirs.substr(iStart, iEnd == std::string::npos ? std::string::npos : iEnd - iStart);
    std::string sCandidate = (sDir.empty() ? std::string(".") : sDir) + "/" + cpProgram;
    if (bRegularFile(sCandidate, &iErrno)) {
      if (access(sCandidate.c_str(), X_OK) == 0) {
        sPath = sCandidate;
        return true;
      }
      bDenied = true;
    }
    if (iEnd == std::string::npos) break;
    iStart = iEnd + 1;
  }
  return bPosixFail(bDenied ? EACCES : ENOENT);
}

[[noreturn]] void vChildFail(int iErrFd) {
  int iErrno = errno;
  ssize_t n;
  do n = write(iErrFd, &iErrno, sizeof iErrno);
  while (n < 0 && errno == EINTR);
  _exit(127);
}

// Runs in the child between fork and exec.
[[noreturn]] void vChild(const ChildPlan &plan, int iErrFd) {
  // The report channel must survive the stream set-up below, which may
  // overwrite any descriptor below 3.
  if (iErrFd < 3) {
    int fd = fcntl(iErrFd, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) _exit(127);
    iErrFd = fd;
  }
  if (setpgid(0, 0) != 0) vChildFail(iErrFd);
  sigset_t set;
  sigemptyset(&set);
  sigprocmask(SIG_SETMASK, &set, nullptr);
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  for (int iSig = 1; iSig < NSIG; ++iSig) {
    if (iSig != SIGKILL && iSig != SIGSTOP) sigaction(iSig, &sa, nullptr);
  }
  // Every source first above 2, so no dup2 below overwrites a source that
  // happens to sit on a standard number.
  int aiSource[3] = {-1, -1, -1};
  for (int i = 0; i < 3; ++i) {
    if (plan.aiMode[i] == VD_STD_HANDLE) {
      aiSource[i] = fcntl(plan.aiHandle[i], F_DUPFD_CLOEXEC, 3);
    } else if (plan.aiMode[i] == VD_STD_NULL) {
      int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
      aiSource[i] = fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 3);
    } else {
      continue;
    }
    if (aiSource[i] < 0) vChildFail(iErrFd);
  }
  for (int i = 0; i < 3; ++i) {
    if (aiSource[i] >= 0) {
      if (dup2(aiSource[i], i) < 0) vChildFail(iErrFd);
    } else if (fcntl(i, F_GETFD) >= 0) {
      fcntl(i, F_SETFD, 0);
    }
  }
  if (plan.cpWorkDir && *plan.cpWorkDir && chdir(plan.cpWorkDir) != 0) vChildFail(iErrFd);
  // After the change of directory: a relative file is taken from the work
  // directory, as a shell started there would take it.
  if (iPosixApplyRedirections(plan.spRedirects, plan.iRedirects) != 0) vChildFail(iErrFd);
  // Whatever a library opened without close-on-exec does not reach the child.
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < 4096; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  execve(plan.cpPath, plan.cppArgv, environ);
  vChildFail(iErrFd);
}

// 0 when the child reached exec, else the child's errno (the child is then
// reaped here).
int iAwaitExec(int iReadFd, pid_t pid) {
  int iErrno = 0;
  ssize_t n;
  do n = read(iReadFd, &iErrno, sizeof iErrno);
  while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(sizeof iErrno)) return 0;
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return iErrno ? iErrno : ECHILD;
}

} // namespace

namespace {

int iFindProgram(const char *cpName, char *cpOut, size_t iSize) {
  std::string sPath;
  if (!bResolveProgram(cpName, sPath)) return -1;
  if (cpOut == nullptr || sPath.size() >= iSize) return iPosixFail(ENAMETOOLONG);
  memcpy(cpOut, sPath.c_str(), sPath.size() + 1);
  return 0;
}

} // namespace

// Callers are C functions: running out of memory must come back as a
// failure, never as an exception through them.
int iPlatFindProgram(const char *cpName, char *cpOut, size_t iSize) {
  try {
    return iFindProgram(cpName, cpOut, iSize);
  } catch (...) {
    return iPosixFail(ENOMEM);
  }
}

void vPlatInitLaunch(VdLaunchSpec *spSpec, const char *cpCommand) {
  if (spSpec == nullptr) return;
  *spSpec = VdLaunchSpec{};
  spSpec->cpCommand = cpCommand;
  spSpec->iStdinMode = spSpec->iStdoutMode = spSpec->iStderrMode = VD_STD_INHERIT;
  spSpec->hStdin = spSpec->hStdout = spSpec->hStderr = VD_NULL_HANDLE;
}

namespace {

VdHandle hLaunch(const VdLaunchSpec *spSpec, int *ipPid) {
  if (spSpec == nullptr || spSpec->cpCommand == nullptr) return hPosixFail(ENOENT);
  const char *cpCommand = spSpec->cpCommand;
  const size_t iLen = strlen(cpCommand);
  std::vector<char> aWords(iLen + 2);
  std::vector<char *> apWords(iLen + 2);
  std::vector<const char *> apRaw(iLen + 2);
  int iWords = iSplitCommandWords(cpCommand, aWords.data(), aWords.size(), apWords.data(),
                                  apRaw.data(), static_cast<int>(apWords.size()));
  if (iWords <= 0) return hPosixFail(ENOENT);
  PosixRedirect aRedirects[VD_POSIX_REDIRECT_MAX];
  int iRedirects = 0;
  if (!spSpec->bNoShell &&
      iPosixTakeRedirections(apWords.data(), apRaw.data(), iWords, aRedirects,
                             VD_POSIX_REDIRECT_MAX, &iRedirects) < 0) {
    return hPosixFail(errno);
  }
  std::string sPath;
  if (!bResolveProgram(spSpec->cpProgram ? spSpec->cpProgram : apWords[0], sPath)) {
    return VD_NULL_HANDLE;
  }
  ChildPlan plan{sPath.c_str(), apWords.data(), spSpec->cpWorkDir, {}, {}, aRedirects, iRedirects};
  const int aiModes[3] = {spSpec->iStdinMode, spSpec->iStdoutMode, spSpec->iStderrMode};
  const VdHandle ahHandles[3] = {spSpec->hStdin, spSpec->hStdout, spSpec->hStderr};
  for (int i = 0; i < 3; ++i) {
    plan.aiMode[i] = aiModes[i];
    plan.aiHandle[i] = ahHandles[i];
    if (aiModes[i] == VD_STD_HANDLE && ahHandles[i] == VD_NULL_HANDLE) return hPosixFail(EBADF);
  }

  int aiErrPipe[2];
  if (pipe2(aiErrPipe, O_CLOEXEC) != 0) return hPosixFail(errno);
  pid_t pid = fork();
  if (pid == 0) {
    close(aiErrPipe[0]);
    vChild(plan, aiErrPipe[1]);
  }
  int iForkErrno = errno;
  close(aiErrPipe[1]);
  if (pid < 0) {
    close(aiErrPipe[0]);
    return hPosixFail(iForkErrno);
  }
  int iExecErrno = iAwaitExec(aiErrPipe[0], pid);
  close(aiErrPipe[0]);
  if (iExecErrno != 0) return hPosixFail(iExecErrno);

  int hProcess = iPosixPidfdOpen(pid);
  if (hProcess < 0 || !bPosixAdoptChild(hProcess)) {
    // Without an owning handle nobody would ever reap the child: end it now.
    int iErrno = errno;
    if (hProcess >= 0) close(hProcess);
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return hPosixFail(iErrno);
  }
  if (ipPid) *ipPid = static_cast<int>(pid);
  return hProcess;
}

} // namespace

VdHandle hPlatLaunch(const VdLaunchSpec *spSpec, int *ipPid) {
  if (ipPid) *ipPid = -1;
  try {
    return hLaunch(spSpec, ipPid);
  } catch (...) {
    return hPosixFail(ENOMEM);
  }
}
