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

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kToolCommandWidth = 2 * kPathWidth + 32;
// A killed process is given this long to vanish before the name is looked up
// again; the times of all kills of one lookup add up to one deadline.
constexpr int kVanishMsPerKill = 2000;
// Handles held at once while the kills go on. A name matches a handful of
// processes; beyond this many the later ones are killed without a handle of
// their own to wait on (the deadline the others give still serves them), so
// a long list cannot use up the process's descriptors.
constexpr int kMaxWatched = 64;

// The processes one kill by name ended, each held by its handle from before
// the kill, so the wait is for that very process even if its id is reused.
struct Killed {
  int iCount;
  int aiPid[kMaxWatched];
  VdHandle ahProcess[kMaxWatched];
};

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

// Kills iPid as a kill by id does, keeping a handle of the process to wait
// for it afterwards.
void vKillAndKeep(Killed *spKilled, int iPid, const DaemonContext *spVD) {
  VdHandle hProcess = VD_NULL_HANDLE;
  if (iPid > 0 && spKilled->iCount < kMaxWatched) {
    SavedError sError;
    vSaveError(&sError);
    hProcess = hPlatOpenProcess(iPid);  // none: it is gone already, or never was ours to see
    vRestoreError(&sError);
  }
  iKillByPid(iPid, spVD);
  if (hProcess == VD_NULL_HANDLE) return;
  spKilled->aiPid[spKilled->iCount] = iPid;
  spKilled->ahProcess[spKilled->iCount++] = hProcess;
}

// The end of a kill is not the end of the process: it is listed until the
// system has torn it down. Looking again at once would count a process that
// is still dying as one that survived.
void vAwaitVanish(Killed *spKilled) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point tDeadline =
      Clock::now() + std::chrono::milliseconds(static_cast<long long>(kVanishMsPerKill) *
                                               spKilled->iCount);
  for (int i = 0; i < spKilled->iCount; ++i) {
    const long long llLeft =
        std::chrono::duration_cast<std::chrono::milliseconds>(tDeadline - Clock::now()).count();
    const int iWaitMs = llLeft > 0 ? static_cast<int>(llLeft) : 0;
    if (iPlatWaitAny(&spKilled->ahProcess[i], 1, iWaitMs) != 0)
      vTrace(2, "iRekill() PID %d STILL THERE AFTER THE KILL.", spKilled->aiPid[i]);
    vPlatCloseHandle(spKilled->ahProcess[i]);
  }
  spKilled->iCount = 0;
}

int iKillByName(const char *cpName, const DaemonContext *spVD) {
  const char *cpTool = cpListingTool(spVD);
  vTrace(2, "iRekill() KILL BY NAME '%s'.", cpName);
  char szList[kPidListWidth] = "";
  iGetPid(cpTool, cpName, szList, sizeof szList, spVD);
  if (szList[0] == '\0') return 0;
  vTrace(2, "iRekill() PID LIST %s.", szList);
  Killed sKilled;
  sKilled.iCount = 0;
  if (strchr(szList, ',') == nullptr) {
    vKillAndKeep(&sKilled, atoi(szList), spVD);
  } else {
    char szPid[VD_INI_FIELD_MAX];
    for (int i = 0; iGetField("get", szList, ",", szPid, i) == 0; ++i) {
      vTrace(2, "iRekill() KILL %s PID %s.", cpName, szPid);
      vKillAndKeep(&sKilled, atoi(szPid), spVD);
    }
  }
  vAwaitVanish(&sKilled);
  // A process still listed now survived its kill; the caller decides
  // whether to try again.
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
