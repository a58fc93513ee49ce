/*
 * Reads the VD_INI registry value into the caller's buffer; on failure it traces the reason,
 * writes the registry location there instead, and returns 0.
 */
#include "vd_process.h"
#include "vd_registry.h"
#include "vd_trace.h"

#include "common/text.h"

int i_INI_SCAN(char *cpOut) {
  if (cpOut == nullptr) return 0;
  char szError[256];
  if (i_GET_REG_VALUE("SOFTWARE\\Orvane Systems\\varda", "VD_INI", cpOut, VD_INI_SCAN_SIZE,
                      szError, sizeof szError) == 1) {
    return 1;
  }
  vTraceDebug("i_INI_SCAN: %s", szError);
  iCopyText(cpOut, VD_INI_SCAN_SIZE,
            "registry HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane Systems\\varda - VD_INI");
  return 0;
}
