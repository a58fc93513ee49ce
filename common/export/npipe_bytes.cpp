// Byte pipes: blocking wrappers around a one-instance named pipe that report
// what they did in the caller's message buffer.
#include "common/export/npipe_internal.h"
#include "vd_npipe.h"
#include "vd_pipe.h"
#include "vd_trace.h"

#include "common/text.h"
#include "platform/plat_error.h"
#include "platform/plat_npipe.h"
#include "platform/plat_proc.h"

#include <cctype>
#include <cstring>

namespace {

constexpr int kOpenAttempts = 500;
constexpr int kOpenPauseMs = 20;
constexpr size_t kFullNameSize = 1044;
constexpr size_t kNameMax = 1024;

// The full name: a name with the prefix as it is, any other behind it. A
// name that does not fit is refused, never cut, so it cannot name another
// pipe.
bool bFullName(const char *cpName, char *cpFull) {
  cpFull[0] = '\0';
  if (cpName == nullptr) {
    vPlatSetLastError(kPlatErrInvalid, nullptr);
    return false;
  }
  // The system compares the prefix without regard to case.
  const char *cpPrefix = VD_NPIPE_PREFIX;
  bool bHasPrefix = true;
  for (size_t i = 0; cpPrefix[i] != '\0' && bHasPrefix; ++i) {
    bHasPrefix = tolower(static_cast<unsigned char>(cpName[i])) == cpPrefix[i];
  }
  if ((!bHasPrefix && strlen(cpName) > kNameMax) ||
      iFormatText(cpFull, kFullNameSize, "%s%s", bHasPrefix ? "" : VD_NPIPE_PREFIX, cpName) != 0) {
    iFormatText(cpFull, kFullNameSize, "%.40s...", cpName);  // for the message only
    vPlatSetLastError(kPlatErrNameTooLong, nullptr);
    return false;
  }
  return true;
}

void vMessage(char *cpMessage, int iMessageSize, const char *cpText) {
  if (cpMessage != nullptr && iMessageSize > 0) {
    iCopyText(cpMessage, static_cast<size_t>(iMessageSize), cpText);  // an account: may be cut
  }
}

} // namespace

int iCreateAndOpenNamedPipe(const char *cpName, int iMode, VdHandle *hpPipe, char *cpMessage,
                            int iMessageSize) {
  char szFull[kFullNameSize];
  const bool bName = bFullName(cpName, szFull);
  vTraceDebug("iCreateAndOpenNamedPipe: open pipe %s", szFull);
  // The pipe is reachable by the owner and the group only (the platform
  // layer sets that), never by every user.
  VdHandle h = VD_NULL_HANDLE;
  if (bName && (iMode < 0 || iMode > 2 || hpPipe == nullptr)) vPlatSetLastError(kPlatErrInvalid, nullptr);
  if (bName && iMode >= 0 && iMode <= 2 && hpPipe != nullptr) {
    h = hPlatNpipeCreate(szFull, VD_NPIPE_BYTES);
  }
  if (h == VD_NULL_HANDLE) {
    iGetErrorMsg(cpMessage, iMessageSize, "CreateNamedPipe failed: ");
    return 0;
  }
  *hpPipe = h;
  char szText[kFullNameSize + 64];
  iFormatText(szText, sizeof szText, "CreateAndOpenNamedPipe %s successful", szFull);
  vMessage(cpMessage, iMessageSize, szText);
  vTraceDebug("iCreateAndOpenNamedPipe: return code %d", 1);
  return 1;
}

int iOpenNamedPipe(const char *cpName, int iMode, VdHandle *hpPipe, char *cpMessage,
                   int iMessageSize) {
  char szFull[kFullNameSize];
  VdHandle h = VD_NULL_HANDLE;
  if (!bFullName(cpName, szFull)) {
    // refused before any attempt
  } else if (iMode < 0 || iMode > 2 || hpPipe == nullptr) {
    vPlatSetLastError(kPlatErrInvalid, nullptr);
  } else {
    for (unsigned iAttempt = 1;; ++iAttempt) {
      vTraceDebug("iOpenNamedPipe: open pipe %s (%u/%u)", szFull, iAttempt,
                  static_cast<unsigned>(kOpenAttempts));
      h = hPlatNpipeOpen(szFull, VD_NPIPE_BYTES);
      if (h != VD_NULL_HANDLE || iPlatLastError() != VD_NPIPE_ERR_BUSY) break;
      if (iAttempt > static_cast<unsigned>(kOpenAttempts)) {
        vTraceDebug("iOpenNamedPipe: reached max retries %u", static_cast<unsigned>(kOpenAttempts));
        break;
      }
      vPlatSleepMs(kOpenPauseMs);
    }
  }
  char szText[kFullNameSize + 64];
  if (h != VD_NULL_HANDLE) {
    *hpPipe = h;
    iFormatText(szText, sizeof szText, "CreateFile %s successful", szFull);
    vMessage(cpMessage, iMessageSize, szText);
    return 1;
  }
  char szPrefix[kFullNameSize + 64];
  iFormatText(szPrefix, sizeof szPrefix, "CreateFile %s failed: ", szFull);
  iGetErrorMsg(szText, sizeof szText, szPrefix);
  vMessage(cpMessage, iMessageSize, szText);
  vTraceDebug("iOpenNamedPipe: return code 0: %s", szText);
  return 0;
}

int iReadNamedPipe(VdHandle hPipe, char *cpData, int iSize, char *cpMessage, int iMessageSize) {
  if (cpData == nullptr || iSize < 0) {
    vPlatSetLastError(kPlatErrInvalid, nullptr);
    iGetErrorMsg(cpMessage, iMessageSize, "ReadNamedPipe: ReadFile failed: ");
    return -1;
  }
  memset(cpData, 0, static_cast<size_t>(iSize));
  int n = iPlatNpipeRead(hPipe, cpData, iSize);
  while (n < 0 && iPlatLastError() == VD_NPIPE_ERR_LISTENING) {
    vTraceDebug("ReadNamedPipe: in while got error code %d ERROR_PIPE_LISTENING", iPlatLastError());
    if (!bPlatNpipeAccept(hPipe, -1)) {
      // Reading again could only meet the same state: give up instead.
      iGetErrorMsg(cpMessage, iMessageSize, "ConnectNamedPipe failed: ");
      return -1;
    }
    vTraceDebug("ReadNamedPipe: connected");
    n = iPlatNpipeRead(hPipe, cpData, iSize);
  }
  char szText[64];
  if (n > 0) {
    iFormatText(szText, sizeof szText, "ReadNamedPipe: %d bytes successfully read", n);
    vMessage(cpMessage, iMessageSize, szText);
    return n;
  }
  if (n == 0) {
    vTraceDebug("ReadNamedPipe: end of data reached (got broken pipe)");
    vMessage(cpMessage, iMessageSize, "ReadNamedPipe: successfully done");
    return 0;
  }
  vTraceDebug("ReadNamedPipe: got error code %d", iPlatLastError());
  iGetErrorMsg(cpMessage, iMessageSize, "ReadNamedPipe: ReadFile failed: ");
  return -1;
}

// Byte by byte, so nothing beyond the line is taken from the pipe and reads
// of either kind can follow on the same handle.
int iReadLine(VdHandle hPipe, char *cpLine, int iLength) {
  if (cpLine == nullptr || iLength < 0) return 0;
  for (int i = 0; i < iLength; ++i) {
    char c;
    if (iPlatNpipeRead(hPipe, &c, 1) != 1) {
      // A last line without its line end is still a line.
      cpLine[i] = '\0';
      return i > 0 ? 1 : 0;
    }
    if (c == '\n') {
      cpLine[i] = '\0';
      return 1;
    }
    cpLine[i] = c == '\r' ? '\0' : c;  // a carriage return ends the visible text
  }
  return iLength;
}

int iWriteNamedPipe(VdHandle hPipe, const char *cpData, int iLength, char *cpMessage,
                    int iMessageSize) {
  if (cpData == nullptr || iLength < -1) {
    vPlatSetLastError(kPlatErrInvalid, nullptr);
    iGetErrorMsg(cpMessage, iMessageSize, "WriteFile failed: ");
    return -1;
  }
  if (iLength == -1) iLength = static_cast<int>(strlen(cpData));
  const int n = iPlatNpipeWrite(hPipe, cpData, iLength);
  if (n < 0) {
    iGetErrorMsg(cpMessage, iMessageSize, "WriteFile failed: ");
    return -1;
  }
  char szText[64];
  iFormatText(szText, sizeof szText, "%d/%d bytes successfully written", n, iLength);
  vMessage(cpMessage, iMessageSize, szText);
  return n;
}

int iCloseNamedPipe(VdHandle hPipe) {
  const int iResult = bPlatNpipeClose(hPipe) ? 1 : 0;
  vTraceDebug("iCloseNamedPipe: return code %d", iResult);
  return iResult;
}
