// TEMPORARY: lets the daemon link until the service manager lands.
#include "platform/plat_service.h"
#include "platform/plat_error.h"
// Every routine here does nothing. Those giving a handle return nullptr and the others return
// false, and none records a last error, so a caller's error text is whatever an earlier failure
// left.
VdScHandle hPlatOpenSCManager() { return nullptr; }
VdScHandle hPlatCreateService(VdScHandle, const char *, const char *, uint32_t, uint32_t, uint32_t, const char *) { return nullptr; }
bool bPlatChangeServiceDescription(VdScHandle, const char *) { return false; }
VdScHandle hPlatOpenService(VdScHandle, const char *) { return nullptr; }
bool bPlatControlService(VdScHandle, uint32_t, VdServiceStatus *) { return false; }
bool bPlatQueryServiceStatus(VdScHandle, VdServiceStatus *) { return false; }
bool bPlatDeleteService(VdScHandle) { return false; }
// Closing does nothing, so any handle, null included, is accepted.
void vPlatCloseServiceHandle(VdScHandle) {}
VdServiceStatusHandle hPlatRegisterServiceCtrlHandler(const char *, VdServiceHandlerFn) { return nullptr; }
bool bPlatSetServiceStatus(VdServiceStatusHandle, const VdServiceStatus *) { return false; }
