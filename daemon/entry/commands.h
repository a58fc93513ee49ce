// The command words' routines: each loads the configuration into spVD, runs
// its command and returns the exit status.
#pragma once

#include "daemon/config/context.h"

typedef int (*VdCommandFn)(DaemonContext *spVD, int iArgc, char **cppArgv);

int iCommandHardkill(DaemonContext *spVD, int iArgc, char **cppArgv);
int iCommandInstall(DaemonContext *spVD, int iArgc, char **cppArgv);
int iCommandRemove(DaemonContext *spVD, int iArgc, char **cppArgv);
int iCommandStart(DaemonContext *spVD, int iArgc, char **cppArgv);
int iCommandStop(DaemonContext *spVD, int iArgc, char **cppArgv);
int iCommandReload(DaemonContext *spVD, int iArgc, char **cppArgv);
int iCommandRestart(DaemonContext *spVD, int iArgc, char **cppArgv);
int iCommandStatus(DaemonContext *spVD, int iArgc, char **cppArgv);
