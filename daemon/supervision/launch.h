// The one place where the daemon starts a sub-daemon.
#pragma once

#include "daemon/config/context.h"
#include "platform/plat_handle.h"

// Starts szCmd of spVD in szWorkDir, in a new process group, with the
// daemon's environment and standard streams and none of its other handles.
// Returns the process handle (the caller owns it) and sets lPid; on failure
// VD_NULL_HANDLE, lPid -1 and a log line with the system's error text.
VdHandle hCreateProcHandle(DaemonContext *spVD);
