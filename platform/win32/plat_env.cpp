#include "platform/plat_env.h"
#include "platform/win32/win32_internal.h"

#include "common/text.h"
#include "platform/plat_error.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>
#include <cstring>

int iPlatGetCwd(char *cpOut, size_t iSize) {
  if (cpOut == nullptr || iSize == 0) return -1;
  const DWORD dwSize = iSize > MAXDWORD ? MAXDWORD : static_cast<DWORD>(iSize);
  const DWORD n = GetCurrentDirectoryA(dwSize, cpOut);
  // Too small a buffer is answered with the size it needs, nothing stored.
  if (n == 0 || n >= dwSize) {
    cpOut[0] = '\0';
    return iWin32Fail(n == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER);
  }
  return 0;
}

// The family of kernels every supported version runs on, as the system
// names it in its own environment ("OS").
int iPlatKernelName(char *cpOut, size_t iSize) {
  if (cpOut == nullptr || iCopyText(cpOut, iSize, "Windows_NT") != 0) {
    if (cpOut != nullptr && iSize > 0) cpOut[0] = '\0';
    return iWin32Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  return 0;
}

// The C runtime keeps its own copy of the environment beside the system's
// block, and children take the system's: both are set. The runtime cannot
// hold an empty value ("NAME=" removes the variable there), so the system's
// block drops it too and the two never disagree.
int iPlatPutEnv(char *cpAssignment) {
  if (cpAssignment == nullptr) return -1;
  const char *cpEqual = strchr(cpAssignment, '=');
  if (cpEqual == nullptr || cpEqual == cpAssignment) return -1;
  char szName[1024];
  const size_t iName = static_cast<size_t>(cpEqual - cpAssignment);
  if (iName >= sizeof szName) return iWin32Fail(ERROR_FILENAME_EXCED_RANGE);
  memcpy(szName, cpAssignment, iName);
  szName[iName] = '\0';
  if (_putenv(cpAssignment) != 0) return iWin32Fail(ERROR_NOT_ENOUGH_MEMORY);
  if (!SetEnvironmentVariableA(szName, cpEqual[1] != '\0' ? cpEqual + 1 : nullptr) &&
      !(cpEqual[1] == '\0' && GetLastError() == ERROR_ENVVAR_NOT_FOUND)) {
    return iWin32Fail(GetLastError());
  }
  return 0;
}
