#include "vd_process.h"
#include "vd_trace.h"

#include "common/text.h"
#include "platform/plat_shell.h"

namespace {

// A process id as the command gets it: decimal digits only, 1 or more, and
// no larger than an int.
int iPidOf(const char *cpText) {
  if (cpText == nullptr || cpText[0] == '\0') return 0;
  long long ll = 0;
  for (const char *cp = cpText; *cp != '\0'; ++cp) {
    if (*cp < '0' || *cp > '9') return 0;
    ll = ll * 10 + (*cp - '0');
    if (ll > 0x7FFFFFFFLL) return 0;
  }
  return static_cast<int>(ll);
}

} // namespace

int i_KILL_PROCESS(const char *cpPid) {
  int iPid = iPidOf(cpPid);
  if (iPid < 1) {
    // There is no thread handle behind a number here; nothing is ended.
    vTraceDebug("i_KILL_PROCESS: [%s] is no process id, nothing ended",
                cpPid != nullptr ? cpPid : "");
    return 1;
  }
  char szCmd[20];
  iFormatText(szCmd, sizeof szCmd, "vd_kill %d", iPid);
  vTraceDebug("i_KILL_PROCESS: %s", szCmd);
  iPlatSystem(szCmd);
  return 1;
}
