#include "platform/plat_service.h"

#include "platform/plat_error.h"

#include <cerrno>
#include <cstdlib>

int iPlatServiceDispatch(const VdServiceEntry *spTable) {
  // The service manager passes its end of the control channel in VD_SCM_FD;
  // a process started any other way is no service.
  const char *cpFd = std::getenv("VD_SCM_FD");
  if (spTable == nullptr || cpFd == nullptr || *cpFd == '\0') {
    vPlatSetLastError(ENOTSUP, "The service process could not connect to the service controller.");
    return -1;
  }
  vPlatSetLastError(ENOTSUP, "The service dispatcher is not available in this build.");
  return -1;
}
