#include "daemon/supervision/loop.h"

#include "common/text.h"
#include "daemon/config/init.h"
#include "daemon/config/jobs.h"
#include "daemon/config/usage.h"
#include "daemon/entry/service_status.h"
#include "daemon/supervision/jobctl.h"
#include "daemon/supervision/launch.h"
#include "daemon/supervision/pidfile.h"
#include "daemon/supervision/qm_commands.h"
#include "daemon/supervision/stop_event.h"
#include "platform/plat_error.h"
#include "platform/plat_proc.h"
#include "platform/plat_process.h"
#include "vd_eventlog.h"
#include "vd_inifile.h"
#include "vd_trace.h"

#include <cstring>

namespace {

constexpr int kWaitAbandoned = 0x80;
constexpr int kQmCalmDownMs = 5000;

// One second in milliseconds and the one-minute wait. The Unix flavour
// counts its units in seconds, the other in milliseconds; both last the
// same.
int iUnitMs(const DaemonContext *spVD) { return bUnixFlavour(spVD) ? 1000 : 1; }

// "var/work/vd_main_<name>.cmd" below the data root: what was started last.
void vWriteCommandFile(const DaemonContext *spVD, const char *cpName) {
  char szPath[kPathWidth];
  const char c = spVD->cSlash;
  if (iFormatText(szPath, sizeof szPath, "%svar%cwork%cvd_main_%s.cmd", spVD->szRwDir, c, c,
                  cpName) != 0) {
    vTrace(1, "vServiceStart() COMMAND FILE PATH FOR %s DOES NOT FIT", cpName);
    return;
  }
  iWriteLine(szPath, "w", spVD->szCmd);
}

// The pid line of a job that has just started.
void vRecordPid(DaemonContext *spVD, const char *cpName) {
  if (iFileExist(spVD->szPidFile, 0) == 0) {
    char szValue[VD_INI_VALUE_MAX];
    if (iReadIniKey(spVD->szPidFile, kPidSection, cpName, szValue) == 0)
      iPidFileChangePid(spVD->szPidFile, cpName, spVD->lPid);
    else
      iPidFileAppendPid(spVD->szPidFile, cpName, spVD->lPid);
    return;
  }
  iPidFileCreate(spVD->szPidFile);
  iPidFileAppendPid(spVD->szPidFile, cpName, spVD->lPid);
  iPidFileAppend(spVD->szPidFile, kPidStatusKey, kPidStartup);
}

// B: every job of the range, in job order. false when one could not be
// started: the start ends there.
bool bStartJobs(DaemonContext *spVD, JobSlotTable *spTable) {
  for (int n = spVD->iJobMin; n < spVD->iJobMax; ++n) {
    const JobRow *spRow = spJobRow(n);
    if (spRow == nullptr) continue;
    const char *cpName = spRow->cpMode;
    iPrepareJobCommand(spVD, n);
    if (n == 1 && spVD->szCmdDb[0] == '\0') {
      vTrace(2, "vServiceStart(): No command for gv_db_type '%s' skip vd_db_main process creation",
             spVD->szDbType);
      continue;
    }
    vTrace(2, "vServiceStart() INFO MODE=%s (%d) CMD='%s' WORKDIR='%s'", cpName, n, spVD->szCmd,
           spVD->szWorkDir);
    if (spVD->szCmd[0] == '\0') {
      vTrace(2, "vServiceStart() %s not started - SWITCHED OFF", cpName);
      continue;
    }
    vWriteCommandFile(spVD, cpName);
    vTrace(2, "vServiceStart(): start subprocess %s", cpName);
    VdHandle hProcess = hCreateProcHandle(spVD);
    if (hProcess == VD_NULL_HANDLE || spVD->lPid == -1) {
      vTrace(1, "vServiceStart() ERROR: FAILED TO START %s CMD: '%s'", cpName, spVD->szCmd);
      if (hProcess != VD_NULL_HANDLE) vPlatCloseHandle(hProcess);
      return false;
    }
    vTrace(1, "vServiceStart() %s started with pid %ld", cpName, spVD->lPid);
    if (iAddJobSlot(spTable, hProcess, static_cast<uint32_t>(n), cpName) != 0) {
      // Two events and eight jobs fill the table exactly; this cannot
      // happen, but a handle nobody waits on must not be kept.
      vPlatCloseHandle(hProcess);
      return false;
    }
    vRecordPid(spVD, cpName);
    if (strcmp(cpName, "qm") == 0) vRunQmStartCommands(spVD, "vServiceStart()", true);
  }
  return true;
}

// D: running, the daemon's own line, ONLINE, the first event.
bool bGoOnline(DaemonContext *spVD) {
  if (iConsoleLevel > 1) vShowSettings(spVD);
  if (ReportStatusToSCMgr(VD_SERVICE_RUNNING, 0, 0) == 0) return false;
  const int iOwnPid = iPlatGetPid();
  vTrace(2, "vServiceStart() DONE DAEMON IS RUNNING WITH PID %d", iOwnPid);
  iPidFileAppendPid(spVD->szPidFile, "main", iOwnPid);
  iPidFileChange(spVD->szPidFile, kPidStatusKey, kPidOnline);
  cm_syslog(0, 0, kEventDaemonOnline, "");
  return true;
}

// F: the signalled slot is a sub-daemon that ended or the stop event. false
// when the daemon is to shut down.
bool bRestartSlot(DaemonContext *spVD, JobSlotTable *spTable, int iSlot) {
  JobSlot &slot = spTable->aSlots[iSlot];
  vTrace(2, "vServiceStart() GOT SIGNAL FROM OBJECT %u", slot.uJob);
  vTrace(2, "vServiceStart() Reset settings");
  char szProgram[] = "vd_main", szWord[] = "vServiceStart";
  char *apArgs[] = {szProgram, szWord, nullptr};
  vInit(spVD, 2, apArgs);
  vKeepServiceLevels();
  spVD->iJob = static_cast<int>(slot.uJob);
  if (strcmp(slot.szName, "qm") == 0) {
    vTrace(2, "vServiceStart() SLEEP 5s TO LET IPC CALM DOWN");
    vPauseUnlessStopped(kQmCalmDownMs);
  }
  VdHandle hNew = hJobHandle("reload", spVD);
  if (hNew == VD_NULL_HANDLE) return false;
  vTrace(1, "vServiceStart() %s restarted with pid %d", slot.szName, static_cast<int>(spVD->lPid));
  // The ended process's handle goes now: closing it reaps the process.
  vPlatCloseHandle(slot.hHandle);
  slot.hHandle = hNew;
  spTable->ahHandles[iSlot] = hNew;
  vTrace(2, "vServiceStart() sleep %d", spVD->iRestartPause);
  vPauseUnlessStopped(spVD->iRestartPause * iUnitMs(spVD));
  return true;
}

// E: the one blocking wait, on the stop event and every sub-daemon, with
// the one-minute deadline that only logs.
void vSupervise(DaemonContext *spVD, JobSlotTable *spTable) {
  const int iTimeout = 60 * spVD->iWaitUnit * iUnitMs(spVD);
  for (;;) {
    vTrace(3, "vServiceStart(): WaitForMultipleObjects with [%d] events and timeout [%d]",
           spTable->iCount, iTimeout);
    const int r = iPlatWaitAny(spTable->ahHandles, spTable->iCount, iTimeout);
    if (r == VD_WAIT_TIMEOUT) {
      vTrace(3, "Wait timed out.\n");
    } else if (r >= 0 && r < spTable->iCount) {
      const JobSlot &slot = spTable->aSlots[r];
      vTrace(2, "vServiceStart: Event %d: Job %u %s was signaled.", r, slot.uJob, slot.szName);
      if (!bRestartSlot(spVD, spTable, r)) return;
    } else if (r == kWaitAbandoned) {
      vTrace(2, "vServiceStart() WAIT_ABANDONED");
    } else if (r == VD_WAIT_FAILED) {
      char szError[256];
      vTrace(2, "vServiceStart() WAIT_FAILED: %s", cpLastErrorText(szError, sizeof szError));
      return;
    } else {
      vTrace(2, "vServiceStart(): WaitForMultipleObjects returned with %d error: %d", r,
             iPlatLastError());
    }
  }
}

// G: only the stop event ends this wait; sub-daemons that end stay down.
// Their handles go first: closing a handle of a running child leaves it
// running and has it reaped when it ends, so none of them lingers as a
// zombie until the service stops.
void vWaitForStopOnly(DaemonContext *spVD, JobSlotTable *spTable) {
  for (int i = 2; i < spTable->iCount; ++i) {
    vPlatCloseHandle(spTable->aSlots[i].hHandle);
    spTable->aSlots[i].hHandle = spTable->ahHandles[i] = VD_NULL_HANDLE;
  }
  spTable->iCount = 2;
  int r;
  do r = iPlatWaitAny(spTable->ahHandles, 2, VD_WAIT_INFINITE);
  while (r == 1);
  vTrace(2, "vServiceStart() GOT SIGNAL FOR EVENT OBJECT");
  hJobHandle("kill", spVD);
}

// H: HALT, the second event, and every handle closed once.
void vShutdown(DaemonContext *spVD, JobSlotTable *spTable) {
  vTrace(2, "vServiceStart() SHUTDOWN DAEMON");
  iPidFileHalt(spVD->szPidFile);
  cm_syslog(0, 0, kEventDaemonHalted, "");
  vWithdrawStopEvent();
  for (int i = 0; i < spTable->iCount; ++i) {
    vPlatCloseHandle(spTable->aSlots[i].hHandle);
    spTable->aSlots[i].hHandle = spTable->ahHandles[i] = VD_NULL_HANDLE;
  }
  spTable->iCount = 0;
}

// A: the two events in slots 0 and 1.
bool bCreateEvents(JobSlotTable *spTable) {
  VdHandle hStop = hPlatCreateEvent();
  if (hStop == VD_NULL_HANDLE) return false;
  iAddJobSlot(spTable, hStop, kJobStopEvent, "STOP_EVENT");
  vPublishStopEvent(hStop);
  VdHandle hStart = hPlatCreateEvent();
  if (hStart == VD_NULL_HANDLE) return false;
  iAddJobSlot(spTable, hStart, kJobStartEvent, "START_EVENT");
  return true;
}

} // namespace

void vKeepServiceLevels() {
  if (iConsoleLevel < 1) {
    iConsoleLevel = 1;
    iFileLevel = 1;
  }
}

void vServiceStart(DaemonContext sContext) {
  DaemonContext *spVD = &sContext;
  JobSlotTable sTable;
  memset(&sTable, 0, sizeof sTable);
  for (VdHandle &h : sTable.ahHandles) h = VD_NULL_HANDLE;
  for (JobSlot &s : sTable.aSlots) s.hHandle = VD_NULL_HANDLE;

  vTrace(2, "vServiceStart()");
  if (bCreateEvents(&sTable)) {
    vTrace(1, "vServiceStart(): start subprocesses from %d to %d", spVD->iJobMin, spVD->iJobMax);
    if (bStartJobs(spVD, &sTable) && bGoOnline(spVD)) {
      if (spVD->iAutoReload == 1)
        vSupervise(spVD, &sTable);
      else
        vWaitForStopOnly(spVD, &sTable);
    }
  }
  vShutdown(spVD, &sTable);
}
