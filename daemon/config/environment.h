// The process environment every sub-daemon inherits.
#pragma once

#include "daemon/config/context.h"

// Sets PATH, ORVANE, REZIDIV_INI, ODBCINI and, in the Unix flavour,
// LD_LIBRARY_PATH from the loaded context.
void vSetEnvironment(const DaemonContext *spVD);
