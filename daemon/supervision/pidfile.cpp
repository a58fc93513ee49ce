#include "daemon/supervision/pidfile.h"

#include "common/text.h"
#include "vd_inifile.h"
#include "vd_trace.h"

namespace {

// A PID file line is a short key and a pid or a state word; anything longer
// is refused rather than written cut.
constexpr size_t kLineWidth = 512;

bool bFormatLine(char *cpLine, const char *cpKey, const char *cpValue) {
  if (cpKey == nullptr || cpKey[0] == '\0' || cpValue == nullptr ||
      iFormatText(cpLine, kLineWidth, "%s=%s", cpKey, cpValue) != 0) {
    vTrace(1, "iPidFile() LINE FOR KEY '%s' DOES NOT FIT", cpKey ? cpKey : "");
    return false;
  }
  return true;
}

void vPidText(char *cpOut, size_t iSize, long lPid) { iFormatText(cpOut, iSize, "%ld", lPid); }

}  // namespace

int iPidFileCreate(const char *cpPidFile) { return iWriteLine(cpPidFile, "w", kPidSection); }

int iPidFileAppend(const char *cpPidFile, const char *cpKey, const char *cpValue) {
  char szLine[kLineWidth];
  if (!bFormatLine(szLine, cpKey, cpValue)) return -1;
  return iWriteLine(cpPidFile, "a", szLine);
}

int iPidFileAppendPid(const char *cpPidFile, const char *cpKey, long lPid) {
  char szPid[32];
  vPidText(szPid, sizeof szPid, lPid);
  return iPidFileAppend(cpPidFile, cpKey, szPid);
}

int iPidFileChange(const char *cpPidFile, const char *cpKey, const char *cpValue) {
  char szLine[kLineWidth];
  if (!bFormatLine(szLine, cpKey, cpValue)) return -1;
  return iChangeIniKey(cpPidFile, kPidSection, szLine);
}

int iPidFileChangePid(const char *cpPidFile, const char *cpKey, long lPid) {
  char szPid[32];
  vPidText(szPid, sizeof szPid, lPid);
  return iPidFileChange(cpPidFile, cpKey, szPid);
}
