/*
 * Runs the queue manager's init command, repeated while it answers 2 when asked, and then its
 * submit command. Each command is run and has its status traced by iRunLogged. Every pause goes
 * through vPauseUnlessStopped, so a stop request shortens it.
 */
#include "daemon/supervision/qm_commands.h"

#include "daemon/supervision/stop_event.h"
#include "platform/plat_shell.h"
#include "vd_trace.h"

namespace {

constexpr int kQmNotReady = 2;
constexpr int kQmInitRuns = 181;

int iRunLogged(const char *cpWho, const char *cpCommand) {
  const int iStatus = iPlatSystem(cpCommand);
  vTrace(2, "%s INFO QM EXTRA JOB '%s' RETURNED %d.", cpWho, cpCommand, iStatus);
  return iStatus;
}

} // namespace

void vRunQmStartCommands(const DaemonContext *spVD, const char *cpWho, bool bRepeatInit) {
  if (spVD->szCmdQmInit[0] != '\0') {
    int iStatus = 0;
    // With a one-second pause before each run, 181 runs last about three minutes at most. Any
    // status other than 2, or a set stop event, ends them sooner.
    const int iRuns = bRepeatInit ? kQmInitRuns : 1;
    for (int i = 0; i < iRuns; ++i) {
      vPauseUnlessStopped(1000);
      iStatus = iRunLogged(cpWho, spVD->szCmdQmInit);
      if (iStatus != kQmNotReady || bStopRequested()) break;
    }
    vPauseUnlessStopped(1000);
    // iStatus holds the last run's answer, so the 4 s pause follows only when that run still
    // answered 2.
    if (bRepeatInit && iStatus == kQmNotReady) {
      vTrace(1, "%s INFO QM EXTRA JOB '%s' FAILED: %d. >> SLEEP 4s TO LET IPC CALM DOWN", cpWho,
             spVD->szCmdQmInit, iStatus);
      vPauseUnlessStopped(4000);
    }
  }
  if (spVD->szCmdQmSubmit[0] != '\0') iRunLogged(cpWho, spVD->szCmdQmSubmit);
}
