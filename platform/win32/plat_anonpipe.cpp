// Anonymous pipes. Both ends are created not inheritable; a launch hands a
// child the ends meant for it through inheritable copies of its own.
#include "platform/plat_anonpipe.h"
#include "platform/win32/win32_internal.h"

#include "platform/plat_error.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

bool bPlatCreatePipe(VdHandle *hpRead, VdHandle *hpWrite) {
  if (hpRead == nullptr || hpWrite == nullptr) return bWin32Fail(ERROR_INVALID_PARAMETER);
  HANDLE hRead = nullptr, hWrite = nullptr;
  if (!CreatePipe(&hRead, &hWrite, nullptr, 0)) return bWin32Fail(GetLastError());
  *hpRead = hRead;
  *hpWrite = hWrite;
  return true;
}

int iPlatRead(VdHandle h, void *pvBuffer, int iSize) {
  if (iSize < 0) return bWin32Fail(ERROR_INVALID_PARAMETER), -1;
  DWORD dwRead = 0;
  if (!ReadFile(h, pvBuffer, static_cast<DWORD>(iSize), &dwRead, nullptr)) {
    // A writer that closed its end is the end of the data, not a failure.
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    return bWin32Fail(GetLastError()), -1;
  }
  return static_cast<int>(dwRead);
}

// A reader that has gone gives ERROR_NO_DATA ("The pipe is being closed")
// or ERROR_BROKEN_PIPE; there is no signal to keep away here.
int iPlatWrite(VdHandle h, const void *pvBuffer, int iSize) {
  if (iSize < 0) return bWin32Fail(ERROR_INVALID_PARAMETER), -1;
  const char *cp = static_cast<const char *>(pvBuffer);
  int iDone = 0;
  while (iDone < iSize) {
    DWORD dwWritten = 0;
    if (!WriteFile(h, cp + iDone, static_cast<DWORD>(iSize - iDone), &dwWritten, nullptr)) {
      return bWin32Fail(GetLastError()), -1;
    }
    iDone += static_cast<int>(dwWritten);
  }
  return iSize;
}

void vPlatClosePipe(VdHandle h) {
  if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
}
