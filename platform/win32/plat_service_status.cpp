// The status of a service as the service control manager keeps it.
#include "platform/plat_service.h"

#include "platform/win32/win32_internal.h"

bool bPlatQueryServiceStatus(VdScHandle hService, VdServiceStatus *spStatus) {
  VdScRec *sp = spWin32ScCheck(hService, VD_SC_SERVICE);
  if (sp == nullptr) return false;
  if (spStatus == nullptr) return bWin32Fail(ERROR_INVALID_PARAMETER);
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(sp->hHandle, &status)) return bWin32Fail(GetLastError());
  *spStatus = VdServiceStatus{status.dwServiceType,        status.dwCurrentState,
                              status.dwControlsAccepted,   status.dwWin32ExitCode,
                              status.dwServiceSpecificExitCode, status.dwCheckPoint,
                              status.dwWaitHint};
  return true;
}

// The manager gives the pid only while the service process runs; 0 also
// when the query fails (last error set).
int iPlatServiceProcessId(VdScHandle hService) {
  VdScRec *sp = spWin32ScCheck(hService, VD_SC_SERVICE);
  if (sp == nullptr) return 0;
  SERVICE_STATUS_PROCESS status{};
  DWORD dwNeeded = 0;
  if (!QueryServiceStatusEx(sp->hHandle, SC_STATUS_PROCESS_INFO,
                            reinterpret_cast<BYTE *>(&status), sizeof status, &dwNeeded)) {
    bWin32Fail(GetLastError());
    return 0;
  }
  return status.dwCurrentState == SERVICE_STOPPED ? 0 : static_cast<int>(status.dwProcessId);
}
