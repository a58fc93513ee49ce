#include "daemon/entry/service_status.h"

#include "common/text.h"
#include "vd_trace.h"

#include <mutex>

VdServiceStatusHandle ghServiceStatus = nullptr;

namespace {

// Each report is built and handed over whole, under this lock, so the two
// threads never interleave halves of two reports.
std::mutex gMutex;
VdServiceStatus gServiceStatus;

// The service thread and the control handler's thread both report; every
// pending report must carry a number of its own.
uint32_t guCheckPoint = 1;

constexpr const char *kStateNames[] = {
    "SERVICE_UNKNOWN",       "SERVICE_STOPPED",          "SERVICE_START_PENDING",
    "SERVICE_STOP_PENDING",  "SERVICE_RUNNING",          "SERVICE_CONTINUE_PENDING",
    "SERVICE_PAUSE_PENDING", "SERVICE_PAUSED",
};

} // namespace

const char *cpServiceStateName(int iState) {
  return iState >= 1 && iState <= 7 ? kStateNames[iState] : kStateNames[0];
}

int ReportStatusToSCMgr(int iCurrentState, uint32_t uWin32ExitCode, uint32_t uWaitHint) {
  char szState[30];
  iCopyText(szState, sizeof szState, cpServiceStateName(iCurrentState));  // 29 characters at most
  vTrace(1, "ReportStatusToSCMgr() set state to %s (%d)", szState, iCurrentState);

  std::lock_guard<std::mutex> lock(gMutex);
  const uint32_t uState = static_cast<uint32_t>(iCurrentState);
  VdServiceStatus sReport = gServiceStatus;
  sReport.dwControlsAccepted = uState == VD_SERVICE_START_PENDING ? 0 : VD_SERVICE_ACCEPT_STOP;
  sReport.dwCurrentState = uState;
  sReport.dwWin32ExitCode = uWin32ExitCode;
  sReport.dwWaitHint = uWaitHint;
  if (uState == VD_SERVICE_RUNNING || uState == VD_SERVICE_STOPPED)
    sReport.dwCheckPoint = 0;
  else
    sReport.dwCheckPoint = guCheckPoint++;
  gServiceStatus = sReport;

  const int iResult = bPlatSetServiceStatus(ghServiceStatus, &sReport) ? 1 : 0;
  if (iResult == 0)
    vTrace(1, "ReportStatusToSCMgr() SetServiceStatus() returned failure %d", iResult);
  return iResult;
}

int iCurrentServiceState() {
  std::lock_guard<std::mutex> lock(gMutex);
  return static_cast<int>(gServiceStatus.dwCurrentState);
}

void vSetCurrentServiceState(int iState) {
  std::lock_guard<std::mutex> lock(gMutex);
  gServiceStatus.dwCurrentState = static_cast<uint32_t>(iState);
}

void vSetServiceType(uint32_t uType, uint32_t uSpecificExitCode) {
  std::lock_guard<std::mutex> lock(gMutex);
  gServiceStatus.dwServiceType = uType;
  gServiceStatus.dwServiceSpecificExitCode = uSpecificExitCode;
}
