// The process list from /proc. Every process may end between the directory
// read and the reads of its files: a file that cannot be opened or read just
// drops that process from the walk.
#include "platform/plat_error.h"
#include "platform/plat_proclist.h"
#include "platform/posix/posix_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// State, parent and kernel name from "pid (name) S ppid ...". The name may
// hold blanks and parentheses: it ends at the last ')'.
bool bParseStat(char *cpStat, VdProcInfo *sp, char *cpState) {
  char *cpOpen = strchr(cpStat, '(');
  char *cpClose = strrchr(cpStat, ')');
  if (cpOpen == nullptr || cpClose == nullptr || cpClose < cpOpen) return false;
  if (sscanf(cpClose + 1, " %c %d", cpState, &sp->iPpid) != 2) return false;
  size_t n = static_cast<size_t>(cpClose - cpOpen - 1);
  if (n >= sizeof sp->szImage) n = sizeof sp->szImage - 1;
  memcpy(sp->szImage, cpOpen + 1, n);
  sp->szImage[n] = '\0';
  return true;
}

// Arguments joined by blanks; a control character would let a process
// forge listing lines, so it is shown as '?'.
void vJoinArguments(char *cpArgs, int n, VdProcInfo *sp) {
  while (n > 0 && cpArgs[n - 1] == '\0') --n;
  const char *cpArgv0 = cpArgs;
  const size_t iArgv0 = n > 0 ? strnlen(cpArgs, static_cast<size_t>(n)) : 0;
  if (iArgv0 > 0) {
    const char *cpBase = cpArgv0 + iArgv0;
    while (cpBase > cpArgv0 && cpBase[-1] != '/') --cpBase;
    size_t iLen = static_cast<size_t>(cpArgv0 + iArgv0 - cpBase);
    if (iLen > 0) {
      if (iLen >= sizeof sp->szImage) iLen = sizeof sp->szImage - 1;
      memcpy(sp->szImage, cpBase, iLen);
      sp->szImage[iLen] = '\0';
    }
  }
  for (int i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(cpArgs[i]);
    sp->szCmdLine[i] = c == '\0' ? ' ' : (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
  }
  sp->szCmdLine[n] = '\0';
  for (char *cp = sp->szImage; *cp; ++cp) {
    unsigned char c = static_cast<unsigned char>(*cp);
    if (c < 0x20 || c == 0x7f) *cp = '?';
  }
}

// Fills *sp for process sp->iPid (directory cpPid); false when it is a zombie or has vanished.
bool bReadProcess(int iProcDir, const char *cpPid, VdProcInfo *sp) {
  char szPath[64];
  char szStat[1024];
  snprintf(szPath, sizeof szPath, "%d/stat", sp->iPid);
  if (iPosixReadProcFile(iProcDir, szPath, szStat, sizeof szStat) <= 0) return false;
  char cState = '?';
  if (!bParseStat(szStat, sp, &cState) || cState == 'Z' || cState == 'X') return false;
  struct stat st {};
  if (fstatat(iProcDir, cpPid, &st, 0) != 0) return false;
  snprintf(sp->szOwner, sizeof sp->szOwner, "%u", static_cast<unsigned>(st.st_uid));
  snprintf(szPath, sizeof szPath, "%d/cmdline", sp->iPid);
  char szArgs[VD_PROC_LINE_MAX + 1];
  int n = iPosixReadProcFile(iProcDir, szPath, szArgs, sizeof szArgs);
  if (n < 0) return false;
  vJoinArguments(szArgs, n, sp);
  return true;
}

bool bAllDigits(const char *cp) {
  if (*cp == '\0') return false;
  for (; *cp; ++cp) {
    if (*cp < '0' || *cp > '9') return false;
  }
  return true;
}

} // namespace

int iPlatListProcesses(VdProcVisitFn fnVisit, void *pvArg) {
  DIR *dir = opendir("/proc");
  if (dir == nullptr) {
    vPlatSetLastErrorFromSystem();
    return -1;
  }
  const int iProcDir = dirfd(dir);
  VdProcInfo info;
  while (dirent *ent = readdir(dir)) {
    if (!bAllDigits(ent->d_name)) continue;
    info.iPid = atoi(ent->d_name);
    info.iPpid = 0;
    info.szOwner[0] = '\0';
    info.szImage[0] = info.szCmdLine[0] = '\0';
    if (!bReadProcess(iProcDir, ent->d_name, &info)) continue;
    if (!fnVisit(&info, pvArg)) break;
  }
  closedir(dir);
  return 0;
}

int iPlatUserName(const char *cpOwner, char *cpOut, size_t iSize) {
  if (cpOut == nullptr || iSize == 0) return -1;
  if (cpOwner == nullptr) cpOwner = "";
  passwd pw{};
  passwd *spFound = nullptr;
  char szBuf[4096];
  char *cpEnd = nullptr;
  errno = 0;
  const unsigned long ulUid = strtoul(cpOwner, &cpEnd, 10);
  const bool bNumber = cpOwner[0] >= '0' && cpOwner[0] <= '9' && *cpEnd == '\0' && errno == 0 &&
                       ulUid == static_cast<uid_t>(ulUid);
  int n;
  if (bNumber && getpwuid_r(static_cast<uid_t>(ulUid), &pw, szBuf, sizeof szBuf, &spFound) == 0 &&
      spFound != nullptr) {
    n = snprintf(cpOut, iSize, "%s", spFound->pw_name);
  } else {
    n = snprintf(cpOut, iSize, "%s", cpOwner);
  }
  return n < 0 || static_cast<size_t>(n) >= iSize ? -1 : 0;
}

int iPlatKillProcess(int iPid, int iWaitMs) {
  if (iPid <= 0) return iPosixFail(ESRCH);
  // Through a pidfd: the pid cannot be reused between the open and the kill.
  int fd = iPosixPidfdOpen(iPid);
  if (fd < 0) return iPosixFail(errno);
  if (iPosixPidfdSignal(fd, SIGKILL) != 0) {
    const int iErrno = errno;
    close(fd);
    return iPosixFail(iErrno);
  }
  pollfd p{fd, POLLIN, 0};
  int r;
  do r = poll(&p, 1, iWaitMs);
  while (r < 0 && errno == EINTR);
  const int iErrno = r < 0 ? errno : ETIMEDOUT;
  close(fd);
  return r <= 0 ? iPosixFail(iErrno) : 0;
}
