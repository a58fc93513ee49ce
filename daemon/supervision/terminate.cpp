#include "daemon/supervision/terminate.h"

#include "common/shell_quote.h"
#include "common/text.h"
#include "daemon/supervision/discovery.h"
#include "daemon/supervision/lasterror.h"
#include "platform/plat_error.h"
#include "platform/plat_process.h"
#include "platform/plat_shell.h"
#include "vd_inifile.h"
#include "vd_trace.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kToolCommandWidth = 2 * kPathWidth + 32;

// Keeps the last error of a failed call across a log line, whose file
// writes may replace it: the caller reads it afterwards.
struct SavedError {
  int iNumber;
  char szText[256];
};

void vSaveError(SavedError *sp) {
  sp->iNumber = iPlatLastError();
  iCopyText(sp->szText, sizeof sp->szText, cpPlatLastErrorText());
}

void vRestoreError(const SavedError *sp) { vPlatSetLastError(sp->iNumber, sp->szText); }

// The kill tool, as the last resort for one pid. Only a positive number is
// ever handed to it, and its path is quoted, so nothing in either can change
// the command.
void vRunKillTool(int iPid, const DaemonContext *spVD) {
  if (iPid < 1) return;
  char szTool[kPathWidth + 16];
  char szQuoted[2 * kPathWidth];
  char szCommand[kToolCommandWidth];
  const char *cpDir = spVD ? spVD->szVardaBinDir : "";
  if (iFormatText(szTool, sizeof szTool, "%svd_kill.exe", cpDir) != 0 ||
      iQuoteShellWord(szQuoted, sizeof szQuoted, szTool) != 0 ||
      iFormatText(szCommand, sizeof szCommand, "%s %d", szQuoted, iPid) != 0) {
    vTrace(1, "iRekill() KILL TOOL PATH TOO LONG IN '%s'", cpDir);
    return;
  }
  vTrace(2, "iRekill() TRY '%s'.", szCommand);
  iPlatSystem(szCommand);
}

int iKillByPid(int iPid, const DaemonContext *spVD) {
  vTrace(2, "iRekill() KILL BY PID %d.", iPid);
  if (iKillProc(iPid) == 0) return 0;
  if (iConsoleLevel > 1) {
    char szError[kErrMsgWidth] = "";
    vErrMsgLastError(szError);
    vTrace(2, "iRekill() FAIL TO KILL BY PID %d VIA TerminateProcess() %s.", iPid, szError);
  }
  vRunKillTool(iPid, spVD);
  return 0;
}

int iKillByName(const char *cpName, const DaemonContext *spVD) {
  const char *cpTool = cpListingTool(spVD);
  vTrace(2, "iRekill() KILL BY NAME '%s'.", cpName);
  char szList[kPidListWidth] = "";
  iGetPid(cpTool, cpName, szList, sizeof szList, spVD);
  if (szList[0] == '\0') return 0;
  vTrace(2, "iRekill() PID LIST %s.", szList);
  if (strchr(szList, ',') == nullptr) {
    iKillByPid(atoi(szList), spVD);
  } else {
    char szPid[VD_INI_FIELD_MAX];
    for (int i = 0; iGetField("get", szList, ",", szPid, i) == 0; ++i) {
      vTrace(2, "iRekill() KILL %s PID %s.", cpName, szPid);
      iKillByPid(atoi(szPid), spVD);
    }
  }
  // Looked at once more, at once: a process that takes a moment to end
  // still counts as alive, and the caller decides whether to try again.
  char szLeft[kPidListWidth] = "";
  iGetPid(cpTool, cpName, szLeft, sizeof szLeft, spVD);
  if (szLeft[0] == '\0') return 0;
  vTrace(2, "iRekill() FAIL TO KILL %s PID %s.", cpName, szLeft);
  return -1;
}

}  // namespace

int iKillProc(int iPid) {
  if (iPid < 1) return -2;
  VdHandle hProcess = hPlatOpenProcess(iPid);
  if (hProcess == VD_NULL_HANDLE) {
    SavedError sError;
    vSaveError(&sError);
    vTrace(1, "iKillProc() Failed: OpenProcess()=%ld", 0L);
    vRestoreError(&sError);
    return -3;
  }
  const bool bKilled = bPlatTerminateProcess(hProcess);
  SavedError sError;
  vSaveError(&sError);
  vPlatCloseHandle(hProcess);
  vRestoreError(&sError);
  return bKilled ? 0 : -1;
}

int iRekill(const char *cpName, int iPid, const DaemonContext *spVD) {
  if (cpName != nullptr && cpName[0] != '\0') return iKillByName(cpName, spVD);
  return iKillByPid(iPid, spVD);
}
