/*
 * The current process id and a millisecond sleep on Windows.
 */
#include "platform/plat_proc.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

int iPlatGetPid() { return static_cast<int>(GetCurrentProcessId()); }

void vPlatSleepMs(int iMilliseconds) {
  // Zero or negative returns at once, without yielding the thread.
  if (iMilliseconds <= 0) return;
  Sleep(static_cast<DWORD>(iMilliseconds));
}
