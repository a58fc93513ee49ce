#include "daemon/supervision/lasterror.h"

#include "common/text.h"
#include "platform/plat_error.h"

#include <cstdio>
#include <cstring>

void vErrMsgLastError(char *cpBuffer) {
  // Taken first: anything else may replace the last error.
  const long lNumber = iPlatLastError();
  const char *cpText = cpPlatLastErrorText();
  if (cpBuffer == nullptr) {
    printf("vErrMsgLastError() ERR(%ld) MSG: '%s'\n", lNumber, cpText);
    fflush(stdout);
    return;
  }
  // The text is for a log line: cutting it to the buffer is fine.
  iFormatText(cpBuffer, kErrMsgWidth, "ERR(%ld) MSG: %s", lNumber, cpText);
  char *cpEnd = strchr(cpBuffer, '\n');
  if (cpEnd != nullptr) *cpEnd = '\0';
}
