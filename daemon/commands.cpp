#include "daemon/commands.h"

#include <cstdio>

namespace {

// Commands whose machinery has not landed yet say so plainly and fail, so no
// script takes them for done.
int iNotAvailable(const char *cpWord) {
  printf("vd_main: the command '%s' is not available yet\n", cpWord);
  fflush(stdout);
  return -1;
}

} // namespace

int iCommandHardkill(DaemonContext *, int, char **) { return iNotAvailable("hardkill"); }
int iCommandInstall(DaemonContext *, int, char **) { return iNotAvailable("install"); }
int iCommandRemove(DaemonContext *, int, char **) { return iNotAvailable("remove"); }
int iCommandStart(DaemonContext *, int, char **) { return iNotAvailable("start"); }
int iCommandStop(DaemonContext *, int, char **) { return iNotAvailable("stop"); }
int iCommandReload(DaemonContext *, int, char **) { return iNotAvailable("reload"); }
int iCommandRestart(DaemonContext *, int, char **) { return iNotAvailable("restart"); }
int iCommandStatus(DaemonContext *, int, char **cppArgv) { return iNotAvailable(cppArgv[1]); }

void vServiceMain(int, char **) {}
