// Process handles (pidfds): identity, exit code, signals, and closing with
// reaping, so that no child of ours is ever left a zombie.
#include "platform/plat_process.h"
#include "platform/posix/posix_internal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

bool bSignal(VdHandle hProcess, int iSignal) {
  if (iPosixPidfdSignal(hProcess, iSignal) != 0) return bPosixFail(errno);
  return true;
}

// waitid on the pidfd; si_pid 0 while the child runs.
bool bWaitId(VdHandle hProcess, int iOptions, siginfo_t *spInfo) {
  return iPosixPidfdWait(hProcess, iOptions | WEXITED | WNOHANG, spInfo) == 0;
}

// Children whose handle was closed while they still ran: one thread waits
// for them all and reaps each as it ends.
struct Reaper {
  std::mutex mutex;
  std::vector<int> aPending;
  int iWake = -1;
  bool bRunning = false;
};

Reaper &reaper() {
  static Reaper *sp = new Reaper;  // never destroyed: the thread outlives exit
  return *sp;
}

void *pvReaperLoop(void *) {
  Reaper &r = reaper();
  std::vector<int> aWatched;
  std::vector<pollfd> aPoll;
  std::vector<int> aStill;
  for (;;) {
    // Out of memory must not end the process from this thread: the watched
    // handles stay as they are and the round is tried again.
    try {
      std::lock_guard<std::mutex> lock(r.mutex);
      aWatched.reserve(aWatched.size() + r.aPending.size());
      aPoll.reserve(aWatched.size() + r.aPending.size() + 1);
      aStill.reserve(aWatched.size() + r.aPending.size());
      aWatched.insert(aWatched.end(), r.aPending.begin(), r.aPending.end());
      r.aPending.clear();
    } catch (...) {
      usleep(100000);
      continue;
    }
    aPoll.assign(1, pollfd{r.iWake, POLLIN, 0});
    for (int fd : aWatched) aPoll.push_back(pollfd{fd, POLLIN, 0});
    if (poll(aPoll.data(), aPoll.size(), -1) < 0) continue;
    uint64_t u;
    if (aPoll[0].revents) while (read(r.iWake, &u, sizeof u) > 0) {}
    aStill.clear();  // reserved above: nothing below allocates
    for (size_t i = 1; i < aPoll.size(); ++i) {
      siginfo_t info;
      if (aPoll[i].revents == 0 || (bWaitId(aPoll[i].fd, 0, &info) && info.si_pid == 0)) {
        aStill.push_back(aPoll[i].fd);
      } else {
        close(aPoll[i].fd);
      }
    }
    aWatched.swap(aStill);
  }
  return nullptr;
}

void vHandToReaper(int hProcess) {
  Reaper &r = reaper();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.iWake < 0) r.iWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  try {
    r.aPending.push_back(hProcess);
  } catch (...) {
    return;  // out of memory: the handle stays open, the child unreaped, nothing crashes
  }
  if (!r.bRunning && r.iWake >= 0) {
    pthread_t thread;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // Retried at the next hand-over when it fails; the handle waits till then.
    r.bRunning = pthread_create(&thread, &attr, pvReaperLoop, nullptr) == 0;
    pthread_attr_destroy(&attr);
  }
  uint64_t u = 1;
  if (r.iWake >= 0) (void)!write(r.iWake, &u, sizeof u);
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

void vPlatCloseHandle(VdHandle h) {
  if (h == VD_NULL_HANDLE) return;
  // Only a pidfd of a child that still runs answers waitid with no pid; an
  // event, an ended (now reaped) child, or a stranger's pidfd is closed.
  siginfo_t info;
  if (bWaitId(h, 0, &info) && info.si_pid == 0) {
    vHandToReaper(h);
    return;
  }
  close(h);
}
