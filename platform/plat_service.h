// The service manager, in the shape of the Win32 service API: each call maps
// one to one onto OpenSCManager, CreateService, ChangeServiceConfig2,
// OpenService, StartService, ControlService, QueryServiceStatus,
// QueryServiceConfig, EnumServicesStatus, DeleteService, CloseServiceHandle
// (the manager's side), and StartServiceCtrlDispatcher,
// RegisterServiceCtrlHandler, SetServiceStatus (the service's side).
//
// On POSIX a service is a registry key
// HKLM\SYSTEM\CurrentControlSet\Services\<name> (ImagePath, DisplayName,
// Description, Start, Type, ErrorControl, ObjectName); the run directory
// $VD_RUNDIR (default /run/varda) holds <name>.status, the last status
// report with the service's pid (replaced whole on every report), and
// <name>.ctl, the control socket of the running service (owner only). A
// status whose pid is gone reads as stopped.
//
// Failures return false (or null) and leave the service manager's own error
// number and text as the platform's last error (VD_ERROR_SERVICE_*), or the
// system's error where the system failed.
#pragma once

#include <cstddef>
#include <cstdint>

// Service types, start types and error controls, numbered as Win32 does.
constexpr uint32_t VD_SERVICE_WIN32_OWN_PROCESS = 0x10;
constexpr uint32_t VD_SERVICE_AUTO_START = 2;
constexpr uint32_t VD_SERVICE_DEMAND_START = 3;
constexpr uint32_t VD_SERVICE_ERROR_NORMAL = 1;

// Current states.
constexpr uint32_t VD_SERVICE_STOPPED = 1;
constexpr uint32_t VD_SERVICE_START_PENDING = 2;
constexpr uint32_t VD_SERVICE_STOP_PENDING = 3;
constexpr uint32_t VD_SERVICE_RUNNING = 4;
constexpr uint32_t VD_SERVICE_CONTINUE_PENDING = 5;
constexpr uint32_t VD_SERVICE_PAUSE_PENDING = 6;
constexpr uint32_t VD_SERVICE_PAUSED = 7;

// Controls, and the accepted-controls bit for stop.
constexpr uint32_t VD_SERVICE_CONTROL_STOP = 1;
constexpr uint32_t VD_SERVICE_CONTROL_INTERROGATE = 4;
constexpr uint32_t VD_SERVICE_ACCEPT_STOP = 1;

// The service manager's error numbers (texts as Windows gives them).
constexpr int VD_ERROR_SERVICE_ALREADY_RUNNING = 1056;  // "An instance of the service is already running."
constexpr int VD_ERROR_SERVICE_DOES_NOT_EXIST = 1060;   // "The specified service does not exist as an installed service."
constexpr int VD_ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;  // "The service cannot accept control messages at this time."
constexpr int VD_ERROR_SERVICE_NOT_ACTIVE = 1062;       // "The service has not been started."
constexpr int VD_ERROR_FAILED_SERVICE_CONTROLLER_CONNECT = 1063;  // "The service process could not connect to the service controller."
constexpr int VD_ERROR_SERVICE_EXISTS = 1073;           // "The specified service already exists."

// The seven fields of SERVICE_STATUS, in its order.
struct VdServiceStatus {
  uint32_t dwServiceType;
  uint32_t dwCurrentState;
  uint32_t dwControlsAccepted;
  uint32_t dwWin32ExitCode;
  uint32_t dwServiceSpecificExitCode;
  uint32_t dwCheckPoint;
  uint32_t dwWaitHint;
};

// What QueryServiceConfig gives of an installed service.
struct VdServiceConfig {
  uint32_t dwServiceType;
  uint32_t dwStartType;
  uint32_t dwErrorControl;
  char szBinaryPathName[1024];
  char szDisplayName[256];
};

// Handles of the manager and of one service (SC_HANDLE). Opaque; null on
// failure.
struct VdScRec;
typedef VdScRec *VdScHandle;

// ---- the manager's side (installers, net, sc, vd_main remove) ----

// Opens the service manager of this machine with all access.
VdScHandle hPlatOpenSCManager();
// Installs a service: name, display name, type, start type, error control,
// the command line that starts it (ImagePath), the local system account.
// Fails with 1073 when a service of that name exists.
VdScHandle hPlatCreateService(VdScHandle hManager, const char *cpName, const char *cpDisplayName,
                              uint32_t dwServiceType, uint32_t dwStartType,
                              uint32_t dwErrorControl, const char *cpBinaryPathName);
// SERVICE_CONFIG_DESCRIPTION.
bool bPlatChangeServiceDescription(VdScHandle hService, const char *cpDescription);
// Opens an installed service by its name (case-insensitive); 1060 when
// there is none.
VdScHandle hPlatOpenService(VdScHandle hManager, const char *cpName);
// Starts the service's program (ImagePath) detached and returns once it
// has connected to the manager (or failed to): 1056 when it runs already.
// The caller follows the start through bPlatQueryServiceStatus.
bool bPlatStartService(VdScHandle hService);
// Sends a control; the service's status after the control goes to
// *spStatus. 1062 when the service does not run, 1061 when it accepts no
// controls now (start-pending).
bool bPlatControlService(VdScHandle hService, uint32_t dwControl, VdServiceStatus *spStatus);
bool bPlatQueryServiceStatus(VdScHandle hService, VdServiceStatus *spStatus);
// The pid of the running service process, 0 when it does not run.
int iPlatServiceProcessId(VdScHandle hService);
bool bPlatQueryServiceConfig(VdScHandle hService, VdServiceConfig *spConfig);
// Name of installed service iIndex (from 0, in name order) into cpName.
// false past the last one (last error 259, no more items) or on failure.
bool bPlatEnumServices(VdScHandle hManager, int iIndex, char *cpName, size_t iSize);
// Marks the service for deletion: its record goes at once.
bool bPlatDeleteService(VdScHandle hService);
void vPlatCloseServiceHandle(VdScHandle h);

// ---- the service's side (the service process itself) ----

typedef void (*VdServiceMainFn)(int iArgc, char **cppArgv);
typedef void (*VdServiceHandlerFn)(uint32_t dwControl);

struct VdServiceEntry {
  const char *cpName;
  VdServiceMainFn fnMain;
};

// Status handle of a registered control handler (SERVICE_STATUS_HANDLE).
struct VdServiceStatusRec;
typedef VdServiceStatusRec *VdServiceStatusHandle;

// StartServiceCtrlDispatcher: fails at once (-1, last error 1063) unless the
// process was started by the service manager. Otherwise runs the first
// entry's main routine on a thread of its own (a large stack), serves
// controls on the calling thread (the control socket; SIGTERM and SIGINT
// as stop) by calling the registered handler there, and returns 0 once the
// service has reported SERVICE_STOPPED and its main routine has returned.
int iPlatServiceDispatch(const VdServiceEntry *spTable);
// Tells fnNotice, on the dispatcher's thread, of every control client the
// dispatcher drops: one that sent no valid request in time, or one of
// another user. Null: nobody is told. (Where the system's own manager
// serves the controls, such clients never reach the service.)
typedef void (*VdServiceNoticeFn)(const char *cpText);
void vPlatSetServiceNoticeHandler(VdServiceNoticeFn fnNotice);
// RegisterServiceCtrlHandler: null with the last error on failure (no
// dispatcher runs, or another name).
VdServiceStatusHandle hPlatRegisterServiceCtrlHandler(const char *cpName,
                                                      VdServiceHandlerFn fnHandler);
// SetServiceStatus: records and publishes one report (status file, and the
// starter following the start). false with the last error.
bool bPlatSetServiceStatus(VdServiceStatusHandle hStatus, const VdServiceStatus *spStatus);
