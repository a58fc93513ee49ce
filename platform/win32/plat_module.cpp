#include "platform/plat_error.h"
#include "platform/plat_proc.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

int iPlatModuleFileName(char *cpOut, size_t iSize) {
  if (cpOut == nullptr || iSize < 2) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    vPlatSetLastErrorFromSystem();
    return -1;
  }
  const DWORD dwSize = iSize > MAXDWORD ? MAXDWORD : static_cast<DWORD>(iSize);
  SetLastError(ERROR_SUCCESS);
  const DWORD n = GetModuleFileNameA(nullptr, cpOut, dwSize);
  // A path that does not fit comes back cut to the buffer (and, on older
  // systems, unterminated) with the full size as the count: never use it.
  if (n == 0 || n >= dwSize) {
    if (n != 0) SetLastError(ERROR_INSUFFICIENT_BUFFER);
    vPlatSetLastErrorFromSystem();
    cpOut[0] = '\0';
    return -1;
  }
  cpOut[n] = '\0';
  return 0;
}
