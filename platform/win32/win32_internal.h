// What the files of the Win32 backend share, so each hazard is handled in
// one place: how a Win32 error number becomes the platform's last error, and
// the records behind the service manager's opaque handles.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <winsvc.h>

#include "platform/plat_error.h"
#include "platform/plat_service.h"

#include <cstddef>

// Records dwError (a Win32 error number: GetLastError, a registry or Winsock
// result) as the calling thread's last error, with the system's text, and
// leaves GetLastError holding it. Always false, so a failing path reads
// `return bWin32Fail(GetLastError());`.
inline bool bWin32Fail(DWORD dwError) {
  SetLastError(dwError);
  vPlatSetLastErrorFromSystem();
  return false;
}
// The same for routines that give a count or a pointer.
inline int iWin32Fail(DWORD dwError) {
  bWin32Fail(dwError);
  return -1;
}
// An error of this layer's own wording under a Win32 number: false.
inline bool bWin32Refuse(DWORD dwError, const char *cpText) {
  vPlatSetLastError(static_cast<int>(dwError), cpText);
  return false;
}

// Keeps the calling thread's last error (number and any text of our own)
// across calls that may touch it, such as closing a handle on a failing path
// or writing a log entry.
class Win32KeepError {
public:
  Win32KeepError() : m_dwError(GetLastError()) {}
  ~Win32KeepError() { SetLastError(m_dwError); }
  Win32KeepError(const Win32KeepError &) = delete;
  Win32KeepError &operator=(const Win32KeepError &) = delete;

private:
  DWORD m_dwError;
};

// ---- the service manager ----

constexpr int VD_SC_MANAGER = 1;
constexpr int VD_SC_SERVICE = 2;

// The handle the system gave, and for a manager the names of its last
// enumeration (taken anew whenever index 0 is asked for): the system keeps
// no order, callers walk the names by index.
struct VdScRec {
  int iKind;           // VD_SC_MANAGER or VD_SC_SERVICE
  SC_HANDLE hHandle;   // the system's handle
  char *cpEnumBlock;   // the enumeration's names, one allocation
  char **cppEnumNames; // sorted pointers into cpEnumBlock
  int iEnumCount;
};

// The record behind h when it is of kind iKind, or null with the last error
// ERROR_INVALID_HANDLE.
inline VdScRec *spWin32ScCheck(VdScHandle h, int iKind) {
  if (h == nullptr || h->iKind != iKind || h->hHandle == nullptr) {
    bWin32Fail(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return h;
}
