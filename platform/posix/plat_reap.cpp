// Who reaps a child. Any number of pidfds may name one child (the launcher's,
// and one of hPlatOpenProcess for each kill), but waitid(WEXITED) through
// any of them reaps it, and a reaped child's exit code is gone for every
// other holder, whose pid may then even name another process. So only the
// handle the launch gave out reaps; and when it is closed while its child
// still runs, one background thread waits for all such children and reaps
// each as it ends, so no zombie ever stays.
#include "platform/posix/posix_internal.h"

#include <cstdint>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::mutex gOwnersMutex;
std::vector<int> &owners() {
  static auto *sp = new std::vector<int>;  // never destroyed: the reaper outlives exit
  return *sp;
}

// Children whose owner was closed while they still ran.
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

// True while the child still runs (and stays unreaped); false once it has
// been reaped here, or is no child of ours to reap.
bool bStillRuns(int iPidfd) {
  siginfo_t info;
  return iPosixPidfdWait(iPidfd, WEXITED | WNOHANG, &info) == 0 && info.si_pid == 0;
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
      if (aPoll[i].revents == 0 || bStillRuns(aPoll[i].fd)) {
        aStill.push_back(aPoll[i].fd);
      } else {
        close(aPoll[i].fd);
      }
    }
    aWatched.swap(aStill);
  }
  return nullptr;
}

void vHandToReaper(int iPidfd) {
  Reaper &r = reaper();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.iWake < 0) r.iWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  try {
    r.aPending.push_back(iPidfd);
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

// Forgets iPidfd as an owner; true when it was one. Done before the
// descriptor is closed, so its number, once reused, is never taken for an
// owner.
bool bDropOwner(int iPidfd) {
  std::lock_guard<std::mutex> lock(gOwnersMutex);
  std::vector<int> &a = owners();
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == iPidfd) {
      a[i] = a.back();
      a.pop_back();
      return true;
    }
  }
  return false;
}

} // namespace

bool bPosixAdoptChild(int iPidfd) {
  try {
    std::lock_guard<std::mutex> lock(gOwnersMutex);
    owners().push_back(iPidfd);
    return true;
  } catch (...) {
    errno = ENOMEM;
    return false;
  }
}

void vPosixCloseProcess(int iPidfd) {
  if (bDropOwner(iPidfd) && bStillRuns(iPidfd)) {
    vHandToReaper(iPidfd);
    return;
  }
  close(iPidfd);
}
