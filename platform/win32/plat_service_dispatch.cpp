// The service's side: the system's dispatcher connects the process to the
// service control manager, starts the service main routine and calls the
// control handler on the dispatcher's (the calling) thread. This file runs
// the main routine on a thread with a large stack, and ends a main routine
// that returns without ever registering a handler as the other backend does.
#include "platform/plat_service.h"

#include "platform/win32/win32_internal.h"

#include <atomic>
#include <cstring>

namespace {

// The service thread keeps records of about 130 KB on its stack and copies
// them by value; the system's service thread has the program's default.
constexpr SIZE_T kServiceStackSize = 16u << 20;

// The one service of the process. Set before the dispatcher starts, read
// after; the handler and the flags are atomic.
struct Dispatcher {
  const char *cpTableName = nullptr;
  VdServiceMainFn fnMain = nullptr;
  char szName[257] = "";           // the name the manager started us under
  std::atomic<bool> bActive{false}; // between the start of the main routine and the dispatcher's end
  std::atomic<VdServiceHandlerFn> fnHandler{nullptr};
  std::atomic<bool> bRegistered{false};
  HANDLE hMainDone = nullptr;       // set once the main routine has returned
  DWORD dwArgc = 0;
  char **cppArgv = nullptr;
};

Dispatcher gDispatcher;

// Dropped control clients never reach a service here: the manager serves
// the controls. The routine is kept for the contract only.
std::atomic<VdServiceNoticeFn> gfnNotice{nullptr};

bool bSameName(const char *cpA, const char *cpB) {
  return cpA != nullptr && cpB != nullptr && _stricmp(cpA, cpB) == 0;
}

DWORD WINAPI dwHandler(DWORD dwControl, DWORD, LPVOID, LPVOID) {
  if (VdServiceHandlerFn fn = gDispatcher.fnHandler.load()) fn(dwControl);
  return NO_ERROR;
}

// Registered for a main routine that returned without a handler of its own,
// only to report the end.
DWORD WINAPI dwIgnoreControls(DWORD, DWORD, LPVOID, LPVOID) { return NO_ERROR; }

DWORD WINAPI dwServiceThread(LPVOID) {
  gDispatcher.fnMain(static_cast<int>(gDispatcher.dwArgc), gDispatcher.cppArgv);
  return 0;
}

// A main routine that returns without ever registering a handler can never
// be stopped by anyone: the service ends, counted as ended abnormally, so
// the dispatcher returns instead of serving a service that is gone.
void vEndAbandoned() {
  if (gDispatcher.bRegistered.load()) return;
  SERVICE_STATUS_HANDLE h =
      RegisterServiceCtrlHandlerExA(gDispatcher.szName, dwIgnoreControls, nullptr);
  if (h == nullptr) return;
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = SERVICE_STOPPED;
  status.dwWin32ExitCode = ERROR_PROCESS_ABORTED;
  SetServiceStatus(h, &status);
}

// The system's service main routine: runs the service's own on a thread
// with the stack it needs, and waits for it. Where that thread cannot be
// made, the routine runs here, on the system's thread.
void WINAPI vServiceMain(DWORD dwArgc, LPSTR *cppArgv) {
  gDispatcher.dwArgc = dwArgc;
  gDispatcher.cppArgv = cppArgv;
  const char *cpName = dwArgc > 0 && cppArgv[0] != nullptr ? cppArgv[0] : gDispatcher.cpTableName;
  const size_t iLen = strnlen(cpName, sizeof gDispatcher.szName);
  // A longer name is no service's: the table's stands for it.
  if (iLen < sizeof gDispatcher.szName)
    memcpy(gDispatcher.szName, cpName, iLen + 1);
  gDispatcher.bActive.store(true);
  HANDLE hThread = CreateThread(nullptr, kServiceStackSize, dwServiceThread, nullptr,
                                STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (hThread != nullptr) {
    WaitForSingleObject(hThread, INFINITE);
    CloseHandle(hThread);
  } else {
    dwServiceThread(nullptr);
  }
  vEndAbandoned();
  SetEvent(gDispatcher.hMainDone);
}

} // namespace

// Fails with 1063 in a process the manager did not start (at once on
// Windows; Wine waits about 10 s before it refuses). Returns
// once the service has reported SERVICE_STOPPED and its main routine has
// returned: the system's dispatcher returns at the stopped report, so the
// main routine is waited for here.
int iPlatServiceDispatch(const VdServiceEntry *spTable) {
  if (spTable == nullptr || spTable[0].cpName == nullptr || spTable[0].fnMain == nullptr)
    return iWin32Fail(ERROR_INVALID_PARAMETER);
  if (gDispatcher.hMainDone != nullptr) return iWin32Fail(ERROR_SERVICE_ALREADY_RUNNING);
  gDispatcher.hMainDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (gDispatcher.hMainDone == nullptr) return iWin32Fail(GetLastError());
  gDispatcher.cpTableName = spTable[0].cpName;
  gDispatcher.fnMain = spTable[0].fnMain;
  gDispatcher.fnHandler.store(nullptr);
  gDispatcher.bRegistered.store(false);
  const size_t iLen = strnlen(spTable[0].cpName, sizeof gDispatcher.szName);
  if (iLen < sizeof gDispatcher.szName) memcpy(gDispatcher.szName, spTable[0].cpName, iLen + 1);
  SERVICE_TABLE_ENTRYA aTable[2] = {{const_cast<char *>(spTable[0].cpName), vServiceMain},
                                    {nullptr, nullptr}};
  const BOOL bServed = StartServiceCtrlDispatcherA(aTable);
  DWORD dwError = GetLastError();
  // Wine fails without a reason in a process its manager did not start.
  if (!bServed && dwError == NO_ERROR) dwError = ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
  if (bServed && gDispatcher.bActive.load()) WaitForSingleObject(gDispatcher.hMainDone, INFINITE);
  gDispatcher.bActive.store(false);
  gDispatcher.fnHandler.store(nullptr);
  CloseHandle(gDispatcher.hMainDone);
  gDispatcher.hMainDone = nullptr;
  if (!bServed) return iWin32Fail(dwError);
  return 0;
}

void vPlatSetServiceNoticeHandler(VdServiceNoticeFn fnNotice) { gfnNotice.store(fnNotice); }

// The system takes any name in a process of one service; the name is held
// to the one the dispatcher runs, as on the other backend (1083 otherwise).
VdServiceStatusHandle hPlatRegisterServiceCtrlHandler(const char *cpName,
                                                      VdServiceHandlerFn fnHandler) {
  if (fnHandler == nullptr) return bWin32Fail(ERROR_INVALID_PARAMETER), nullptr;
  if (!gDispatcher.bActive.load())
    return bWin32Fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT), nullptr;
  if (!bSameName(cpName, gDispatcher.cpTableName) && !bSameName(cpName, gDispatcher.szName))
    return bWin32Fail(ERROR_SERVICE_NOT_IN_EXE), nullptr;
  // In place before the system can call it.
  const VdServiceHandlerFn fnBefore = gDispatcher.fnHandler.exchange(fnHandler);
  SERVICE_STATUS_HANDLE h = RegisterServiceCtrlHandlerExA(cpName, dwHandler, nullptr);
  if (h == nullptr) {
    const DWORD dwError = GetLastError();
    gDispatcher.fnHandler.store(fnBefore);
    return bWin32Fail(dwError), nullptr;
  }
  gDispatcher.bRegistered.store(true);
  return reinterpret_cast<VdServiceStatusHandle>(h);
}

bool bPlatSetServiceStatus(VdServiceStatusHandle hStatus, const VdServiceStatus *spStatus) {
  if (hStatus == nullptr) return bWin32Fail(ERROR_INVALID_HANDLE);
  if (spStatus == nullptr) return bWin32Fail(ERROR_INVALID_PARAMETER);
  SERVICE_STATUS status{spStatus->dwServiceType,        spStatus->dwCurrentState,
                        spStatus->dwControlsAccepted,   spStatus->dwWin32ExitCode,
                        spStatus->dwServiceSpecificExitCode, spStatus->dwCheckPoint,
                        spStatus->dwWaitHint};
  if (!SetServiceStatus(reinterpret_cast<SERVICE_STATUS_HANDLE>(hStatus), &status))
    return bWin32Fail(GetLastError());
  return true;
}
