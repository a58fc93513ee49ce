/*
 * Runs the daemon under the service manager. vServiceMain loads the configuration into sVD,
 * registers the control handler and reports start-pending. It then runs the supervision and
 * reports stopped last. The control handler turns a stop control into stop-pending plus the stop
 * event, and answers every control by re-reporting the current state.
 */
#include "daemon/entry/service.h"

#include "daemon/config/init.h"
#include "daemon/config/process_end.h"
#include "daemon/entry/service_status.h"
#include "daemon/supervision/loop.h"
#include "daemon/supervision/stop_event.h"
#include "platform/plat_error.h"
#include "vd_trace.h"

void vServiceCtrlHandler(uint32_t uControl) {
  if (uControl == VD_SERVICE_CONTROL_STOP) {
    // The state is set before the event is signalled, so the report below already carries
    // stop-pending.
    vSetCurrentServiceState(VD_SERVICE_STOP_PENDING);
    bSignalStopEvent();
  }
  ReportStatusToSCMgr(iCurrentServiceState(), 0, 0);
}

void vServiceNotice(const char *cpText) { vTrace(1, "ServiceDispatcher() %s", cpText); }

void vServiceMain(int, char **) {
  // These are writable arrays because the argument vector is char **; vInit sees the call as
  // "vd_main vServiceMain".
  char szProgram[] = "vd_main", szWord[] = "vServiceMain";
  char *apArgs[] = {szProgram, szWord, nullptr};
  // A service that ends from inside loading leaves its reason in its trace.
  vTraceProcessEnd(true);
  vInit(&sVD, 2, apArgs);
  vKeepServiceLevels();
  vTrace(2, "vServiceMain()");
  vTrace(2, "vServiceMain sVD.iJobMax '%d'", sVD.iJobMax);

  // Every report goes through this handle, so registration must come before the first report.
  ghServiceStatus = hPlatRegisterServiceCtrlHandler(kServiceName, vServiceCtrlHandler);
  if (ghServiceStatus == nullptr) {
    vTrace(1, "vServiceMain() RegisterServiceCtrlHandler() returned error %d", iPlatLastError());
    return;
  }
  vSetServiceType(VD_SERVICE_WIN32_OWN_PROCESS, 0);
  // Supervision runs only when the manager accepted the start-pending report; stopped is reported
  // either way.
  if (ReportStatusToSCMgr(VD_SERVICE_START_PENDING, 0, 3000) != 0) vServiceStart(sVD);
  ReportStatusToSCMgr(VD_SERVICE_STOPPED, 0, 0);
}
