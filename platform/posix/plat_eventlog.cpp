/*
 * Reports an event as one line with its type name, hex id and text: appended, after local time,
 * source and pid, to the file VD_EVENTLOG names, or else sent to syslog's daemon facility under
 * the source's name. Types other than information and warning count as errors.
 */
#include "platform/plat_eventlog.h"

#include "platform/plat_clock.h"
#include "platform/plat_error.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

namespace {

const char *cpTypeName(int iType) {
  switch (iType) {
  case VD_EVENT_INFORMATION:
    return "INFORMATION";
  case VD_EVENT_WARNING:
    return "WARNING";
  default:
    return "ERROR";
  }
}

int iPriority(int iType) {
  switch (iType) {
  case VD_EVENT_INFORMATION:
    return LOG_INFO;
  case VD_EVENT_WARNING:
    return LOG_WARNING;
  default:
    return LOG_ERR;
  }
}

// "<TYPE> 0x<id>[ <text>]", one line whatever the text holds.
void vBody(char *cpBody, size_t iSize, int iType, uint32_t uiEventId, const char *cpText) {
  // Cut: event text is log text.
  snprintf(cpBody, iSize, "%s 0x%08" PRIX32 "%s%s", cpTypeName(iType), uiEventId,
           cpText[0] != '\0' ? " " : "", cpText);
  // Blanking CR and LF keeps a multi-line text from splitting into several log lines.
  for (char *cp = cpBody; *cp != '\0'; ++cp)
    if (*cp == '\n' || *cp == '\r') *cp = ' ';
}

int iAppendToFile(const char *cpPath, const char *cpSource, const char *cpBody) {
  tm when{};
  char szStamp[32] = "0000-00-00 00:00:00";
  if (bPlatLocalTime(llPlatNow(), &when))
    strftime(szStamp, sizeof szStamp, "%Y-%m-%d %H:%M:%S", &when);
  char szLine[1024];
  int n = snprintf(szLine, sizeof szLine, "%s %s[%d]: %s\n", szStamp, cpSource,
                   static_cast<int>(getpid()), cpBody);
  if (n < 0) return -1;
  // On truncation the line is cut to 1023 bytes and its last byte made a newline: a 1500-character
  // result gives n = 1023, szLine[1022] = '\n'.
  if (static_cast<size_t>(n) >= sizeof szLine) {
    n = sizeof szLine - 1;
    szLine[n - 1] = '\n';
  }
  const int fd = open(cpPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    vPlatSetLastErrorFromSystem();
    return -1;
  }
  // One write per line: concurrent writers append whole lines.
  const ssize_t iWritten = write(fd, szLine, static_cast<size_t>(n));
  // close may change errno, so the write's error is saved first.
  const int iErr = errno;
  close(fd);
  if (iWritten != n) {
    // A short write has no errno of its own and is reported as EIO.
    errno = iWritten < 0 ? iErr : EIO;
    vPlatSetLastErrorFromSystem();
    return -1;
  }
  return 0;
}

} // namespace

int iPlatReportEvent(const char *cpSource, int iType, uint32_t uiEventId, const char *cpText) {
  if (cpSource == nullptr) cpSource = "";
  char szBody[512];
  vBody(szBody, sizeof szBody, iType, uiEventId, cpText != nullptr ? cpText : "");
  const char *cpFile = getenv("VD_EVENTLOG");
  if (cpFile != nullptr && cpFile[0] != '\0') return iAppendToFile(cpFile, cpSource, szBody);
  // Opening and closing the log around each message gives every report its own source as identity,
  // tagged with the pid.
  openlog(cpSource, LOG_PID, LOG_DAEMON);
  syslog(iPriority(iType), "%s", szBody);
  closelog();
  return 0;
}
