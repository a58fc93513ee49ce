// Manual-reset events (eventfds) and the wait for any of several handles.
#include "platform/plat_process.h"
#include "platform/posix/posix_internal.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Milliseconds on the monotonic clock, so a deadline is not moved when the wall clock is set; 5 s
// and 250000000 ns give 5250.
long long llNowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

VdHandle hPlatCreateEvent() {
  // The counter starts at 0 (not set). The descriptor is nonblocking, so resetting an unset event
  // gets EAGAIN instead of blocking.
  int h = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (h < 0) return hPosixFail(errno);
  return h;
}

bool bPlatSetEvent(VdHandle hEvent) {
  uint64_t u = 1;
  // A counter at its maximum is set already: that write may fail.
  if (write(hEvent, &u, sizeof u) < 0 && errno != EAGAIN) return bPosixFail(errno);
  return true;
}

bool bPlatResetEvent(VdHandle hEvent) {
  uint64_t u;
  // One read empties the whole counter, however many sets raised it; EAGAIN means the event was
  // already reset.
  if (read(hEvent, &u, sizeof u) < 0 && errno != EAGAIN) return bPosixFail(errno);
  return true;
}

int iPlatWaitAny(const VdHandle *hpHandles, int iCount, int iTimeoutMs) {
  if (hpHandles == nullptr || iCount < 1 || iCount > VD_WAIT_MAX) {
    return bPosixFail(EINVAL), VD_WAIT_FAILED;
  }
  pollfd aPoll[VD_WAIT_MAX];
  for (int i = 0; i < iCount; ++i) {
    // poll skips negative descriptors; a null handle is an error here.
    if (hpHandles[i] < 0) return bPosixFail(EBADF), VD_WAIT_FAILED;
    aPoll[i] = pollfd{hpHandles[i], POLLIN, 0};
  }
  // A negative timeout waits without end. The deadline is fixed once, so a poll interrupted by a
  // signal shortens the wait rather than restarting it.
  const long long llDeadline = iTimeoutMs < 0 ? 0 : llNowMs() + iTimeoutMs;
  for (;;) {
    int iWait = -1;
    if (iTimeoutMs >= 0) {
      long long llLeft = llDeadline - llNowMs();
      // A passed deadline gives 0, so poll still reports handles that are ready now before the
      // wait times out.
      iWait = llLeft > 0 ? static_cast<int>(llLeft) : 0;
    }
    int n = poll(aPoll, static_cast<nfds_t>(iCount), iWait);
    if (n < 0) {
      if (errno == EINTR) continue;
      return bPosixFail(errno), VD_WAIT_FAILED;
    }
    if (n == 0) return VD_WAIT_TIMEOUT;
    for (int i = 0; i < iCount; ++i) {
      // A bad descriptor fails the whole wait, and this is checked before any ready handle is
      // reported.
      if (aPoll[i].revents & POLLNVAL) return bPosixFail(EBADF), VD_WAIT_FAILED;
    }
    for (int i = 0; i < iCount; ++i) {
      // The lowest ready index wins. poll consumes nothing, so a set event stays set.
      if (aPoll[i].revents) return i;
    }
  }
}
