#include "daemon/entry/commands.h"

#include "daemon/config/init.h"
#include "daemon/entry/service.h"
#include "daemon/supervision/check.h"
#include "daemon/supervision/jobctl.h"
#include "platform/plat_proc.h"
#include "vd_trace.h"

#include <cstring>

namespace {

// Whatever job control reports, these commands end with 0: what went wrong
// is in the trace and on the console.
int iLoadAndRun(DaemonContext *spVD, int iArgc, char **cppArgv, const char *cpMode) {
  vInit(spVD, iArgc, cppArgv);
  hJobHandle(cpMode, spVD);
  return 0;
}

} // namespace

int iCommandHardkill(DaemonContext *spVD, int iArgc, char **cppArgv) {
  return iLoadAndRun(spVD, iArgc, cppArgv, "hardkill");
}

int iCommandInstall(DaemonContext *spVD, int iArgc, char **cppArgv) {
  vInit(spVD, iArgc, cppArgv);
  vInstallService(spVD);
  return 0;
}

int iCommandRemove(DaemonContext *spVD, int iArgc, char **cppArgv) {
  vInit(spVD, iArgc, cppArgv);
  vRemoveService();
  return 0;
}

int iCommandStart(DaemonContext *spVD, int iArgc, char **cppArgv) {
  return iLoadAndRun(spVD, iArgc, cppArgv, "start");
}

int iCommandStop(DaemonContext *spVD, int iArgc, char **cppArgv) {
  return iLoadAndRun(spVD, iArgc, cppArgv, "stop");
}

int iCommandReload(DaemonContext *spVD, int iArgc, char **cppArgv) {
  vInit(spVD, iArgc, cppArgv);
  // No target means every job.
  if (strcmp(spVD->szSubMode, "all") == 0) spVD->szSubMode[0] = '\0';
  hJobHandle("restart", spVD);
  return 0;
}

int iCommandRestart(DaemonContext *spVD, int iArgc, char **cppArgv) {
  vInit(spVD, iArgc, cppArgv);
  hJobHandle("stop", spVD);
  vTrace(2, "SLEEP 5s TO LET IPC CALM DOWN");
  vPlatSleepMs(5000);
  hJobHandle("start", spVD);
  return 0;
}

int iCommandStatus(DaemonContext *spVD, int iArgc, char **cppArgv) {
  // The status report must reach the console whatever the thresholds say.
  iConsoleLevel = 1;
  vInit(spVD, iArgc, cppArgv);
  return iCheck(spVD);
}
