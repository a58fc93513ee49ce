// The status file of a service: written whole by the service process on
// every report, read by everyone else. A report outlives the process that
// made it, so a reader believes it only while that very process still runs.
#include "platform/posix/plat_service_internal.h"

#include "platform/plat_error.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vdsvc {

namespace {

// Reads at most iSize - 1 bytes of cpPath; -1 when it cannot be read.
ssize_t iReadSmallFile(const char *cpPath, char *cpBuf, size_t iSize) {
  const int fd = open(cpPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t iUsed = 0;
  while (iUsed + 1 < iSize) {
    const ssize_t n = read(fd, cpBuf + iUsed, iSize - 1 - iUsed);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    iUsed += static_cast<size_t>(n);
  }
  close(fd);
  cpBuf[iUsed] = '\0';
  return static_cast<ssize_t>(iUsed);
}

bool bWriteAll(int fd, const char *cp, size_t iLen) {
  while (iLen > 0) {
    const ssize_t n = write(fd, cp, iLen);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    cp += n;
    iLen -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool bProcessStartTime(int iPid, unsigned long long *ullpStartTime) {
  if (iPid <= 0) return false;
  char szPath[64], szStat[1024];
  snprintf(szPath, sizeof szPath, "/proc/%d/stat", iPid);
  if (iReadSmallFile(szPath, szStat, sizeof szStat) <= 0) return false;
  // The command name may hold blanks and parentheses: fields count from the
  // last ')'. Then come the state (field 3) and, 19 fields on, the start
  // time (field 22).
  const char *cp = strrchr(szStat, ')');
  if (cp == nullptr || cp[1] != ' ') return false;
  cp += 2;
  if (*cp == 'Z' || *cp == 'X') return false;
  for (int iField = 3; iField < 22; ++iField) {
    cp = strchr(cp, ' ');
    if (cp == nullptr) return false;
    ++cp;
  }
  char *cpEnd = nullptr;
  errno = 0;
  const unsigned long long ull = strtoull(cp, &cpEnd, 10);
  if (errno != 0 || cpEnd == cp) return false;
  *ullpStartTime = ull;
  return true;
}

bool bWriteStatusFile(const char *cpName, const StatusRecord *spRecord) {
  char szPath[4200], szTemp[4300], szText[512];
  if (!bRunFile(cpName, ".status", szPath, sizeof szPath, true)) return false;
  if (!bFormat(szTemp, sizeof szTemp, "%s.new", szPath)) return false;
  if (!bFormatStatus(spRecord, szText, sizeof szText)) return false;
  // Only the one service process of this name (it holds the lock) writes
  // here, one report at a time, so the temporary name is its own.
  const int fd = open(szTemp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return bFailFromSystem();
  bool bOk = bWriteAll(fd, szText, strlen(szText));
  int iErrno = errno;
  if (close(fd) != 0 && bOk) bOk = false, iErrno = errno;
  if (bOk && rename(szTemp, szPath) != 0) bOk = false, iErrno = errno;
  if (!bOk) {
    unlink(szTemp);
    errno = iErrno;
    return bFailFromSystem();
  }
  return true;
}

void vReadStatus(const char *cpName, StatusRecord *spRecord) {
  *spRecord = StatusRecord{};
  VdServiceStatus &st = spRecord->status;
  st.dwServiceType = VD_SERVICE_WIN32_OWN_PROCESS;
  st.dwCurrentState = VD_SERVICE_STOPPED;
  st.dwWin32ExitCode = kErrorServiceNeverStarted;
  char szPath[4200], szText[1024];
  const int iErrno = errno;
  Message message;
  const bool bHave = bRunFile(cpName, ".status", szPath, sizeof szPath, false);
  const ssize_t n = bHave ? iReadSmallFile(szPath, szText, sizeof szText) : -1;
  errno = iErrno;
  if (n <= 0 || !bParseMessage(szText, static_cast<size_t>(n), &message) ||
      !message.bHasStatus)
    return;
  *spRecord = message.record;
  // A stopped service takes no controls, whatever its last report said.
  if (st.dwCurrentState == VD_SERVICE_STOPPED) {
    spRecord->iPid = 0;
    st.dwControlsAccepted = 0;
    return;
  }
  unsigned long long ullStart = 0;
  const bool bAlive = bProcessStartTime(spRecord->iPid, &ullStart) &&
                      ullStart == spRecord->ullStartTime;
  errno = iErrno;
  if (bAlive) return;
  // The process ended without saying so: killed, or crashed.
  const uint32_t dwType = st.dwServiceType;
  *spRecord = StatusRecord{};
  st.dwServiceType = dwType;
  st.dwCurrentState = VD_SERVICE_STOPPED;
  st.dwWin32ExitCode = kErrorProcessAborted;
}

}  // namespace vdsvc

using namespace vdsvc;

bool bPlatQueryServiceStatus(VdScHandle hService, VdServiceStatus *spStatus) {
  VdScRec *sp = spCheckHandle(hService, VD_SC_SERVICE);
  if (sp == nullptr) return false;
  if (spStatus == nullptr) return bFailWith(kErrorInvalidParameter);
  StatusRecord record;
  vReadStatus(sp->szName, &record);
  *spStatus = record.status;
  return true;
}

int iPlatServiceProcessId(VdScHandle hService) {
  VdScRec *sp = spCheckHandle(hService, VD_SC_SERVICE);
  if (sp == nullptr) return 0;
  StatusRecord record;
  vReadStatus(sp->szName, &record);
  return bRunning(record) ? record.iPid : 0;
}
