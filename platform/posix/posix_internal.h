// What the files of the POSIX backend share, so each hazard is handled in
// one place: how an errno becomes the platform's last error, the pidfd
// system calls (the C library of the target has no wrappers for all of
// them), and reading the small files below /proc.
#pragma once

#include "platform/plat_error.h"
#include "platform/plat_handle.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <sys/types.h>

// Records iErrno as the calling thread's last error (the system's text
// goes with it) and leaves errno set to it. Always false, so a failing
// path reads `return bPosixFail(errno);`.
inline bool bPosixFail(int iErrno) {
  errno = iErrno;
  vPlatSetLastErrorFromSystem();
  return false;
}
// The same for routines that give a handle or a count.
inline VdHandle hPosixFail(int iErrno) {
  bPosixFail(iErrno);
  return VD_NULL_HANDLE;
}
inline int iPosixFail(int iErrno) {
  bPosixFail(iErrno);
  return -1;
}

// A pidfd of process iPid (close-on-exec, as the kernel always makes it),
// or -1 with errno. Only a pidfd names the same process for its whole
// life: a pid may be reused the moment its process is reaped.
int iPosixPidfdOpen(pid_t iPid);
// Sends iSignal through the pidfd. 0, or -1 with errno.
int iPosixPidfdSignal(int iPidfd, int iSignal);
// waitid on the pidfd with iOptions (WEXITED, WNOHANG, WNOWAIT, ...),
// repeated after interruptions; *spInfo is cleared first, so si_pid stays
// 0 when WNOHANG finds the child still running. 0, or -1 with errno (ECHILD
// for a process that is not an unreaped child of ours).
int iPosixPidfdWait(int iPidfd, int iOptions, siginfo_t *spInfo);

// Reads the file cpPath (relative to the directory iDirFd, or AT_FDCWD)
// whole into cpBuf, at most iSize - 1 bytes, and terminates it. Files
// below /proc are produced in one piece per read and may be shorter than
// they claim, so the file is read until its end. The count (what was read
// before a failing read counts), or -1 with errno when nothing could be
// read (the process may have gone meanwhile).
int iPosixReadProcFile(int iDirFd, const char *cpPath, char *cpBuf, size_t iSize);
