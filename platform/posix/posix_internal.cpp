/*
 * Thin wrappers over the pidfd system calls and a reader for /proc files, each giving 0 or a
 * count, or -1 with errno set.
 */
#include "platform/posix/posix_internal.h"

#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

int iPosixPidfdOpen(pid_t iPid) { return static_cast<int>(syscall(SYS_pidfd_open, iPid, 0)); }

int iPosixPidfdSignal(int iPidfd, int iSignal) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, iPidfd, iSignal, nullptr, 0));
}

int iPosixPidfdWait(int iPidfd, int iOptions, siginfo_t *spInfo) {
  memset(spInfo, 0, sizeof *spInfo);
  int r;
  // P_PIDFD takes the descriptor where a pid would go, and the call is repeated after a signal
  // interrupts it.
  do r = waitid(P_PIDFD, static_cast<id_t>(iPidfd), spInfo, iOptions);
  while (r != 0 && errno == EINTR);
  return r;
}

int iPosixReadProcFile(int iDirFd, const char *cpPath, char *cpBuf, size_t iSize) {
  if (cpBuf == nullptr || iSize == 0) {
    errno = EINVAL;
    return -1;
  }
  cpBuf[0] = '\0';
  int fd = openat(iDirFd, cpPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t n = 0;
  int iErrno = 0;
  // One byte is kept for the terminator, so a buffer of 8 holds at most 7 bytes of the file.
  while (n + 1 < iSize) {
    ssize_t r = read(fd, cpBuf + n, iSize - 1 - n);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) iErrno = errno;
    if (r <= 0) break;
    n += static_cast<size_t>(r);
  }
  close(fd);
  cpBuf[n] = '\0';
  if (n == 0 && iErrno != 0) {
    errno = iErrno;
    return -1;
  }
  return static_cast<int>(n);
}
