#include "daemon/config/init_util.h"

#include "common/text.h"
#include "vd_inifile.h"
#include "vd_trace.h"

#include <cstring>

int iReadIniField(const char *cpIni, const char *cpSection, const char *cpKey, char *cpField,
                  size_t iWidth) {
  char szValue[kIniValueWidth] = "";
  if (iReadIniKey(cpIni, cpSection, cpKey, szValue) != 0) return 0;
  size_t iLen = strlen(szValue);
  if (iLen >= iWidth) {
    vTrace(1, "vInit() WARNING %s %s IN '%s' IS TOO LONG (%zu CHARACTERS, AT MOST %zu), IGNORED",
           cpSection ? cpSection : "", cpKey, cpIni, iLen, iWidth - 1);
    return -1;
  }
  iCopyText(cpField, iWidth, szValue);
  return 1;
}

bool bStartsWith(const char *cpText, const char *cpPrefix) {
  return strncmp(cpText, cpPrefix, strlen(cpPrefix)) == 0;
}
