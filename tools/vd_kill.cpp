// vd_kill list   one line per process: pid, parent pid, command line
//                (the kernel's name in brackets for kernel threads)
// vd_kill PID    ends process PID at once and waits until it is gone
// Exit status: 0 done; 1 the kill failed; 2 bad arguments.
#include "listing_run.h"
#include "platform/plat_error.h"
#include "platform/plat_proclist.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kKillWaitMs = 5000;

bool bPrintLine(const VdProcInfo *sp, void *) {
  // Cut to one line the daemon reads in one piece.
  if (sp->szCmdLine[0] != '\0') {
    printf("%d %d %.*s\n", sp->iPid, sp->iPpid, VD_PROC_LINE_MAX - 24, sp->szCmdLine);
  } else {
    printf("%d %d [%s]\n", sp->iPid, sp->iPpid, sp->szImage);
  }
  return true;
}

// A positive decimal pid, nothing else: a text is never handed on as a
// signal target.
bool bParsePid(const char *cp, int *ipPid) {
  if (*cp == '\0' || strlen(cp) > 10) return false;
  long long ll = 0;
  for (; *cp; ++cp) {
    if (*cp < '0' || *cp > '9') return false;
    ll = ll * 10 + (*cp - '0');
  }
  if (ll < 1 || ll > INT_MAX) return false;
  *ipPid = static_cast<int>(ll);
  return true;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: vd_kill list | vd_kill PID\n");
    return 2;
  }
  if (strcmp(argv[1], "list") == 0) return iRunListing("vd_kill", bPrintLine, nullptr);
  int iPid = 0;
  if (!bParsePid(argv[1], &iPid)) {
    fprintf(stderr, "vd_kill: not a process id: '%s'\n", argv[1]);
    return 2;
  }
  if (iPlatKillProcess(iPid, kKillWaitMs) != 0) {
    fprintf(stderr, "vd_kill: %d: %s\n", iPid, cpPlatLastErrorText());
    return 1;
  }
  return 0;
}
