// tlist: every process as a line "pid image-name", followed by a line
// "   CmdLine: command line". Arguments are ignored.
#include "platform/plat_error.h"
#include "platform/plat_proclist.h"

#include <cstdio>

namespace {

bool bPrintProcess(const VdProcInfo *sp, void *) {
  printf("%d %.*s\n", sp->iPid, VD_PROC_LINE_MAX - 12, sp->szImage);
  printf("   CmdLine: %.*s\n", VD_PROC_LINE_MAX - 12, sp->szCmdLine);
  return true;
}

} // namespace

int main() {
  static char szOut[1 << 16];
  setvbuf(stdout, szOut, _IOFBF, sizeof szOut);
  if (iPlatListProcesses(bPrintProcess, nullptr) != 0) {
    fprintf(stderr, "tlist: cannot list processes: %s\n", cpPlatLastErrorText());
    return 1;
  }
  return fflush(stdout) == 0 ? 0 : 1;
}
