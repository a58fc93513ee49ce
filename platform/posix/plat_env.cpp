/*
 * Wraps getcwd, uname and putenv: each returns 0 or -1, and a failing system call leaves its errno
 * as the platform last error.
 */
#include "platform/plat_env.h"

#include "platform/plat_error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/utsname.h>
#include <unistd.h>

int iPlatGetCwd(char *cpOut, size_t iSize) {
  // Bad arguments fail without setting the last error.
  if (cpOut == nullptr || iSize == 0) return -1;
  if (getcwd(cpOut, iSize) == nullptr) {
    vPlatSetLastErrorFromSystem();
    cpOut[0] = '\0';
    return -1;
  }
  return 0;
}

int iPlatKernelName(char *cpOut, size_t iSize) {
  utsname u{};
  if (uname(&u) != 0) {
    vPlatSetLastErrorFromSystem();
    return -1;
  }
  size_t n = strnlen(u.sysname, sizeof u.sysname);
  if (n == 0 || n >= iSize) {
    vPlatSetLastError(ERANGE, nullptr);
    return -1;
  }
  memcpy(cpOut, u.sysname, n + 1);
  return 0;
}

int iPlatPutEnv(char *cpAssignment) {
  if (cpAssignment == nullptr || strchr(cpAssignment, '=') == nullptr) return -1;
  // putenv keeps this very string in the environment, so it must outlive its use.
  if (putenv(cpAssignment) != 0) {
    vPlatSetLastErrorFromSystem();
    return -1;
  }
  return 0;
}
