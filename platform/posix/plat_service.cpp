// Temporary complete set of the service manager's calls so everything links;
// each one fails until the real backend replaces it.
#include "platform/plat_service.h"

#include "platform/plat_error.h"

#include <cerrno>
#include <cstdlib>

namespace {
// Every stub that fails goes through here, so callers find ENOTSUP and this text as the platform
// last error.
void vNotYet() {
  vPlatSetLastError(ENOTSUP, "The service manager is not available in this build.");
}
}  // namespace

// Each call that hands back a handle or a success flag fails at once with nullptr or false.
VdScHandle hPlatOpenSCManager() { vNotYet(); return nullptr; }
VdScHandle hPlatCreateService(VdScHandle, const char *, const char *, uint32_t, uint32_t,
                              uint32_t, const char *) { vNotYet(); return nullptr; }
bool bPlatChangeServiceDescription(VdScHandle, const char *) { vNotYet(); return false; }
VdScHandle hPlatOpenService(VdScHandle, const char *) { vNotYet(); return nullptr; }
bool bPlatStartService(VdScHandle) { vNotYet(); return false; }
bool bPlatControlService(VdScHandle, uint32_t, VdServiceStatus *) { vNotYet(); return false; }
bool bPlatQueryServiceStatus(VdScHandle, VdServiceStatus *) { vNotYet(); return false; }
// Reports no process id as 0 and leaves the last error as it was.
int iPlatServiceProcessId(VdScHandle) { return 0; }
bool bPlatQueryServiceConfig(VdScHandle, VdServiceConfig *) { vNotYet(); return false; }
bool bPlatEnumServices(VdScHandle, int, char *, size_t) { vNotYet(); return false; }
bool bPlatDeleteService(VdScHandle) { vNotYet(); return false; }
// Closing does nothing, so it also accepts the null handles the stubs return.
void vPlatCloseServiceHandle(VdScHandle) {}

// Dispatch and handler registration report number 1063 with its own text instead of ENOTSUP, and
// dispatch returns -1.
int iPlatServiceDispatch(const VdServiceEntry *) {
  vPlatSetLastError(1063, "The service process could not connect to the service controller.");
  return -1;
}
VdServiceStatusHandle hPlatRegisterServiceCtrlHandler(const char *, VdServiceHandlerFn) {
  vPlatSetLastError(1063, "The service process could not connect to the service controller.");
  return nullptr;
}
bool bPlatSetServiceStatus(VdServiceStatusHandle, const VdServiceStatus *) { vNotYet(); return false; }
