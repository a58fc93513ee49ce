// The main INI file found through the registry: single keys, symbolic paths
// and the whole file as an iniparser dictionary.
#include "vd_ini.h"
#include "vd_registry.h"

#include "common/error_text.h"
#include "common/text.h"
#include "platform/plat_fs.h"

#include <iniparser.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kLineSize = VD_PROFILE_LINE_SIZE;
constexpr size_t kPathSize = 1024;  // the INI path held in the registry
constexpr size_t kNameSize = 256;   // registry value name, inner error text
constexpr const char *kMainIni = "VD_INI";

// The INI file path held in the registry value cpName into cpPath of
// kPathSize bytes. The registry read is given one byte more than that, so a
// path that would only fit cut is seen and refused instead of naming another
// file.
bool bFindIniPath(const char *cpName, char *cpPath, char *cpError,
                  int iErrorSize) {
  char szPath[kPathSize + 1];
  if (i_GET_ROOT_FOR_INI(cpName, szPath, sizeof szPath, cpError, iErrorSize) != 1)
    return false;
  if (iCopyText(cpPath, kPathSize, szPath) == 0) return true;
  vSetErrorText(cpError, iErrorSize, "p_PARSE_INI: INI FILE PATH TOO LONG: %s", cpName);
  return false;
}

const char *cpIniName(const char *cpName) {
  return cpName != nullptr && cpName[0] != '\0' ? cpName : kMainIni;
}

} // namespace

int i_READ_INI(const char *cpName, const char *cpSection, const char *cpKey,
               char *cpValue, int iValueSize, char *cpError, int iErrorSize) {
  if (cpValue != nullptr && iValueSize > 0) cpValue[0] = '\0';
  cpName = cpIniName(cpName);

  char szError[kNameSize] = "";
  char szPath[kPathSize] = "";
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
  if (i_READ_INI(kMainIni, "[Pathes]", szKey, szValue, sizeof szValue, szError,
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

dictionary *p_PARSE_INI(const char *cpName, char *cpError, int iErrorSize) {
  cpName = cpIniName(cpName);
  char szPath[kPathSize] = "";
  // The registry's own error text is the one the caller gets.
  if (!bFindIniPath(cpName, szPath, cpError, iErrorSize)) return nullptr;
  // iniparser reports a file it cannot open on standard error; this family
  // reports through its error text only.
  FILE *fp = fpPlatOpenFile(szPath, "r");
  if (fp == nullptr) {
    vSetErrorText(cpError, iErrorSize, "p_PARSE_INI: CANNOT LOAD INI FILE: %s.", szPath);
    return nullptr;
  }
  fclose(fp);
  dictionary *spDict = iniparser_load(szPath);
  if (spDict == nullptr) {
    vSetErrorText(cpError, iErrorSize, "p_PARSE_INI: CANNOT LOAD INI FILE: %s.", szPath);
    return nullptr;
  }
  vSetErrorText(cpError, iErrorSize, "%s", "");
  return spDict;
}
