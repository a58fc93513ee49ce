/*
 * Registers the running executable as an automatic-start, own-process service, and removes it
 * again, through the platform's service-manager wrappers. Both routines open the manager first and
 * then the service, and on every path they close the handles they opened in reverse order. A
 * failure is traced with the platform's last-error text, and the routine returns without reporting
 * a status. Installing quotes the module path; removing first asks a running service to stop and
 * polls it once a second before deleting it.
 */
#include "common/text.h"
#include "daemon/entry/service.h"
#include "daemon/supervision/jobctl.h"
#include "platform/plat_error.h"
#include "platform/plat_proc.h"
#include "platform/plat_service.h"
#include "vd_trace.h"

namespace {

constexpr size_t kModulePathWidth = 512;
constexpr int kErrorTextWidth = 256;

// The caller's buffer must hold kErrorTextWidth bytes, because that width is what the error text
// is formatted into.
const char *cpErrorText(char *cpBuffer) { return cpLastErrorText(cpBuffer, kErrorTextWidth); }

} // namespace

void vInstallService(DaemonContext *) {
  char szError[kErrorTextWidth];
  char szModule[kModulePathWidth];
  // The two extra bytes are for the quotes. For example, a 511-character path plus two quotes is
  // 513 characters plus the terminator, which is 514 bytes, or 512 + 2.
  char szPath[kModulePathWidth + 2];
  // A path that does not fit is not cut: the service would start something
  // else.
  if (iPlatModuleFileName(szModule, sizeof szModule) != 0 ||
      iFormatText(szPath, sizeof szPath, "\"%s\"", szModule) != 0) {
    vTrace(2, "Unable to install %s - %s", kServiceDisplayName, cpErrorText(szError));
    return;
  }
  vTrace(2, "vInstallService() try to install Orvane Varda Server with path '%s'", szPath);
  VdScHandle hManager = hPlatOpenSCManager();
  if (hManager == nullptr) {
    vTrace(1, "OpenSCManager failed - %s", cpErrorText(szError));
    return;
  }
  VdScHandle hService = hPlatCreateService(hManager, kServiceName, kServiceDisplayName,
                                           VD_SERVICE_WIN32_OWN_PROCESS, VD_SERVICE_AUTO_START,
                                           VD_SERVICE_ERROR_NORMAL, szPath);
  if (hService == nullptr) {
    vTrace(1, "CreateService failed - %s", cpErrorText(szError));
    vPlatCloseServiceHandle(hManager);
    return;
  }
  vTrace(2, "%s installed.", kServiceDisplayName);
  vTrace(2, "Call ChangeServiceConfig2");
  // A failed description is only traced; the service stays installed and the handles are still
  // closed.
  if (bPlatChangeServiceDescription(hService, kServiceDescription))
    vTrace(2, "ChangeServiceConfig2 succeeded");
  else
    vTrace(1, "ChangeServiceConfig2 failed %d", iPlatLastError());
  vPlatCloseServiceHandle(hService);
  vPlatCloseServiceHandle(hManager);
}

void vRemoveService() {
  char szError[kErrorTextWidth];
  vTrace(2, "vRemoveService() try to remove Orvane Varda Server");
  VdScHandle hManager = hPlatOpenSCManager();
  if (hManager == nullptr) {
    vTrace(1, "OpenSCManager failed - %s", cpErrorText(szError));
    return;
  }
  VdScHandle hService = hPlatOpenService(hManager, kServiceName);
  if (hService == nullptr) {
    vTrace(1, "OpenService failed - %s", cpErrorText(szError));
    vPlatCloseServiceHandle(hManager);
    return;
  }
  VdServiceStatus sStatus{};
  // When the stop control fails, the wait is skipped and deletion is tried at once.
  if (bPlatControlService(hService, VD_SERVICE_CONTROL_STOP, &sStatus)) {
    vTrace(2, "Stopping %s.", kServiceDisplayName);
    vPlatSleepMs(1000);
    // Waiting ends when a query fails or the state leaves stop-pending; the message after the loop
    // judges the last state read.
    while (bPlatQueryServiceStatus(hService, &sStatus) &&
           sStatus.dwCurrentState == VD_SERVICE_STOP_PENDING) {
      vTrace(2, ".");
      vPlatSleepMs(1000);
    }
    if (sStatus.dwCurrentState == VD_SERVICE_STOPPED)
      vTrace(1, "%s stopped.\n", kServiceDisplayName);
    else
      vTrace(1, "%s failed to stop.\n", kServiceDisplayName);
  }
  // Deletion is tried even when the service did not reach the stopped state.
  if (bPlatDeleteService(hService))
    vTrace(1, "%s removed.", kServiceDisplayName);
  else
    vTrace(1, "DeleteService failed - %s", cpErrorText(szError));
  vPlatCloseServiceHandle(hService);
  vPlatCloseServiceHandle(hManager);
}
