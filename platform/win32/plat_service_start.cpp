// Starting a service: the service control manager runs its ImagePath.
#include "platform/plat_service.h"

#include "platform/win32/win32_internal.h"

// Returns once the process has connected through its dispatcher; 1056 when
// it runs already, 1053 when it did not connect in time.
bool bPlatStartService(VdScHandle hService) {
  VdScRec *sp = spWin32ScCheck(hService, VD_SC_SERVICE);
  if (sp == nullptr) return false;
  if (!StartServiceA(sp->hHandle, 0, nullptr)) return bWin32Fail(GetLastError());
  return true;
}
