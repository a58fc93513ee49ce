// The service's status as the service manager sees it: one record, one
// status handle and one check-point counter for the whole process, and the
// one routine every state change goes through.
#pragma once

#include "platform/plat_service.h"

#include <cstdint>

// Handle of the registered control handler; null until registration.
extern VdServiceStatusHandle ghServiceStatus;

// Traces the state, fills in the accepted controls and the check point, and
// hands the whole record to the service manager. Non-zero when the manager
// took it.
int ReportStatusToSCMgr(int iCurrentState, uint32_t uWin32ExitCode, uint32_t uWaitHint);

// The state last reported, and a change of it that is reported later (the
// control handler's stop-pending). The service thread and the control
// handler's thread both use the record.
int iCurrentServiceState();
void vSetCurrentServiceState(int iState);
// Service type and service-specific exit code, set once before the first
// report.
void vSetServiceType(uint32_t uType, uint32_t uSpecificExitCode);

// The trace name of a state number ("SERVICE_UNKNOWN" for the others).
const char *cpServiceStateName(int iState);
