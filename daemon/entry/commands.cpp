#include "daemon/entry/commands.h"

#include "daemon/config/init.h"
#include "vd_trace.h"

#include <cstdio>
#include <cstring>

namespace {

// Commands whose machinery has not landed yet say so plainly and fail, so no
// script takes them for done.
int iNotAvailable(const char *cpWord) {
  printf("vd_main: the command '%s' is not available yet\n", cpWord);
  fflush(stdout);
  return -1;
}

int iLoadThenNotAvailable(DaemonContext *spVD, int iArgc, char **cppArgv) {
  vInit(spVD, iArgc, cppArgv);
  return iNotAvailable(cppArgv[1]);
}

} // namespace

int iCommandHardkill(DaemonContext *spVD, int iArgc, char **cppArgv) {
  return iLoadThenNotAvailable(spVD, iArgc, cppArgv);
}
int iCommandInstall(DaemonContext *spVD, int iArgc, char **cppArgv) {
  return iLoadThenNotAvailable(spVD, iArgc, cppArgv);
}
int iCommandRemove(DaemonContext *spVD, int iArgc, char **cppArgv) {
  return iLoadThenNotAvailable(spVD, iArgc, cppArgv);
}
int iCommandStart(DaemonContext *spVD, int iArgc, char **cppArgv) {
  return iLoadThenNotAvailable(spVD, iArgc, cppArgv);
}
int iCommandStop(DaemonContext *spVD, int iArgc, char **cppArgv) {
  return iLoadThenNotAvailable(spVD, iArgc, cppArgv);
}
int iCommandReload(DaemonContext *spVD, int iArgc, char **cppArgv) {
  vInit(spVD, iArgc, cppArgv);
  // No target means every job.
  if (strcmp(spVD->szSubMode, "all") == 0) spVD->szSubMode[0] = '\0';
  return iNotAvailable(cppArgv[1]);
}
int iCommandRestart(DaemonContext *spVD, int iArgc, char **cppArgv) {
  return iLoadThenNotAvailable(spVD, iArgc, cppArgv);
}
int iCommandStatus(DaemonContext *spVD, int iArgc, char **cppArgv) {
  // The status report must reach the console whatever the thresholds say.
  iConsoleLevel = 1;
  return iLoadThenNotAvailable(spVD, iArgc, cppArgv);
}

void vServiceMain(int, char **) {}
