/*
 * Carries out one job-control request chosen by a mode word. Start and stop go to the service
 * manager as "net" commands. Restart narrows the context's job range by its sub-mode and then
 * softkills it, and reload relaunches the single job in iJob. Hardkill and softkill end processes
 * by image name and record each outcome in the PID file; the queue manager is sent a shutdown
 * command before it is killed. The helpers pass state through the shared DaemonContext: the
 * iJobMin..iJobMax range, iJob, szCmd and lPid.
 */
#include "daemon/supervision/jobctl.h"

#include "common/shell_quote.h"
#include "common/text.h"
#include "daemon/config/jobs.h"
#include "daemon/supervision/discovery.h"
#include "daemon/supervision/launch.h"
#include "daemon/supervision/pidfile.h"
#include "daemon/supervision/qm_commands.h"
#include "daemon/supervision/terminate.h"
#include "platform/plat_process.h"
#include "platform/plat_shell.h"
#include "vd_inifile.h"
#include "vd_trace.h"

#include <cstring>

namespace {

constexpr size_t kQmShutdownWidth = kPathWidth + 32;

// Runs a service command ("net start vd_main") through the command
// interpreter; its answer goes to the operator's console.
void vServiceCommand(const char *cpVerb) {
  char szCommand[64];
  iFormatText(szCommand, sizeof szCommand, "net %s %s", cpVerb, kServiceName);
  iPlatSystem(szCommand);
}

// Asks the queue manager to shut down before it is killed. The program path
// is quoted, so a blank in the installation's directory cannot split it.
void vQmShutdown(const DaemonContext *spVD) {
  char szTool[kPathWidth + 16];
  char szQuoted[kQmShutdownWidth];
  char szCommand[kQmShutdownWidth + 16];
  char szShown[kQmShutdownWidth];
  iFormatText(szShown, sizeof szShown, "%svd_qm.exe shutdown", spVD->szVardaBinDir);
  // szShown above is the unquoted form and serves only the trace line. If the tool path, its
  // quoted form or the full command does not fit, the shutdown request is skipped, and the callers
  // still go on to kill the process.
  if (iFormatText(szTool, sizeof szTool, "%svd_qm.exe", spVD->szVardaBinDir) != 0 ||
      iQuoteShellWord(szQuoted, sizeof szQuoted, szTool) != 0 ||
      iFormatText(szCommand, sizeof szCommand, "%s shutdown", szQuoted) != 0) {
    vTrace(1, "hJobHandle() QM TOOL PATH TOO LONG IN '%s'", spVD->szVardaBinDir);
    return;
  }
  vTrace(2, "hJobHandle() INFO QM EXTRA JOB '%s'.", szShown);
  iPlatSystem(szCommand);
}

// The pid a list of pids begins with: the value of its leading digits.
long lFirstPid(const char *cpList) {
  // Digits are read up to the first non-digit, so "1234 5678" gives 1234, and an empty or
  // non-digit start gives 0. Accumulation stops once the value reaches 100000000, which keeps a
  // long run of digits from overflowing.
  long l = 0;
  for (const char *cp = cpList; *cp >= '0' && *cp <= '9' && l < 100000000; ++cp)
    l = l * 10 + (*cp - '0');
  return l;
}

bool bIsNumber(const char *cpText) {
  if (*cpText == '\0') return false;
  for (const char *cp = cpText; *cp; ++cp)
    if (*cp < '0' || *cp > '9') return false;
  return true;
}

VdHandle hStart(DaemonContext *spVD) {
  // A setup program that runs may be changing the installation. The start
  // goes ahead (the service manager decides), but the operator is told.
  char szList[kPidListWidth] = "";
  // A 0 from iGetPid means vd_setup.exe is in the listing, and its pids are then in szList.
  if (iGetPid(cpListingTool(spVD), "vd_setup.exe", szList, sizeof szList, spVD) == 0)
    vTrace(1, "hJobHandle() WARNING vd_setup.exe IS RUNNING (PID %s)", szList);
  vServiceCommand("start");
  return VD_NULL_HANDLE;
}

VdHandle hStop() {
  vServiceCommand("stop");
  return VD_NULL_HANDLE;
}

VdHandle hRestart(DaemonContext *spVD) {
  vTrace(2, "hJobHandle() subMode '%s'", spVD->szSubMode);
  // The sub-mode picks the range: "main" is jobs 0 to 3, "node" is 4 up to kJobCount, and empty
  // means every job. Any other word selects one job by its mode name, and an unknown word leaves
  // the context's range unchanged.
  if (strcmp(spVD->szSubMode, "main") == 0) {
    spVD->iJobMin = 0;
    spVD->iJobMax = 4;
  } else if (strcmp(spVD->szSubMode, "node") == 0) {
    spVD->iJobMin = 4;
    spVD->iJobMax = kJobCount;
  } else if (spVD->szSubMode[0] == '\0') {
    spVD->iJobMin = 0;
    spVD->iJobMax = kJobCount;
  } else {
    const int iJob = iJobByMode(spVD->szSubMode);
    if (iJob >= 0) {
      spVD->iJobMin = iJob;
      spVD->iJobMax = iJob + 1;
    }
  }
  return hJobHandle("softkill", spVD);
}

VdHandle hReload(DaemonContext *spVD) {
  // The stop event's slot means the whole range stops: STATUS becomes SHUTDOWN first, then the
  // softkill runs.
  if (spVD->iJob == static_cast<int>(kJobStopEvent)) {
    iPidFileChange(spVD->szPidFile, kPidStatusKey, kPidShutdown);
    return hJobHandle("softkill", spVD);
  }
  const JobRow *spRow = nullptr;
  // Commands are prepared in job order up to iJob, so iJob's command is the last one prepared
  // before the launch. An iJob outside the range finds no row, and nothing is started.
  for (int n = spVD->iJobMin; n < spVD->iJobMax; ++n) {
    iPrepareJobCommand(spVD, n);
    if (n == spVD->iJob) {
      spRow = spJobRow(n);
      break;
    }
  }
  if (spRow == nullptr) return VD_NULL_HANDLE;
  const char *cpName = spRow->cpMode;
  vTrace(1, "hJobHandle() WARNING %s IS OFFLINE", cpName);
  spVD->lPid = -1;
  // An empty command (the job was switched off meanwhile) fails here.
  VdHandle hProcess = hCreateProcHandle(spVD);
  if (hProcess == VD_NULL_HANDLE || spVD->lPid == -1) {
    vTrace(2, "hJobHandle() FAIL TO RELOAD %s CMD:'%s'", cpName, spVD->szCmd);
    // A handle that came back without a pid is closed here, because the caller receives
    // VD_NULL_HANDLE and cannot close it.
    if (hProcess != VD_NULL_HANDLE) vPlatCloseHandle(hProcess);
    spVD->lPid = -1;
    return VD_NULL_HANDLE;
  }
  vTrace(2, "hJobHandle() RELOAD %s SUCCESSFULLY. PID=%d", cpName, static_cast<int>(spVD->lPid));
  iPidFileChangePid(spVD->szPidFile, cpName, spVD->lPid);
  if (strcmp(cpName, "qm") == 0) vRunQmStartCommands(spVD, "hJobHandle()", false);
  return hProcess;
}

VdHandle hHardkill(DaemonContext *spVD) {
  for (int n = spVD->iJobMin; n < spVD->iJobMax; ++n) {
    spVD->szCmd[0] = '\0';
    const JobRow *spRow = spJobRow(n);
    if (spRow == nullptr) continue;
    char szValue[VD_INI_VALUE_MAX] = "";
    // Only jobs whose switch key under [DAEMON] reads exactly "on" are killed. A missing key or an
    // unreadable file skips the job.
    if (iReadIniKey(spVD->szIniFile, "[DAEMON]", spRow->cpSwitchKey, szValue) != 0 ||
        strcmp(szValue, "on") != 0)
      continue;
    if (strcmp(spRow->cpMode, "qm") == 0) vQmShutdown(spVD);
    if (iRekill(spRow->cpImage, 0, spVD) == 0) {
      iPidFileChange(spVD->szPidFile, spRow->cpMode, kPidTerminated);
      vTrace(2, "hJobHandle() SHUTDOWN %s (KILL BY NAME)", spRow->cpMode);
    }
  }
  return VD_NULL_HANDLE;
}

void vSoftkillJob(DaemonContext *spVD, int n) {
  vTrace(2, "hJobHandle() softkill for '%d'.", n);
  spVD->szCmd[0] = '\0';
  const JobRow *spRow = spJobRow(n);
  const char *cpName = spRow->cpMode, *cpImage = spRow->cpImage;
  long lOldPid = 0;

  if (strcmp(cpName, "qm") == 0) {
    const char *cpTool = cpListingTool(spVD);
    char szList[kPidListWidth] = "";
    vTrace(2, "hJobHandle() call iGetPid with %s %s %s", cpTool, cpImage, szList);
    if (iGetPid(cpTool, cpImage, szList, sizeof szList, spVD) == 0) vQmShutdown(spVD);
  }
  if (strcmp(cpName, "sms") == 0) {
    vTrace(2, "hJobHandle() SMS >> first kill vd_data_server");
    iRekill("vd_data_server", 0, spVD);
  }
  char szValue[VD_INI_VALUE_MAX] = "";
  if (iReadIniKey(spVD->szPidFile, kPidSection, cpName, szValue) == 0 &&
      strcmp(szValue, kPidTerminated) != 0) {
    vTrace(2, "hJobHandle() kill via pid file process: %s, pid: '%s'", cpName, szValue);
    // The key is marked TERMINATED before the kill. The recorded pid is kept only when the value
    // is all digits; otherwise lOldPid stays 0.
    iPidFileChange(spVD->szPidFile, cpName, kPidTerminated);
    lOldPid = bIsNumber(szValue) ? lFirstPid(szValue) : 0;
    iRekill(cpImage, 0, spVD);
  }
  const char *cpTool = cpListingTool(spVD);
  char szList[kPidListWidth] = "";
  vTrace(2, "hJobHandle() call iGetPid with %s %s %s", cpTool, cpImage, szList);
  iGetPid(cpTool, cpImage, szList, sizeof szList, spVD);
  vTrace(2, "hJobHandle() iGetPid returned %s", szList);
  // There are three outcomes. An empty listing means done. A first pid that differs from the
  // recorded one (recorded 1200, listing "1350") is taken as a new process and also counted as
  // done. The same pid gets one more kill, and FAIL is written when that kill does not return 0.
  if (szList[0] == '\0') {
    vTrace(2, "hJobHandle() SHUTDOWN %s done", cpName);
  } else if (lFirstPid(szList) != lOldPid) {
    vTrace(2, "hJobHandle() process %s restarted: PID changed from '%d' into %s", cpName,
           static_cast<int>(lOldPid), szList);
    vTrace(2, "hJobHandle() SHUTDOWN %s done", cpName);
  } else {
    vTrace(2, "hJobHandle() GOT STILL PID(S) '%s' FOR %s. WILL TRY AGAIN.", szList, cpName);
    if (iRekill(cpImage, 0, spVD) == 0) {
      iPidFileChange(spVD->szPidFile, cpName, kPidTerminated);
      vTrace(2, "hJobHandle() SHUTDOWN %s done", cpName);
    } else {
      iPidFileChange(spVD->szPidFile, cpName, kPidFail);
      vTrace(2, "hJobHandle() FAIL TO SHUTDOWN %s. STILL ALIVE.", cpName);
    }
  }
}

VdHandle hSoftkill(DaemonContext *spVD) {
  for (int n = spVD->iJobMin; n < spVD->iJobMax; ++n)
    if (spJobRow(n) != nullptr) vSoftkillJob(spVD, n);
  return VD_NULL_HANDLE;
}

} // namespace

// Null arguments give VD_NULL_HANDLE. Modes match exactly, and every unlisted word falls through
// to softkill.
VdHandle hJobHandle(const char *cpMode, DaemonContext *spVD) {
  if (cpMode == nullptr || spVD == nullptr) return VD_NULL_HANDLE;
  vTrace(2, "hJobHandle() Begin mode '%s'", cpMode);
  if (strcmp(cpMode, "start") == 0) return hStart(spVD);
  if (strcmp(cpMode, "stop") == 0) return hStop();
  if (strcmp(cpMode, "restart") == 0) return hRestart(spVD);
  if (strcmp(cpMode, "reload") == 0) return hReload(spVD);
  if (strcmp(cpMode, "hardkill") == 0) return hHardkill(spVD);
  return hSoftkill(spVD);
}
