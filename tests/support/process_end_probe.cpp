// Ends its process the daemon's one way, after leaving output in the
// standard output buffer and an exit handler that must not run:
//
//   process_end_probe STATUS command TRACE      the command line's end (no trace)
//   process_end_probe STATUS service TRACE      the service's end (traced)
//   process_end_probe STATUS service-off TRACE  the service's end trace switched
//                                               on and off again
//
// The trace goes to the file TRACE at level 1. Standard output receives a
// whole line and a piece without its line end, as a fatal start-up error
// leaves them.
#include "daemon/config/process_end.h"
#include "vd_trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void vExitHandler() { fputs("exit handlers ran\n", stderr); }

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    fputs("usage: process_end_probe STATUS command|service|service-off TRACE\n", stderr);
    return 2;
  }
  iConsoleLevel = 0;
  iFileLevel = 1;
  snprintf(szTraceFile, sizeof szTraceFile, "%s", argv[3]);
  if (strcmp(argv[2], "command") == 0) {
    vTraceProcessEnd(false);
  } else if (strcmp(argv[2], "service") == 0) {
    vTraceProcessEnd(true);
  } else if (strcmp(argv[2], "service-off") == 0) {
    vTraceProcessEnd(true);
    vTraceProcessEnd(false);
  } else {
    fprintf(stderr, "process_end_probe: unknown way '%s'\n", argv[2]);
    return 2;
  }
  atexit(vExitHandler);
  printf("vInit() FAIL TO GET CWD\n");
  fputs("pending without line end", stdout);
  vEndProcess(atoi(argv[1]));
}
