// Job control: one request, named by a mode word, on the sub-daemons of a
// context's job range or on the service as a whole.
#pragma once

#include "daemon/config/context.h"
#include "platform/plat_handle.h"

// Mode words: "start", "stop", "restart", "reload", "hardkill"; any other
// word ("softkill", "kill") stops the range. Returns the new process handle
// of a successful "reload" of one job (the caller owns it), VD_NULL_HANDLE
// in every other case.
VdHandle hJobHandle(const char *cpMode, DaemonContext *spVD);
