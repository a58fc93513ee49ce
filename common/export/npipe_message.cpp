// Message pipes: a server end that receives one client's messages at a time
// and polls with a time-out, and a client end that sends them. Results only;
// the details go to the trace.
#include "common/export/npipe_internal.h"
#include "vd_npipe.h"
#include "vd_trace.h"

#include "common/text.h"
#include "platform/plat_error.h"
#include "platform/plat_npipe.h"

#include <cstring>

namespace {

constexpr int kReceiveTimeoutMs = 3000;
constexpr int kClientWaitMs = 20000;
constexpr size_t kFullNameSize = 32;  // so a name has at most 22 characters

bool bFullName(const char *cpName, char (&szFull)[kFullNameSize]) {
  return iFormatText(szFull, sizeof szFull, "%s%s", VD_NPIPE_PREFIX, cpName) == 0;
}

void vSetState(IPC_PIPE *spPipe) {
  spPipe->bPendingIO = bCONNECT_NEW_CLIENT(spPipe->hPipe, spPipe);
  spPipe->iState = spPipe->bPendingIO ? CONNECTING_STATE : READING_STATE;
}

// Hands the message in szBuffer out: its text (up to its zero byte) and the
// bytes that came with it. false when the text does not fit the output.
bool bHandOut(IPC_PIPE *spPipe, int iBytes, char *cpOut, int iOutSize, int *ipCount) {
  const size_t iLen = strnlen(spPipe->szBuffer, sizeof spPipe->szBuffer);
  if (iLen >= static_cast<size_t>(iOutSize)) return false;
  memcpy(cpOut, spPipe->szBuffer, iLen);
  cpOut[iLen] = '\0';
  *ipCount = iBytes;
  memset(spPipe->szBuffer, 0, sizeof spPipe->szBuffer);
  return true;
}

} // namespace

int bCONNECT_NEW_CLIENT(VdHandle hPipe, IPC_PIPE *spPipe) {
  (void)spPipe;  // the overlapped record: the POSIX layer keeps its own state
  vTraceDebug("+++ bCONNECT_NEW_CLIENT");
  int bResult = 0;
  if (bPlatNpipeAccept(hPipe, 0)) {
    bResult = 0;  // a client was already there: the next receive reads at once
  } else if (iPlatLastError() == VD_NPIPE_ERR_TIMEOUT) {
    bResult = 1;
  } else {
    vTraceDebug("ConnectNamedPipe failed with error %d", iPlatLastError());
    vTraceDebug("bCONNECT_NEW_CLIENT fatal error");
    return 0;
  }
  vTraceDebug("--- bCONNECT_NEW_CLIENT returns %s", bResult ? "TRUE" : "FALSE");
  return bResult;
}

void RECONNECT(IPC_PIPE *spPipe) {
  if (spPipe == nullptr) return;
  vTraceDebug("+++ RECONNECT");
  if (!bPlatNpipeDisconnect(spPipe->hPipe)) {
    vTraceDebug("error DisconnectNamedPipe");
    return;
  }
  vSetState(spPipe);
  vTraceDebug("--- RECONNECT");
}

int iIPC_OPEN(const char *cpName, IPC_PIPE *spPipe, char cMode) {
  if (spPipe == nullptr) return 0;
  memset(spPipe, 0, sizeof *spPipe);
  spPipe->hPipe = VD_NULL_HANDLE;
  spPipe->hEvent = VD_NULL_HANDLE;
  spPipe->overlapped.hEvent = VD_NULL_HANDLE;
  char szFull[kFullNameSize];
  const bool bName = cpName != nullptr &&
                     iCopyText(spPipe->szName, sizeof spPipe->szName, cpName) == 0 &&
                     bFullName(cpName, szFull);
  if (!bName) {
    // A longer name would be cut into another pipe's name: refused.
    vTraceDebug("--- iIPC_OPEN  name:%s mode:%c  error name too long", spPipe->szName, cMode);
    return 0;
  }
  vTraceDebug("+++ iIPC_OPEN  name %s, mode %c", szFull, cMode);
  if (cMode == 'r') {
    // The pending connect is waited for on the pipe itself, so no event;
    // the pipe is reachable by the owner and the group only.
    spPipe->hPipe = hPlatNpipeCreate(szFull, VD_NPIPE_MESSAGES);
    if (spPipe->hPipe == VD_NULL_HANDLE) {
      vTraceDebug("--- iIPC_OPEN  name:%s mode:%c  error at CreatePipe", szFull, cMode);
      return 0;
    }
    vSetState(spPipe);
    vTraceDebug("--- iIPC_OPEN  name:%s mode:%c  returns %d", szFull, cMode, 1);
    return 1;
  }
  if (cMode == 'w') {
    for (;;) {
      spPipe->hPipe = hPlatNpipeOpen(szFull, VD_NPIPE_MESSAGES);
      if (spPipe->hPipe != VD_NULL_HANDLE) {
        vTraceDebug("--- iIPC_OPEN  name:%s mode:%c  returns %d", szFull, cMode, 1);
        return 1;
      }
      if (iPlatLastError() != VD_NPIPE_ERR_BUSY) {
        vTraceDebug("--- iIPC_OPEN  name:%s mode:%c  error at CreateFile (%d)", szFull, cMode,
                    iPlatLastError());
        return 0;
      }
      if (!bPlatNpipeWaitFree(szFull, kClientWaitMs)) {
        vTraceDebug("--- iIPC_OPEN  name:%s mode:%c  error could not CreateFile after 20 seconds",
                    szFull, cMode);
        return 0;
      }
    }
  }
  vTraceDebug("--- iIPC_OPEN  name:%s mode:%c  error invalid mode", szFull, cMode);
  return 0;
}

int iIPC_RECEIVE(IPC_PIPE *spPipe, char *cpOut, int iOutSize, int *ipCount) {
  vTraceDebug("+++ iIPC_RECEIVE");
  if (spPipe == nullptr || cpOut == nullptr || iOutSize <= 0 || ipCount == nullptr) return 0;
  cpOut[0] = '\0';
  if (spPipe->bPendingIO) {
    const bool bSuccess = bPlatNpipeAccept(spPipe->hPipe, kReceiveTimeoutMs);
    const int iErr = bSuccess ? 0 : iPlatLastError();
    if (iErr == VD_NPIPE_ERR_TIMEOUT) {
      *ipCount = 0;
      vTraceDebug("--- iIPC_RECEIVE  reached timeout returns %d", 3);
      return 3;
    }
    vTraceDebug("Handle pending IO");
    vTraceDebug("GetOverlappedResult returned fSuccess %d, iBytes %d, error %d", bSuccess ? 1 : 0,
                0, iErr);
    if (spPipe->iState == CONNECTING_STATE) {
      vTraceDebug("pipe in connecting state");
      if (!bSuccess) {
        vTraceDebug("--- iIPC_RECEIVE  error in CONNECTING_STATE %s", cpPlatLastErrorText());
        return 0;
      }
      spPipe->iState = READING_STATE;
      spPipe->bPendingIO = 0;
    } else if (spPipe->iState == READING_STATE) {
      // Reads here never stay pending; a pending read can only have failed.
      vTraceDebug("pipe in reading state");
      RECONNECT(spPipe);
      vTraceDebug("--- iIPC_RECEIVE  READING_STATE continue");
      return 1;
    } else {
      vTraceDebug("--- iIPC_RECEIVE  error invalid pipe state");
      return 0;
    }
  }
  if (spPipe->iState != READING_STATE) {
    vTraceDebug("--- iIPC_RECEIVE error invalid pipe state");
    return 0;
  }
  vTraceDebug("try read");
  memset(spPipe->szBuffer, 0, sizeof spPipe->szBuffer);
  // A connected client that sends nothing must not hold the receiver beyond
  // its time-out.
  const int n = iPlatNpipeReadWait(spPipe->hPipe, spPipe->szBuffer,
                                   static_cast<int>(sizeof spPipe->szBuffer), kReceiveTimeoutMs);
  const int iErr = n > 0 ? 0 : n == 0 ? VD_NPIPE_BROKEN_PIPE : iPlatLastError();
  if (iErr == VD_NPIPE_ERR_TIMEOUT) {
    *ipCount = 0;
    vTraceDebug("--- iIPC_RECEIVE  reached timeout returns %d", 3);
    return 3;
  }
  vTraceDebug("success: %d, read %d, dwErr %d, bytes [%.*s]", n > 0 ? 1 : 0, n > 0 ? n : 0, iErr,
              static_cast<int>(sizeof spPipe->szBuffer), spPipe->szBuffer);
  if (n > 0) {
    spPipe->bPendingIO = 0;
    if (!bHandOut(spPipe, n, cpOut, iOutSize, ipCount)) {
      vTraceDebug("--- iIPC_RECEIVE error output too long for return-field");
      return 0;
    }
    vTraceDebug("--- iIPC_RECEIVE  successful read: [%s]", cpOut);
    return 2;
  }
  vTraceDebug("error %d occured", iErr);
  vTraceDebug("success %d", 0);
  if (iErr == VD_NPIPE_BROKEN_PIPE) {
    vTraceDebug("iIPC_RECEIVE  READING_STATE ended");
    RECONNECT(spPipe);
    bHandOut(spPipe, 0, cpOut, iOutSize, ipCount);
    vTraceDebug("--- iIPC_RECEIVE  successfully read: [%s]", cpOut);
    return 2;
  }
  RECONNECT(spPipe);
  vTraceDebug("--- iIPC_RECEIVE  OK returns 1 (continue read)");
  return 1;
}

int iIPC_SEND(IPC_PIPE sPipe, const char *cpMessage) {
  vTraceDebug("+++ IPC_SEND pipe:%s  msg:%s", sPipe.szName, cpMessage ? cpMessage : "");
  int n = -1;
  if (cpMessage == nullptr) {
    vPlatSetLastError(kPlatErrInvalid, nullptr);
  } else if (strlen(cpMessage) >= IPC_BUFSIZE) {
    // The receiver takes at most IPC_BUFSIZE bytes a message, zero included.
    vPlatSetLastError(kPlatErrMessageTooLong, nullptr);
  } else {
    n = iPlatNpipeWrite(sPipe.hPipe, cpMessage, static_cast<int>(strlen(cpMessage)) + 1);
  }
  if (n < 0) vTraceDebug("WriteFile retry returned error %d", iPlatLastError());
  vTraceDebug("--- IPC_SEND returns %d  bytes written:%d", n >= 0 ? 1 : 0, n >= 0 ? n : 0);
  return n >= 0 ? 1 : 0;
}

int iIPC_CLOSE(IPC_PIPE sPipe) {
  vTraceDebug("+++ iIPC_CLOSE  pipe:%s", sPipe.szName);
  // Closing a server end drops its client as well.
  if (sPipe.hPipe != VD_NULL_HANDLE) bPlatNpipeClose(sPipe.hPipe);
  vTraceDebug("--- iIPC_CLOSE  pipe:%s", sPipe.szName);
  return 1;
}
