/*
 * Gives the running executable's path from /proc/self/exe, terminated, or -1 with the last error
 * set.
 */
#include "platform/plat_error.h"
#include "platform/plat_proc.h"

#include <cerrno>
#include <unistd.h>

int iPlatModuleFileName(char *cpOut, size_t iSize) {
  if (cpOut == nullptr || iSize < 2) {
    errno = ENAMETOOLONG;
    vPlatSetLastErrorFromSystem();
    return -1;
  }
  ssize_t n = readlink("/proc/self/exe", cpOut, iSize);
  // readlink does not terminate, and a result that fills the buffer may be cut short, so it counts
  // as too long.
  if (n < 0 || static_cast<size_t>(n) >= iSize) {
    if (n >= 0) errno = ENAMETOOLONG;
    vPlatSetLastErrorFromSystem();
    cpOut[0] = '\0';
    return -1;
  }
  cpOut[n] = '\0';
  return 0;
}
