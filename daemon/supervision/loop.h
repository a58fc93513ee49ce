// The body of the running service: starts the sub-daemons, restarts each
// one that ends, and stops them all when the service is asked to stop.
#pragma once

#include "daemon/config/context.h"

// Works on its own copy of the context (taken by value); returns only when
// the daemon stops, with the PID file saying HALT.
void vServiceStart(DaemonContext sContext);

// The service traces at least its level-1 lines, to the console and the
// file, whatever the configuration says.
void vKeepServiceLevels();

// Event ids of the two event-log entries of a service run.
constexpr unsigned kEventDaemonOnline = 1073743824u;  // 0x400007D0
constexpr unsigned kEventDaemonHalted = 1073743825u;  // 0x400007D1
