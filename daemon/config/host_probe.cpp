#include "daemon/config/host_probe.h"

#include "common/text.h"
#include "daemon/config/context.h"
#include "daemon/config/init_util.h"
#include "platform/plat_env.h"
#include "platform/plat_error.h"
#include "platform/plat_registry.h"
#include "vd_inifile.h"
#include "vd_registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char kProductKey[] = "Software\\Orvane Systems\\varda";

namespace {

constexpr int kRegValueWidth = 512;

int iGetOs(char *cpOut) {
  char szOs[kModeWidth];
  const char *cpEnv = getenv("OS");
  if (cpEnv != nullptr) {
    if (iCopyText(szOs, sizeof szOs, cpEnv) != 0) return -1;
  } else {
    char szValue[kRegValueWidth] = "";
    if (iGetRegValue(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion",
                     "Version", REG_SZ, szValue) == 0) {
      if (iCopyText(szOs, sizeof szOs, szValue) != 0) return -1;
    } else if (iPlatKernelName(szOs, sizeof szOs) != 0) {
      // Where the registry knows no operating system the kernel names it.
      return -1;
    }
  }
  if (cpOut) iCopyText(cpOut, kModeWidth, szOs);
  return 0;
}

// A registry without the installation's entry leaves the root empty without
// a word. A registry that cannot be read at all (not a database, no
// permission, a value too long) looks the same to the reader, but the daemon
// would then run with relative paths for a reason nobody sees: say it.
void vReportUnreadableRegistry(const char *cpKey) {
  char szIni[kRegValueWidth];
  if (iPlatRegGetValue(kProductKey, "VD_INI", nullptr, szIni, sizeof szIni) != VD_REG_FAILED)
    return;
  vLoadMessage("iOsStuff() COULD NOT GET %s: REGISTRY NOT READABLE: %s", cpKey,
               cpPlatLastErrorText());
}

int iGetRoot(const char *cpKey, char *cpOut) {
  char szIni[kRegValueWidth] = "";
  if (iGetRegValue(HKEY_LOCAL_MACHINE, kProductKey, "VD_INI", REG_SZ, szIni) != 0) {
    vReportUnreadableRegistry(cpKey);
    return -1;
  }
  char szValue[VD_INI_VALUE_MAX] = "";
  if (iReadIniKey(szIni, "[PATHES]", cpKey, szValue) != 0) {
    printf("iOsStuff() COULD NOT GET %s FROM %s\n", cpKey, szIni);
    return -1;
  }
  // A root that does not fit would make every derived path wrong: refuse it.
  char szRoot[kPathWidth];
  if (iCopyText(szRoot, sizeof szRoot, szValue) != 0) {
    printf("iOsStuff() COULD NOT GET %s FROM %s\n", cpKey, szIni);
    return -1;
  }
  if (cpOut) iCopyText(cpOut, kPathWidth, szRoot);
  return 0;
}

} // namespace

int iOsStuff(const char *cpMode, char *cpOut, int iVerbose) {
  (void)iVerbose;  // the daemon always asks silently
  if (cpMode == nullptr) return -1;
  if (strcmp(cpMode, "get_os") == 0) return iGetOs(cpOut);
  if (strcmp(cpMode, "get_bindir") == 0) return iGetRoot("gv_ro", cpOut);
  if (strcmp(cpMode, "get_vardir") == 0) return iGetRoot("gv_rw", cpOut);
  return -1;
}
