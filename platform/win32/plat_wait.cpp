// Manual-reset events and the wait for any of several handles: the system's
// own, so processes, events and threads are waited for alike.
#include "platform/plat_process.h"
#include "platform/win32/win32_internal.h"

#include "platform/plat_error.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

VdHandle hPlatCreateEvent() {
  HANDLE h = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (h == nullptr) bWin32Fail(GetLastError());
  return h;
}

bool bPlatSetEvent(VdHandle hEvent) {
  if (!SetEvent(hEvent)) return bWin32Fail(GetLastError());
  return true;
}

bool bPlatResetEvent(VdHandle hEvent) {
  if (!ResetEvent(hEvent)) return bWin32Fail(GetLastError());
  return true;
}

int iPlatWaitAny(const VdHandle *hpHandles, int iCount, int iTimeoutMs) {
  if (hpHandles == nullptr || iCount < 1 || iCount > VD_WAIT_MAX) {
    return bWin32Fail(ERROR_INVALID_PARAMETER), VD_WAIT_FAILED;
  }
  for (int i = 0; i < iCount; ++i) {
    // The pseudo handle -1 is the current process, which never ends: as a
    // wait target it can only be a mistake here.
    if (hpHandles[i] == nullptr || hpHandles[i] == INVALID_HANDLE_VALUE) {
      return bWin32Fail(ERROR_INVALID_HANDLE), VD_WAIT_FAILED;
    }
  }
  const DWORD dwTimeout = iTimeoutMs < 0 ? INFINITE : static_cast<DWORD>(iTimeoutMs);
  const DWORD dw = WaitForMultipleObjects(static_cast<DWORD>(iCount), hpHandles, FALSE, dwTimeout);
  if (dw < WAIT_OBJECT_0 + static_cast<DWORD>(iCount)) return static_cast<int>(dw - WAIT_OBJECT_0);
  // An abandoned mutex is signalled too: its owner ended without letting go.
  if (dw >= WAIT_ABANDONED_0 && dw < WAIT_ABANDONED_0 + static_cast<DWORD>(iCount)) {
    return static_cast<int>(dw - WAIT_ABANDONED_0);
  }
  if (dw == WAIT_TIMEOUT) return VD_WAIT_TIMEOUT;
  return bWin32Fail(dw == WAIT_FAILED ? GetLastError() : ERROR_INVALID_FUNCTION), VD_WAIT_FAILED;
}
