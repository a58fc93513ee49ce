// Named pipes on the system's own: one instance per name, created with a
// security descriptor that lets in the creating user and the
// administrators only, and closed to clients on other machines. Every
// handle is opened for overlapped use, so a wait for a client or for data
// can end after a time-out: the operation is then cancelled, and whatever
// completed before the cancellation still counts.
#include "platform/plat_npipe.h"
#include "platform/win32/win32_internal.h"

#include "common/text.h"
#include "platform/plat_error.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <sddl.h>

#include <cctype>
#include <cstring>

namespace {

constexpr const char *kPrefix = "\\\\.\\pipe\\";
constexpr size_t kPrefixLen = 9;
constexpr size_t kFullMax = 256;  // the system's limit for a pipe's full name
constexpr DWORD kBufferSize = 65536;

bool bHasPrefix(const char *cp) {
  for (size_t i = 0; i < kPrefixLen; ++i) {
    if (tolower(static_cast<unsigned char>(cp[i])) != kPrefix[i]) return false;
  }
  return true;
}

// The full name of a pipe. "\\.\" names are normalised before they reach
// the pipe directory: a ".." component or a '/' (read as '\') could lead
// out of it into the device namespace, so they are refused, as is any name
// that begins with '.', on both backends alike.
bool bFullName(const char *cpName, char *cpFull, size_t iSize) {
  if (cpName == nullptr) return bWin32Fail(ERROR_INVALID_NAME);
  const char *cpShort = bHasPrefix(cpName) ? cpName + kPrefixLen : cpName;
  if (*cpShort == '\0' || *cpShort == '.' || strchr(cpShort, '/') != nullptr ||
      strstr(cpShort, "\\.") != nullptr) {
    return bWin32Fail(ERROR_INVALID_NAME);
  }
  if (iFormatText(cpFull, iSize, "%s%s", kPrefix, cpShort) != 0 || strlen(cpFull) > kFullMax) {
    return bWin32Fail(ERROR_FILENAME_EXCED_RANGE);
  }
  return true;
}

// Full access for the user this process runs as and for the administrators,
// nothing for anyone else (the protected DACL takes nothing inherited).
// The descriptor is freed with LocalFree.
bool bOwnerAndAdmins(PSECURITY_DESCRIPTOR *spOut) {
  HANDLE hToken = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &hToken) &&
      !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken)) {
    return bWin32Fail(GetLastError());
  }
  alignas(TOKEN_USER) BYTE abUser[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD dwLen = 0;
  const bool bUser = GetTokenInformation(hToken, TokenUser, abUser, sizeof abUser, &dwLen) != 0;
  const DWORD dwError = GetLastError();
  CloseHandle(hToken);
  if (!bUser) return bWin32Fail(dwError);
  char *cpSid = nullptr;
  if (!ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER *>(abUser)->User.Sid, &cpSid)) {
    return bWin32Fail(GetLastError());
  }
  char szSddl[256];
  const int iFit = iFormatText(szSddl, sizeof szSddl, "D:P(A;;GA;;;%s)(A;;GA;;;BA)", cpSid);
  LocalFree(cpSid);
  if (iFit != 0) return bWin32Fail(ERROR_INVALID_SID);
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(szSddl, SDDL_REVISION_1, spOut,
                                                            nullptr)) {
    return bWin32Fail(GetLastError());
  }
  return true;
}

bool bServerEnd(HANDLE h) {
  DWORD dwFlags = 0;
  return GetNamedPipeInfo(h, &dwFlags, nullptr, nullptr, nullptr) && (dwFlags & PIPE_SERVER_END);
}

// A server end whose client was dropped is "not connected" to the system
// until it waits again; callers learn it as a server that has no client
// yet, whatever its history.
DWORD dwDataError(HANDLE h, DWORD dwError) {
  if (dwError == ERROR_PIPE_NOT_CONNECTED && bServerEnd(h)) return ERROR_PIPE_LISTENING;
  return dwError;
}

// Runs one overlapped operation, started by fnStart, to its end, waiting at
// most iTimeoutMs (-1: without limit). true with the count in *dwpDone
// (also for ERROR_MORE_DATA, left in *dwpError); false with the error in
// *dwpError, ERROR_TIMEOUT when the wait ran out.
template <typename Fn>
bool bOverlapped(HANDLE h, int iTimeoutMs, Fn fnStart, DWORD *dwpDone, DWORD *dwpError) {
  *dwpDone = 0;
  *dwpError = ERROR_SUCCESS;
  OVERLAPPED ov{};
  ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (ov.hEvent == nullptr) {
    *dwpError = GetLastError();
    return false;
  }
  bool bDone = fnStart(&ov);
  DWORD dwError = bDone ? ERROR_SUCCESS : GetLastError();
  bool bTimedOut = false;
  if (dwError == ERROR_IO_PENDING) {
    const DWORD dwWait = iTimeoutMs < 0 ? INFINITE : static_cast<DWORD>(iTimeoutMs);
    if (WaitForSingleObject(ov.hEvent, dwWait) != WAIT_OBJECT_0) {
      CancelIoEx(h, &ov);
      bTimedOut = true;
    }
  }
  if (dwError == ERROR_SUCCESS || dwError == ERROR_IO_PENDING || dwError == ERROR_MORE_DATA) {
    // Waits for the end, the cancellation's too: the record and the buffer
    // must not be left to an operation still under way.
    bDone = GetOverlappedResult(h, &ov, dwpDone, TRUE) != 0;
    dwError = bDone ? ERROR_SUCCESS : GetLastError();
  }
  CloseHandle(ov.hEvent);
  if (bTimedOut && dwError == ERROR_OPERATION_ABORTED) dwError = ERROR_TIMEOUT;
  *dwpError = dwError;
  return bDone || dwError == ERROR_MORE_DATA;
}

// The rest of a message longer than the caller's buffer is read away: a
// message is delivered cut, never in pieces.
void vDropRestOfMessage(HANDLE h) {
  char acScratch[512];
  DWORD dwDone = 0, dwError = ERROR_MORE_DATA;
  while (dwError == ERROR_MORE_DATA) {
    if (!bOverlapped(h, -1, [&](OVERLAPPED *sp) {
          return ReadFile(h, acScratch, sizeof acScratch, nullptr, sp) != 0;
        }, &dwDone, &dwError)) {
      return;
    }
  }
}

} // namespace

VdHandle hPlatNpipeCreate(const char *cpFullName, VdNpipeKind eKind) {
  char szFull[kFullMax + 1];
  if (!bFullName(cpFullName, szFull, sizeof szFull)) return VD_NULL_HANDLE;
  PSECURITY_DESCRIPTOR spSd = nullptr;
  if (!bOwnerAndAdmins(&spSd)) return VD_NULL_HANDLE;
  SECURITY_ATTRIBUTES sa{sizeof sa, spSd, FALSE};
  const DWORD dwMode = (eKind == VD_NPIPE_MESSAGES ? PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE
                                                   : PIPE_TYPE_BYTE | PIPE_READMODE_BYTE) |
                       PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
  // One instance: a second server on the name is refused with
  // ERROR_PIPE_BUSY, and one that would join a pipe of other settings with
  // ERROR_ACCESS_DENIED; never does it serve beside another.
  HANDLE h = CreateNamedPipeA(szFull, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, dwMode, 1,
                              kBufferSize, kBufferSize, 0, &sa);
  const DWORD dwError = GetLastError();
  LocalFree(spSd);
  if (h == INVALID_HANDLE_VALUE) {
    bWin32Fail(dwError);
    return VD_NULL_HANDLE;
  }
  return h;
}

bool bPlatNpipeAccept(VdHandle hServer, int iTimeoutMs) {
  DWORD dwDone = 0, dwError = ERROR_SUCCESS;
  if (bOverlapped(hServer, iTimeoutMs, [&](OVERLAPPED *sp) {
        return ConnectNamedPipe(hServer, sp) != 0;
      }, &dwDone, &dwError)) {
    return true;
  }
  // A client that came before the wait is connected all the same; one that
  // came and already went (ERROR_NO_DATA) is taken too, and its reads end
  // at once, as the other backend's do.
  if (dwError == ERROR_PIPE_CONNECTED || dwError == ERROR_NO_DATA) {
    bWin32Fail(ERROR_PIPE_CONNECTED);
    return true;
  }
  return bWin32Fail(dwError);
}

// A server without a client has nothing to drop: that is no failure. A
// dropped pipe refuses clients as busy until its server waits again; a
// wait begun and cancelled at once leaves it listening, so the next client
// connects as soon as it comes and the next accept finds it there.
bool bPlatNpipeDisconnect(VdHandle hServer) {
  if (!DisconnectNamedPipe(hServer) && GetLastError() != ERROR_PIPE_LISTENING &&
      GetLastError() != ERROR_PIPE_NOT_CONNECTED) {
    return bWin32Fail(GetLastError());
  }
  DWORD dwDone = 0, dwError = ERROR_SUCCESS;
  if (!bOverlapped(hServer, 0, [&](OVERLAPPED *sp) { return ConnectNamedPipe(hServer, sp) != 0; },
                   &dwDone, &dwError) &&
      dwError != ERROR_TIMEOUT && dwError != ERROR_PIPE_CONNECTED && dwError != ERROR_NO_DATA) {
    return bWin32Fail(dwError);
  }
  return true;
}

// Opened for identification only: the server may learn who the client is,
// never act as it.
VdHandle hPlatNpipeOpen(const char *cpFullName, VdNpipeKind eKind) {
  char szFull[kFullMax + 1];
  if (!bFullName(cpFullName, szFull, sizeof szFull)) return VD_NULL_HANDLE;
  HANDLE h = CreateFileA(szFull, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    bWin32Fail(GetLastError());
    return VD_NULL_HANDLE;
  }
  if (eKind == VD_NPIPE_MESSAGES) {
    DWORD dwMode = PIPE_READMODE_MESSAGE;
    if (!SetNamedPipeHandleState(h, &dwMode, nullptr, nullptr)) {
      const DWORD dwError = GetLastError();
      CloseHandle(h);
      bWin32Fail(dwError);
      return VD_NULL_HANDLE;
    }
  }
  return h;
}

// A time-out of 0 would ask the system for the server's default wait: the
// shortest real wait stands in for "only look". The system's answer to a
// wait that ran out is ERROR_SEM_TIMEOUT; callers get the one time-out
// number every routine here gives.
bool bPlatNpipeWaitFree(const char *cpFullName, int iTimeoutMs) {
  char szFull[kFullMax + 1];
  if (!bFullName(cpFullName, szFull, sizeof szFull)) return false;
  const DWORD dwWait = iTimeoutMs < 0 ? NMPWAIT_WAIT_FOREVER
                       : iTimeoutMs == 0 ? 1
                                         : static_cast<DWORD>(iTimeoutMs);
  if (WaitNamedPipeA(szFull, dwWait)) return true;
  const DWORD dwError = GetLastError();
  return bWin32Fail(dwError == ERROR_SEM_TIMEOUT ? ERROR_TIMEOUT : dwError);
}

int iPlatNpipeRead(VdHandle h, void *pvBuffer, int iSize) {
  return iPlatNpipeReadWait(h, pvBuffer, iSize, -1);
}

int iPlatNpipeReadWait(VdHandle h, void *pvBuffer, int iSize, int iTimeoutMs) {
  if (iSize < 0) return bWin32Fail(ERROR_INVALID_PARAMETER), -1;
  DWORD dwDone = 0, dwError = ERROR_SUCCESS;
  if (bOverlapped(h, iTimeoutMs, [&](OVERLAPPED *sp) {
        return ReadFile(h, pvBuffer, static_cast<DWORD>(iSize), nullptr, sp) != 0;
      }, &dwDone, &dwError)) {
    if (dwError == ERROR_MORE_DATA) vDropRestOfMessage(h);
    return static_cast<int>(dwDone);
  }
  // The writer closed its end: the end of the data.
  if (dwError == ERROR_BROKEN_PIPE) return 0;
  return bWin32Fail(dwDataError(h, dwError)), -1;
}

// A reader that has gone fails the write (ERROR_NO_DATA, "The pipe is being
// closed"); no signal exists to keep away.
int iPlatNpipeWrite(VdHandle h, const void *pvBuffer, int iSize) {
  if (iSize < 0) return bWin32Fail(ERROR_INVALID_PARAMETER), -1;
  DWORD dwDone = 0, dwError = ERROR_SUCCESS;
  if (bOverlapped(h, -1, [&](OVERLAPPED *sp) {
        return WriteFile(h, pvBuffer, static_cast<DWORD>(iSize), nullptr, sp) != 0;
      }, &dwDone, &dwError)) {
    return static_cast<int>(dwDone);
  }
  return bWin32Fail(dwDataError(h, dwError)), -1;
}

bool bPlatNpipeClose(VdHandle h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return bWin32Fail(ERROR_INVALID_HANDLE);
  if (!CloseHandle(h)) return bWin32Fail(GetLastError());
  return true;
}
