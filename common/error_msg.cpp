/*
 * Formats the last platform error as "prefix(code) text" into the caller's buffer, or into a local
 * one that is only traced when none is given, without a trailing newline. Returns the length of
 * the whole platform text, and writes a fallback message when that is 0.
 */
#include "vd_pipe.h"
#include "vd_trace.h"

#include "common/text.h"
#include "platform/plat_error.h"

#include <cstring>

int iGetErrorMsg(char *cpBuffer, int iSize, const char *cpPrefix) {
  const int iCode = iPlatLastError();
  char szText[1024];
  // Message text: cutting is acceptable here.
  iCopyText(szText, sizeof szText, cpPlatLastErrorText());
  // Measured on the uncut text, so the result can be larger than what szText holds.
  const int iLength = static_cast<int>(strlen(cpPlatLastErrorText()));
  const size_t n = strlen(szText);
  if (n > 0 && szText[n - 1] == '\n') szText[n - 1] = '\0';
  char szOwn[4096];
  char *cpOut = cpBuffer != nullptr && iSize > 0 ? cpBuffer : szOwn;
  const size_t iOutSize = cpOut == cpBuffer ? static_cast<size_t>(iSize) : sizeof szOwn;
  if (cpPrefix == nullptr) cpPrefix = "";
  if (iLength > 0) {
    iFormatText(cpOut, iOutSize, "%s(%d) %s", cpPrefix, iCode, szText);
  } else {
    iFormatText(cpOut, iOutSize,
                "%s(%d) ERROR: Couldn't get message for error code. Got error code %d",
                cpPrefix, iCode, iPlatLastError());
  }
  vTraceDebug("iGetErrorMsg: got error msg: %s", cpOut);
  return iLength;
}
