#include "platform/plat_anonpipe.h"
#include "platform/plat_error.h"
#include "platform/posix/posix_internal.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

bool bPlatCreatePipe(VdHandle *hpRead, VdHandle *hpWrite) {
  if (hpRead == nullptr || hpWrite == nullptr) return bPosixFail(EINVAL);
  int aiFds[2];
  if (pipe2(aiFds, O_CLOEXEC) != 0) return bPosixFail(errno);
  *hpRead = aiFds[0];
  *hpWrite = aiFds[1];
  return true;
}

int iPlatRead(VdHandle h, void *pvBuffer, int iSize) {
  ssize_t n;
  do n = read(h, pvBuffer, iSize > 0 ? static_cast<size_t>(iSize) : 0);
  while (n < 0 && errno == EINTR);
  if (n < 0) bPosixFail(errno);
  return static_cast<int>(n);
}

int iPlatWrite(VdHandle h, const void *pvBuffer, int iSize) {
  // A reader that has gone must give EPIPE, not end this process with
  // SIGPIPE: the signal is blocked for this thread meanwhile, and one it
  // raised is taken back before the mask is restored.
  sigset_t pipeSet, oldSet;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);
  sigset_t pending;
  sigpending(&pending);
  const bool bWasPending = sigismember(&pending, SIGPIPE);
  const char *cp = static_cast<const char *>(pvBuffer);
  int iDone = 0;
  int iResult = iSize;
  while (iDone < iSize) {
    ssize_t n = write(h, cp + iDone, static_cast<size_t>(iSize - iDone));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      iResult = iPosixFail(errno);
      break;
    }
    iDone += static_cast<int>(n);
  }
  if (iResult < 0 && errno == EPIPE && !bWasPending) {
    const timespec tsZero{0, 0};
    int iErrno = errno;
    while (sigtimedwait(&pipeSet, nullptr, &tsZero) < 0 && errno == EINTR) {
    }
    errno = iErrno;
  }
  pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
  return iResult;
}

void vPlatClosePipe(VdHandle h) {
  if (h != VD_NULL_HANDLE) close(h);
}
