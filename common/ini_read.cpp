// The main INI file found through the registry: single keys and symbolic
// paths. The whole file as a dictionary is ini_parse.cpp's.
#include "vd_ini.h"

#include "common/error_text.h"
#include "common/ini_path.h"
#include "common/text.h"

#include <cstring>

namespace {

constexpr size_t kLineSize = VD_PROFILE_LINE_SIZE;
constexpr size_t kNameSize = 256;   // registry value name, inner error text

} // namespace

int i_READ_INI(const char *cpName, const char *cpSection, const char *cpKey,
               char *cpValue, int iValueSize, char *cpError, int iErrorSize) {
  if (cpValue != nullptr && iValueSize > 0) cpValue[0] = '\0';
  cpName = cpIniName(cpName);

  char szError[kNameSize] = "";
  char szPath[kIniPathSize] = "";
  if (strlen(cpName) >= kNameSize || !bFindIniPath(cpName, szPath, szError, sizeof szError)) {
    vSetErrorText(cpError, iErrorSize, "i_READ_INI: %s", cpName);
    return 0;
  }
  char szValue[kLineSize] = "";
  if (i_GetPrivateProfileString(szPath, cpSection, cpKey, szValue, sizeof szValue,
                                szError, sizeof szError) != 1) {
    vSetErrorText(cpError, iErrorSize, "i_READ_INI: %s", szError);
    return 0;
  }
  if (cpValue != nullptr && iValueSize > 0)
    iCopyText(cpValue, static_cast<size_t>(iValueSize), szValue);
  vSetErrorText(cpError, iErrorSize, "%s", "");
  return 1;
}

int resolve_path(char *cpPath) {
  if (cpPath == nullptr) return 1;
  char szKey[kLineSize];
  if (iCopyText(szKey, sizeof szKey, cpPath) < 0) return 1;
  const char *cpRest = "";
  char *cpColon = strchr(szKey, ':');
  if (cpColon != nullptr) {
    *cpColon = '\0';
    cpRest = cpColon + 1;
  }
  char szValue[kLineSize];
  char szError[kNameSize];
  if (i_READ_INI(kIniMainName, "[Pathes]", szKey, szValue, sizeof szValue, szError,
                 sizeof szError) != 1)
    return 1;
  // A path that does not fit is no path: the text stays as it was.
  char szResolved[kLineSize];
  if (iCopyText(szResolved, sizeof szResolved, szValue) < 0 ||
      iAppendText(szResolved, sizeof szResolved, cpRest) < 0)
    return 1;
  memcpy(cpPath, szResolved, strlen(szResolved) + 1);
  return 1;
}

