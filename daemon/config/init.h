// Configuration loading: fills a daemon context from the installation.
#pragma once

#include "daemon/config/context.h"

// Zeroes and fills spVD from the registry, the INI files, the command line
// and the host, sets the trace thresholds and file and the environment every
// sub-daemon inherits. Ends the process with -1 on the fatal errors and for
// a refused reload/restart target.
void vInit(DaemonContext *spVD, int iArgc, char **cppArgv);
