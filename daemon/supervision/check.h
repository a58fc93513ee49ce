// The status check behind "vd_main status": looks every configured
// sub-daemon and the daemon itself up in the process list and sums the
// findings into a number scripts test.
#pragma once

#include "daemon/config/context.h"

// 0 online; 1 the daemon or one of jobs 0 to 3 missing; 2 one of jobs 4 to
// 7 missing; 3 both; 4 halt (everything of the installation's kind is
// missing). Prints its report through the trace log at level 1.
int iCheck(DaemonContext *spVD);
