#include "common/ini_path.h"

#include "vd_registry.h"

#include "common/error_text.h"
#include "common/text.h"

bool bFindIniPath(const char *cpName, char *cpPath, char *cpError, int iErrorSize) {
  // The registry read is given one byte more than a path may take, so a
  // path that does not fit is seen.
  char szPath[kIniPathSize + 1];
  if (i_GET_ROOT_FOR_INI(cpName, szPath, sizeof szPath, cpError, iErrorSize) != 1)
    return false;
  if (iCopyText(cpPath, kIniPathSize, szPath) == 0) return true;
  vSetErrorText(cpError, iErrorSize, "p_PARSE_INI: INI FILE PATH TOO LONG: %s", cpName);
  return false;
}

const char *cpIniName(const char *cpName) {
  return cpName != nullptr && cpName[0] != '\0' ? cpName : kIniMainName;
}
