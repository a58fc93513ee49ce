// Runs one write of the daemon's file routines under a file-size limit, as
// on a full disk, and prints what the caller sees:
//
//   full_disk_probe LIMIT ini PATH MODE TEXT   iChangeIniKey; prints "rc=N"
//   full_disk_probe LIMIT pid PATH LINES...    iPidFileReplace; "rc=N"
//   full_disk_probe LIMIT trace PATH COUNT     COUNT level-1 trace lines into
//                                              PATH; prints the last error
//                                              before and after, "N: TEXT"
//
// SIGXFSZ is ignored as the service's start-up does, so a write past LIMIT
// bytes fails (EFBIG) instead of ending the process. The routines' own
// messages go to standard output before the result.
#include "daemon/supervision/pidfile.h"
#include "platform/plat_error.h"
#include "vd_inifile.h"
#include "vd_trace.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void vPrintLastError() { printf("%d: %s\n", iPlatLastError(), cpPlatLastErrorText()); }

int iTrace(const char *cpPath, int iCount) {
  snprintf(szTraceFile, sizeof szTraceFile, "%s", cpPath);
  iFileLevel = 1;
  iConsoleLevel = 0;
  vPlatSetLastError(1234, "the caller's own failure");
  vPrintLastError();
  for (int i = 0; i < iCount; ++i) vTrace(1, "trace line %d of a process past its limit", i);
  vPrintLastError();
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 5) return 2;
  signal(SIGXFSZ, SIG_IGN);
  const rlim_t lLimit = strtoull(argv[1], nullptr, 10);
  const struct rlimit rl = {lLimit, lLimit};
  if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 2;
  setvbuf(stdout, nullptr, _IONBF, 0);
  int iRc = 0;
  if (strcmp(argv[2], "ini") == 0 && argc == 6) {
    iRc = iChangeIniKey(argv[3], argv[4], argv[5]);
  } else if (strcmp(argv[2], "pid") == 0) {
    iConsoleLevel = 1;  // the failure's trace line
    iRc = iPidFileReplace(argv[3], argv + 4, argc - 4);
  } else if (strcmp(argv[2], "trace") == 0) {
    return iTrace(argv[3], atoi(argv[4]));
  } else {
    return 2;
  }
  printf("rc=%d\n", iRc);
  return 0;
}
