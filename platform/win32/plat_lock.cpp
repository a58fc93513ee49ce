// Named locks as named mutexes. The lock is the mutex's existence: whoever
// creates it holds it, and every later creation, in this process or
// another, finds it there and is refused, recursion of the owning thread
// included. The system destroys the mutex when its last handle closes, so a
// lock ends with its holder however the holder ends.
#include "platform/plat_lock.h"

#include "platform/plat_error.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <cstring>

namespace {

bool bNameUsable(const char *cpName) {
  return cpName != nullptr && cpName[0] != '\0' && strchr(cpName, '/') == nullptr &&
         strcmp(cpName, ".") != 0 && strcmp(cpName, "..") != 0;
}

// The lock travels as an int: handles of kernel objects carry only 32
// significant bits (the system keeps them so for 32-bit processes), so the
// value survives the round trip through sign extension.
int iFromHandle(HANDLE h) { return static_cast<int>(reinterpret_cast<intptr_t>(h)); }
HANDLE hFromInt(int i) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(i)); }

} // namespace

// The name is the mutex's name as given ("Global\" reaches across
// sessions). The mutex gets the default security of the caller's token:
// the creator, the system and the administrators; another user's attempt is
// refused access, which means the name is held.
int iPlatTryLock(const char *cpName, int *ipLock) {
  if (ipLock != nullptr) *ipLock = -1;
  if (!bNameUsable(cpName) || ipLock == nullptr) {
    SetLastError(ERROR_INVALID_NAME);
    vPlatSetLastErrorFromSystem();
    return VD_LOCK_FAILED;
  }
  HANDLE h = CreateMutexA(nullptr, TRUE, cpName);
  const DWORD dwError = GetLastError();
  // ERROR_INVALID_HANDLE: the name belongs to an object of another kind.
  if (h == nullptr && (dwError == ERROR_ACCESS_DENIED || dwError == ERROR_INVALID_HANDLE)) {
    return VD_LOCK_BUSY;
  }
  if (h == nullptr) {
    vPlatSetLastErrorFromSystem();
    return VD_LOCK_FAILED;
  }
  if (dwError == ERROR_ALREADY_EXISTS) {
    CloseHandle(h);
    return VD_LOCK_BUSY;
  }
  *ipLock = iFromHandle(h);
  return VD_LOCK_TAKEN;
}

// Closing the handle is the release; the ownership is given back first when
// this is the thread that took it (on another thread ReleaseMutex fails,
// which the close makes harmless).
void vPlatReleaseLock(int iLock) {
  if (iLock == -1 || iLock == 0) return;
  HANDLE h = hFromInt(iLock);
  const DWORD dwError = GetLastError();
  ReleaseMutex(h);
  SetLastError(dwError);
  CloseHandle(h);
}
