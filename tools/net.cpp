// net: starts and stops installed services, with the messages Windows
// administrators know from the system's own net command.
//
//   net start             lists the services that run
//   net start NAME        starts a service (its name or display name)
//   net start --auto      starts every service installed to start
//                         automatically, as the system does at boot
//   net stop NAME         stops a service
//   net stop --all        stops every running service, for shutdown
//
// Exit status 0 on success, 2 otherwise.
#include "common/text.h"
#include "platform/plat_error.h"
#include "platform/plat_service.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr int kFailed = 2;
constexpr int kProcessAborted = 1067;
constexpr int kInvalidName = 123;
constexpr int kServiceSpecificError = 1066;
constexpr int kInvalidServiceControl = 1052;
constexpr int kPollMs = 100;
constexpr int kMaxServices = 256;

struct Service {
  VdScHandle h;
  char szName[257];
  char szDisplay[256];
  uint32_t dwStartType;
};

long long llNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void vSystemError(int iNumber, const char *cpText) {
  fprintf(stderr, "System error %d has occurred.\n\n%s\n\n", iNumber, cpText);
}

// Fills *sp from an open handle; false (last error set) when the service
// went meanwhile.
bool bDescribe(VdScHandle h, const char *cpName, Service *sp) {
  VdServiceConfig config;
  if (!bPlatQueryServiceConfig(h, &config)) return false;
  sp->h = h;
  iCopyText(sp->szName, sizeof sp->szName, cpName);
  iCopyText(sp->szDisplay, sizeof sp->szDisplay, config.szDisplayName);
  sp->dwStartType = config.dwStartType;
  return true;
}

// Opens the service named cpName by its name or, failing that, by its
// display name (both without regard to case).
bool bOpen(VdScHandle hManager, const char *cpName, Service *sp) {
  VdScHandle h = hPlatOpenService(hManager, cpName);
  if (h != nullptr) {
    if (bDescribe(h, cpName, sp)) return true;
    vPlatCloseServiceHandle(h);
    return false;
  }
  char szName[257];
  for (int i = 0; bPlatEnumServices(hManager, i, szName, sizeof szName); ++i) {
    h = hPlatOpenService(hManager, szName);
    if (h == nullptr) continue;
    if (bDescribe(h, szName, sp) && iCompareNoCase(sp->szDisplay, cpName) == 0) return true;
    vPlatCloseServiceHandle(h);
  }
  vPlatSetLastError(VD_ERROR_SERVICE_DOES_NOT_EXIST, nullptr);
  return false;
}

// Follows the reports while bPending holds, a dot a second on the current
// line. Ends with the last status seen. There is no time limit: a start
// may take minutes (a queue that is slow to get ready), and a service
// process that dies reads as stopped, which ends the wait.
VdServiceStatus stFollow(const Service &service, bool (*bPending)(const VdServiceStatus &)) {
  VdServiceStatus st{};
  const VdServiceStatus stStopped{VD_SERVICE_WIN32_OWN_PROCESS, VD_SERVICE_STOPPED, 0, 0, 0, 0, 0};
  long long llNextDot = llNowMs() + 1000;
  for (;;) {
    if (!bPlatQueryServiceStatus(service.h, &st)) st = stStopped;
    if (!bPending(st)) break;
    const long long llNow = llNowMs();
    if (llNow >= llNextDot) {
      fputc('.', stdout);
      fflush(stdout);
      llNextDot += 1000;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  fputc('\n', stdout);
  return st;
}

bool bStarting(const VdServiceStatus &st) { return st.dwCurrentState == VD_SERVICE_START_PENDING; }
bool bNotStopped(const VdServiceStatus &st) { return st.dwCurrentState != VD_SERVICE_STOPPED; }

// Why a start ended without the service running.
void vStartFailure(const VdServiceStatus &st) {
  if (st.dwCurrentState != VD_SERVICE_STOPPED) {
    fputs("The service is not responding to the control function.\n\n", stderr);
  } else if (st.dwWin32ExitCode == kServiceSpecificError) {
    fprintf(stderr, "A service specific error occurred: %u.\n\n", st.dwServiceSpecificExitCode);
  } else if (st.dwWin32ExitCode != 0) {
    fputs("A system error has occurred.\n\n", stderr);
    vSystemError(static_cast<int>(st.dwWin32ExitCode),
                 st.dwWin32ExitCode == kProcessAborted ? "The process terminated unexpectedly."
                                                       : "The service could not be started.");
  }
}

int iStart(const Service &service) {
  if (!bPlatStartService(service.h)) {
    const int iError = iPlatLastError();
    if (iError == VD_ERROR_SERVICE_ALREADY_RUNNING) {
      fputs("The requested service has already been started.\n\n", stderr);
      return kFailed;
    }
    fprintf(stderr, "The %s service could not be started.\n\n", service.szDisplay);
    vSystemError(iError, cpPlatLastErrorText());
    return kFailed;
  }
  printf("The %s service is starting.", service.szDisplay);
  fflush(stdout);
  const VdServiceStatus st = stFollow(service, bStarting);
  if (st.dwCurrentState == VD_SERVICE_RUNNING) {
    printf("The %s service was started successfully.\n\n", service.szDisplay);
    return 0;
  }
  fflush(stdout);
  fprintf(stderr, "The %s service could not be started.\n\n", service.szDisplay);
  vStartFailure(st);
  return kFailed;
}

int iStop(const Service &service) {
  VdServiceStatus st{};
  if (!bPlatControlService(service.h, VD_SERVICE_CONTROL_STOP, &st)) {
    const int iError = iPlatLastError();
    if (iError == VD_ERROR_SERVICE_NOT_ACTIVE)
      fprintf(stderr, "The %s service is not started.\n\n", service.szDisplay);
    else if (iError == VD_ERROR_SERVICE_CANNOT_ACCEPT_CTRL)
      fputs("The service is starting or stopping.  Please try again later.\n\n", stderr);
    else if (iError == kInvalidServiceControl)
      fputs("The requested pause, continue, or stop is not valid for this service.\n\n", stderr);
    else
      vSystemError(iError, cpPlatLastErrorText());
    return kFailed;
  }
  printf("The %s service is stopping.", service.szDisplay);
  fflush(stdout);
  st = stFollow(service, bNotStopped);
  if (st.dwCurrentState == VD_SERVICE_STOPPED) {
    printf("The %s service was stopped successfully.\n\n", service.szDisplay);
    return 0;
  }
  fflush(stdout);
  fprintf(stderr, "The %s service could not be stopped.\n\n", service.szDisplay);
  return kFailed;
}

// Every installed service, in name order; the caller closes the handles.
int iAllServices(VdScHandle hManager, Service *spOut, int iMax) {
  int iCount = 0;
  char szName[257];
  for (int i = 0; iCount < iMax && bPlatEnumServices(hManager, i, szName, sizeof szName); ++i) {
    VdScHandle h = hPlatOpenService(hManager, szName);
    if (h == nullptr) continue;
    if (bDescribe(h, szName, &spOut[iCount]))
      ++iCount;
    else
      vPlatCloseServiceHandle(h);
  }
  return iCount;
}

void vCloseAll(Service *sp, int iCount) {
  for (int i = 0; i < iCount; ++i) vPlatCloseServiceHandle(sp[i].h);
}

bool bIsRunning(const Service &service) {
  VdServiceStatus st{};
  return bPlatQueryServiceStatus(service.h, &st) && st.dwCurrentState != VD_SERVICE_STOPPED;
}

int iCompareDisplay(const void *pvA, const void *pvB) {
  return iCompareNoCase(static_cast<const Service *>(pvA)->szDisplay,
                    static_cast<const Service *>(pvB)->szDisplay);
}

int iList(VdScHandle hManager) {
  static Service aServices[kMaxServices];
  const int iCount = iAllServices(hManager, aServices, kMaxServices);
  qsort(aServices, static_cast<size_t>(iCount), sizeof *aServices, iCompareDisplay);
  puts("These Windows services are started:\n");
  for (int i = 0; i < iCount; ++i)
    if (bIsRunning(aServices[i])) printf("   %s\n", aServices[i].szDisplay);
  puts("\nThe command completed successfully.\n");
  vCloseAll(aServices, iCount);
  return 0;
}

// Starts the automatic services (bStart) or stops every running one. A
// service already where it should be counts as done.
int iForEach(VdScHandle hManager, bool bStart) {
  static Service aServices[kMaxServices];
  const int iCount = iAllServices(hManager, aServices, kMaxServices);
  int iResult = 0;
  for (int i = 0; i < iCount; ++i) {
    const Service &service = aServices[i];
    if (bStart && service.dwStartType != VD_SERVICE_AUTO_START) continue;
    if (!bStart && !bIsRunning(service)) continue;
    const int iOne = bStart ? iStart(service) : iStop(service);
    if (iOne != 0 && bIsRunning(service) != bStart) iResult = kFailed;
  }
  vCloseAll(aServices, iCount);
  return iResult;
}

int iUsage() {
  fputs("The syntax of this command is:\n\n"
        "NET START [service | --auto]\n"
        "NET STOP {service | --all}\n\n",
        stderr);
  return kFailed;
}

int iRun(int argc, char **argv) {
  if (argc < 2 || argc > 3) return iUsage();
  const bool bStart = iCompareNoCase(argv[1], "start") == 0;
  if (!bStart && iCompareNoCase(argv[1], "stop") != 0) return iUsage();
  if (!bStart && argc == 2) return iUsage();
  VdScHandle hManager = hPlatOpenSCManager();
  if (hManager == nullptr) {
    vSystemError(iPlatLastError(), cpPlatLastErrorText());
    return kFailed;
  }
  int iResult;
  if (argc == 2) {
    iResult = iList(hManager);
  } else if (strcmp(argv[2], bStart ? "--auto" : "--all") == 0) {
    iResult = iForEach(hManager, bStart);
  } else {
    Service service{};
    if (bOpen(hManager, argv[2], &service)) {
      iResult = bStart ? iStart(service) : iStop(service);
      vPlatCloseServiceHandle(service.h);
    } else if (iPlatLastError() == VD_ERROR_SERVICE_DOES_NOT_EXIST || iPlatLastError() == kInvalidName) {
      fputs("The service name is invalid.\n\n", stderr);
      iResult = kFailed;
    } else {
      vSystemError(iPlatLastError(), cpPlatLastErrorText());
      iResult = kFailed;
    }
  }
  vPlatCloseServiceHandle(hManager);
  return iResult;
}

}  // namespace

int main(int argc, char **argv) {
  const int iResult = iRun(argc, argv);
  fflush(stdout);
  return iResult;
}
