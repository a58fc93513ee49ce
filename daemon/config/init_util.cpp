/*
 * Reads INI values into fixed-width fields and reports loading messages. Both field readers go
 * through iReadValue, which treats a nonzero iReadIniKey result as absent and otherwise measures
 * the value. They then refuse a value whose length plus its terminator exceeds the field, so the
 * caller's default stays; the two differ only in their trace line. vLoadMessage formats once, then
 * sends the text to the console and the trace.
 */
#include "daemon/config/init_util.h"

#include "common/text.h"
#include "vd_inifile.h"
#include "vd_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The value, or 0 when absent; *ipLen its length.
int iReadValue(const char *cpIni, const char *cpSection, const char *cpKey, char *cpValue,
               size_t *ipLen) {
  if (iReadIniKey(cpIni, cpSection, cpKey, cpValue) != 0) return 0;
  *ipLen = strlen(cpValue);
  return 1;
}

} // namespace

int iReadIniField(const char *cpIni, const char *cpSection, const char *cpKey, char *cpField,
                  size_t iWidth) {
  char szValue[kIniValueWidth] = "";
  size_t iLen = 0;
  if (iReadValue(cpIni, cpSection, cpKey, szValue, &iLen) == 0) return 0;
  // The terminator needs a byte too: with iWidth 8, a value of 8 characters is refused and one of
  // 7 is copied.
  if (iLen >= iWidth) {
    vTrace(1, "vInit() WARNING %s %s IN '%s' IS TOO LONG (%zu CHARACTERS, AT MOST %zu), IGNORED",
           cpSection ? cpSection : "", cpKey, cpIni, iLen, iWidth - 1);
    return -1;
  }
  iCopyText(cpField, iWidth, szValue);
  return 1;
}

int iReadJobIniField(const char *cpMode, const char *cpIni, const char *cpSection,
                     const char *cpKey, char *cpField, size_t iWidth) {
  char szValue[kIniValueWidth] = "";
  size_t iLen = 0;
  if (iReadValue(cpIni, cpSection, cpKey, szValue, &iLen) == 0) return 0;
  if (iLen >= iWidth) {
    vTrace(1,
           "vInit() ERROR MODE '%s' %s %s IN '%s' IS TOO LONG (%zu CHARACTERS, AT MOST %zu), "
           "SWITCHED OFF",
           cpMode, cpSection ? cpSection : "", cpKey, cpIni, iLen, iWidth - 1);
    return -1;
  }
  iCopyText(cpField, iWidth, szValue);
  return 1;
}

void vLoadMessage(const char *cpFormat, ...) {
  char szText[1024];
  va_list ap;
  va_start(ap, cpFormat);
  iFormatTextV(szText, sizeof szText, cpFormat, ap);  // message text: a cut is fine
  va_end(ap);
  // From console level 1 on the trace line reaches standard output itself.
  if (iConsoleLevel < 1) {
    printf("%s\n", szText);
    fflush(stdout);
  }
  vTrace(1, "%s", szText);
}

// An empty prefix compares zero characters and so matches any text.
bool bStartsWith(const char *cpText, const char *cpPrefix) {
  return strncmp(cpText, cpPrefix, strlen(cpPrefix)) == 0;
}
