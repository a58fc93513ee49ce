#include "vd_trace.h"
#include "vd_time.h"

#include "common/text.h"
#include "platform/plat_error.h"
#include "platform/plat_format.h"
#include "platform/plat_fs.h"
#include "platform/plat_proc.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int iConsoleLevel = 0;
int iFileLevel = 3;
char szTraceFile[1024] = "";

namespace {

// The caller's last error, kept across the writes of one trace call: a line
// traced between a failure and its report must not replace the reason the
// report names.
struct SavedLastError {
  int iNumber;
  char szText[256];
};

void vSaveLastError(SavedLastError *sp) {
  sp->iNumber = iPlatLastError();  // also errno, which it follows
  iCopyText(sp->szText, sizeof sp->szText, cpPlatLastErrorText());  // message text: a cut is fine
}

void vRestoreLastError(const SavedLastError *sp) { vPlatSetLastError(sp->iNumber, sp->szText); }

// One line of the trace file, written with one append: the file is opened
// and closed on every call, so the log can be moved or removed at any time,
// and lines of the service's two threads never cut into each other. A file
// that cannot be written is skipped silently.
void vWriteFileLine(const char *cpStamp, const char *cpFormat, va_list ap) {
  char szLine[2048];
  if (iFormatText(szLine, sizeof szLine, "%s [%d] ", cpStamp, iPlatGetPid()) != 0) return;
  const size_t iPrefix = strlen(szLine);
  va_list aq;
  va_copy(aq, ap);
  const int n = iPlatFormatV(szLine + iPrefix, sizeof szLine - iPrefix, cpFormat, aq);
  va_end(aq);
  if (n < 0) return;
  const size_t iTotal = iPrefix + static_cast<size_t>(n) + 1;
  if (iTotal <= sizeof szLine) {
    szLine[iTotal - 1] = '\n';
    iPlatAppendFile(szTraceFile, szLine, iTotal);
    return;
  }
  // Longer lines are written whole from the heap; without memory, cut.
  char *cpLine = static_cast<char *>(malloc(iTotal + 1));
  if (cpLine == nullptr) {
    szLine[sizeof szLine - 1] = '\n';
    iPlatAppendFile(szTraceFile, szLine, sizeof szLine);
    return;
  }
  memcpy(cpLine, szLine, iPrefix);
  va_copy(aq, ap);
  iPlatFormatV(cpLine + iPrefix, iTotal - iPrefix, cpFormat, aq);
  va_end(aq);
  cpLine[iTotal - 1] = '\n';
  iPlatAppendFile(szTraceFile, cpLine, iTotal);
  free(cpLine);
}

void vWriteTrace(int iLevel, const char *cpFormat, va_list ap, bool bConsole, bool bFile) {
  char szStamp[128] = "";
  if (bFile) iSetTime("Y-m-d H:M:S", szStamp);

  if (bConsole) {
    FILE *fp = iLevel == 1 ? stdout : stderr;
    va_list aq;
    va_copy(aq, ap);
    vfprintf(fp, cpFormat, aq);
    va_end(aq);
    // "." prints progress dots on one console line.
    if (strcmp(cpFormat, ".") != 0) fputc('\n', fp);
    fflush(fp);
  }
  if (bFile) vWriteFileLine(szStamp, cpFormat, ap);
}

void vTraceV(int iLevel, const char *cpFormat, va_list ap) {
  if (cpFormat == nullptr) return;
  const bool bConsole = iLevel <= iConsoleLevel;
  const bool bFile = iLevel <= iFileLevel && szTraceFile[0] != '\0';
  if (!bConsole && !bFile) return;
  SavedLastError sSaved;
  vSaveLastError(&sSaved);
  vWriteTrace(iLevel, cpFormat, ap, bConsole, bFile);
  vRestoreLastError(&sSaved);
}

} // namespace

void vTrace(int iLevel, const char *cpFormat, ...) {
  va_list ap;
  va_start(ap, cpFormat);
  vTraceV(iLevel, cpFormat, ap);
  va_end(ap);
}

void vTraceDebug(const char *cpFormat, ...) {
  if (iConsoleLevel <= 1 || cpFormat == nullptr) return;
  char szText[1024];
  va_list ap;
  va_start(ap, cpFormat);
  iFormatTextV(szText, sizeof szText, cpFormat, ap);  // cut at 1023: log text
  va_end(ap);
  vTrace(2, "%s", szText);
}

char *cpLastErrorText(char *cpBuffer, int iSize) {
  if (cpBuffer == nullptr || iSize <= 0) return cpBuffer;
  const int iNumber = iPlatLastError();
  const char *cpText = cpPlatLastErrorText();
  const size_t iLen = strlen(cpText);
  // The margin of 14 leaves room for " (", the number and the terminator.
  if (iLen == 0 || static_cast<size_t>(iSize) < iLen + 14) {
    cpBuffer[0] = '\0';
    return cpBuffer;
  }
  iFormatText(cpBuffer, static_cast<size_t>(iSize), "%s (%d)", cpText, iNumber);
  return cpBuffer;
}
