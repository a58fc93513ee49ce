// Sending a service a control: the service control manager checks it
// against the service's state and accepted controls (1061, 1062, 1052) and
// waits for the handler (1053).
#include "platform/plat_service.h"

#include "platform/win32/win32_internal.h"

namespace {

void vCopyStatus(const SERVICE_STATUS &status, VdServiceStatus *spStatus) {
  *spStatus = VdServiceStatus{status.dwServiceType,        status.dwCurrentState,
                              status.dwControlsAccepted,   status.dwWin32ExitCode,
                              status.dwServiceSpecificExitCode, status.dwCheckPoint,
                              status.dwWaitHint};
}

} // namespace

// On a refusal the status goes out too, as it is now, so the caller sees
// why (stopped, or still starting).
bool bPlatControlService(VdScHandle hService, uint32_t dwControl, VdServiceStatus *spStatus) {
  VdScRec *sp = spWin32ScCheck(hService, VD_SC_SERVICE);
  if (sp == nullptr) return false;
  if (spStatus == nullptr) return bWin32Fail(ERROR_INVALID_PARAMETER);
  SERVICE_STATUS status{};
  if (ControlService(sp->hHandle, dwControl, &status)) {
    vCopyStatus(status, spStatus);
    return true;
  }
  const DWORD dwError = GetLastError();
  SERVICE_STATUS now{};
  if (QueryServiceStatus(sp->hHandle, &now)) status = now;
  vCopyStatus(status, spStatus);
  return bWin32Fail(dwError);
}
