// tlist: every process as a line "pid image-name", followed by a line
// "   CmdLine: command line". Arguments are ignored.
#include "listing_run.h"

#include <cstdio>

namespace {

bool bPrintProcess(const VdProcInfo *sp, void *) {
  printf("%d %.*s\n", sp->iPid, VD_PROC_LINE_MAX - 12, sp->szImage);
  printf("   CmdLine: %.*s\n", VD_PROC_LINE_MAX - 12, sp->szCmdLine);
  return true;
}

} // namespace

int main() { return iRunListing("tlist", bPrintProcess, nullptr); }
