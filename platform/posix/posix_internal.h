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

// One redirection of a launch command, carried out in the child before the
// exec, in the order the command gives them.
struct PosixRedirect {
  int iFd;             // the stream it sets: 0, 1 or 2
  const char *cpPath;  // the file opened onto it; null: a copy of iFromFd
  int iFlags;          // open flags of the file
  int iFromFd;         // without a file: the stream copied (2>&1: 1)
};
// Most redirections one command may hold.
#define VD_POSIX_REDIRECT_MAX 16

// Takes the redirection words out of a command split by iSplitCommandWords
// (cppWords/cppRaw, iWords words) into spOut (iMax entries, *ipCount used)
// and drops a trailing "&" word; the remaining words close up, null after
// the last. Returns their count, or -1 with errno: EINVAL for a redirection
// without a file or with shell syntax this launch does not carry out
// (">&2", "<<"), E2BIG for more than iMax redirections.
int iPosixTakeRedirections(char **cppWords, const char **cppRaw, int iWords, PosixRedirect *spOut,
                           int iMax, int *ipCount);
// Carries out the redirections in a child between fork and exec (only
// async-signal-safe calls). 0, or -1 with errno.
int iPosixApplyRedirections(const PosixRedirect *spRedirects, int iCount);

// Makes iPidfd, the pidfd hPlatLaunch gives out for its new child, the one
// handle that reaps the child. false (errno ENOMEM) when it cannot be
// recorded; the caller must then end and reap the child itself.
bool bPosixAdoptChild(int iPidfd);
// Closes any descriptor of this layer. The owner of a child reaps it: at
// once when it has ended, else the background reaper does as soon as it
// ends. Every other pidfd of the same process is just closed, so the owner
// keeps the child's exit code.
void vPosixCloseProcess(int iPidfd);
