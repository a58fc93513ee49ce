// The main INI file as an iniparser dictionary. The one user of iniparser:
// a build without it leaves this file out.
#include "vd_ini.h"

#include "common/error_text.h"
#include "common/ini_path.h"
#include "platform/plat_fs.h"

#include <iniparser.h>

#include <cstdio>

dictionary *p_PARSE_INI(const char *cpName, char *cpError, int iErrorSize) {
  cpName = cpIniName(cpName);
  char szPath[kIniPathSize] = "";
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
