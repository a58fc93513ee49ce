// The process environment every sub-daemon inherits.
#pragma once

#include "daemon/config/context.h"

// Sets PATH, ORVANE, REZIDIV_INI, ODBCINI and, in the Unix flavour,
// LD_LIBRARY_PATH from the loaded context. PATH and LD_LIBRARY_PATH are
// built on the values the process had at its first call (PATH cut to its
// first 1023 characters), so every load gives the same values.
void vSetEnvironment(const DaemonContext *spVD);
// The next call takes PATH and LD_LIBRARY_PATH afresh as the start values,
// as if it were the first; for tests that set their own start values.
void vForgetStartValues();
