// The common run of the listing tools: every process through fnPrint, the
// output fully buffered, a failure to read the list on standard error.
#pragma once

#include "platform/plat_error.h"
#include "platform/plat_proclist.h"

#include <cstdio>

inline int iRunListing(const char *cpTool, VdProcVisitFn fnPrint, void *pvArg) {
  static char szOut[1 << 16];
  setvbuf(stdout, szOut, _IOFBF, sizeof szOut);
  if (iPlatListProcesses(fnPrint, pvArg) != 0) {
    fprintf(stderr, "%s: cannot list processes: %s\n", cpTool, cpPlatLastErrorText());
    return 1;
  }
  return fflush(stdout) == 0 ? 0 : 1;
}
