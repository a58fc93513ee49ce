#include "vd_process.h"
#include "vd_trace.h"

#include "common/shell_quote.h"
#include "common/text.h"
#include "platform/plat_shell.h"

// Both sorts compare bytes ("/L C", LC_ALL=C). Names are quoted for the
// interpreter, so a blank or a quote in them is just part of the name; "--"
// keeps a name beginning with '-' from being read as an option by the POSIX
// sort.
int sort_file(const char *cpIn, const char *cpOut) {
  char szIn[512];
  char szOut[512];
  char szCmd[1036];
  if (iQuoteShellWord(szIn, sizeof szIn, cpIn) != 0 ||
      iQuoteShellWord(szOut, sizeof szOut, cpOut) != 0 ||
      (kPlatShellKind == kVdShellCmd
           ? iFormatText(szCmd, sizeof szCmd, "sort /L C %s /O %s", szIn, szOut)
           : iFormatText(szCmd, sizeof szCmd, "LC_ALL=C sort -o %s -- %s", szOut, szIn)) != 0) {
    vTraceDebug("sort_file: a file name too long or not quotable, nothing sorted");
    return -1;
  }
  vTraceDebug("sort_file: %s", szCmd);
  return iPlatSystem(szCmd);
}
