// sc: shows and installs services, laid out as the Windows tool does.
//
//   sc query [NAME]                  the status of a service, or of every
//                                    running one
//   sc create NAME binPath= CMD [DisplayName= TEXT] [start= auto|demand]
//   sc description NAME TEXT
//   sc delete NAME
//
// Exit status 0 on success; on failure the error number when it is below
// 256, otherwise its low byte (1060 gives 36), or 1 when that byte is 0.
#include "common/text.h"
#include "platform/plat_error.h"
#include "platform/plat_service.h"

#include <cstdio>
#include <cstring>

namespace {

// Each state 1 to 7 maps to kNames[dwState - 1], so 4 gives "RUNNING". A state of 0, or any state
// above 7, prints "UNKNOWN".
const char *cpStateName(uint32_t dwState) {
  static const char *const kNames[] = {"STOPPED",          "START_PENDING", "STOP_PENDING",
                                       "RUNNING",          "CONTINUE_PENDING",
                                       "PAUSE_PENDING",    "PAUSED"};
  return dwState >= 1 && dwState <= 7 ? kNames[dwState - 1] : "UNKNOWN";
}

// Only these four exact values get a name. A combined value such as 0x110 falls to default and
// prints an empty name after the hex number.
const char *cpTypeName(uint32_t dwType) {
  switch (dwType) {
    case 0x1: return "KERNEL_DRIVER";
    case 0x2: return "FILE_SYSTEM_DRIVER";
    case 0x10: return "WIN32_OWN_PROCESS";
    case 0x20: return "WIN32_SHARE_PROCESS";
    default: return "";
  }
}

void vPrintStatus(const char *cpName, const char *cpDisplay, const VdServiceStatus &st) {
  // The pause/continue and shutdown bits are tested with the literal masks 2 and 4, while stop
  // uses the platform constant.
  const uint32_t dwPauseContinue = 2, dwShutdown = 4;
  printf("\nSERVICE_NAME: %s\n", cpName);
  // iQueryOne passes null here, so only the listing of all services shows DISPLAY_NAME.
  if (cpDisplay != nullptr) printf("DISPLAY_NAME: %s\n", cpDisplay);
  printf("        TYPE               : %x  %s\n", st.dwServiceType, cpTypeName(st.dwServiceType));
  printf("        STATE              : %u  %s\n", st.dwCurrentState,
         cpStateName(st.dwCurrentState));
  printf("                                (%s, %s, %s)\n",
         st.dwControlsAccepted & VD_SERVICE_ACCEPT_STOP ? "STOPPABLE" : "NOT_STOPPABLE",
         st.dwControlsAccepted & dwPauseContinue ? "PAUSABLE" : "NOT_PAUSABLE",
         st.dwControlsAccepted & dwShutdown ? "ACCEPTS_SHUTDOWN" : "IGNORES_SHUTDOWN");
  printf("        WIN32_EXIT_CODE    : %u  (0x%x)\n", st.dwWin32ExitCode, st.dwWin32ExitCode);
  printf("        SERVICE_EXIT_CODE  : %u  (0x%x)\n", st.dwServiceSpecificExitCode,
         st.dwServiceSpecificExitCode);
  printf("        CHECKPOINT         : 0x%x\n", st.dwCheckPoint);
  printf("        WAIT_HINT          : 0x%x\n\n", st.dwWaitHint);
}

// The tool's failure form, and the exit status that carries the number.
int iFailed(const char *cpWhat) {
  // The number is read once, before anything is printed, and that same value feeds both the
  // message and the exit status.
  const int iNumber = iPlatLastError();
  printf("[SC] %s FAILED %d:\n\n%s\n\n", cpWhat, iNumber, cpPlatLastErrorText());
  // The low byte keeps a failure from ever exiting 0. For example, 5 gives 5, 1060 (0x424) gives
  // 36, and 1280 (0x500) has a low byte of 0 and so gives 1.
  return (iNumber & 0xff) != 0 ? (iNumber & 0xff) : 1;
}

// If the open fails, the function returns without a handle. Otherwise the status is printed, or
// the query failure is reported.
int iQueryOne(VdScHandle hManager, const char *cpName) {
  VdScHandle h = hPlatOpenService(hManager, cpName);
  if (h == nullptr) return iFailed("EnumQueryServicesStatus:OpenService");
  VdServiceStatus st{};
  const bool bOk = bPlatQueryServiceStatus(h, &st);
  int iResult = 0;
  if (bOk)
    vPrintStatus(cpName, nullptr, st);
  else
    iResult = iFailed("QueryServiceStatus");
  // The close comes after both branches, so a failed query does not leave the handle open.
  vPlatCloseServiceHandle(h);
  return iResult;
}

// Every running service, with its display name.
int iQueryAll(VdScHandle hManager) {
  char szName[257];
  for (int i = 0; bPlatEnumServices(hManager, i, szName, sizeof szName); ++i) {
    VdScHandle h = hPlatOpenService(hManager, szName);
    // A service that cannot be opened is skipped and does not make the command fail.
    if (h == nullptr) continue;
    VdServiceStatus st{};
    VdServiceConfig config;
    // Short-circuiting means the config is read only when the status read succeeded and the
    // service is not stopped. A service whose config cannot be read is left out silently.
    if (bPlatQueryServiceStatus(h, &st) && st.dwCurrentState != VD_SERVICE_STOPPED &&
        bPlatQueryServiceConfig(h, &config))
      vPrintStatus(szName, config.szDisplayName, st);
    vPlatCloseServiceHandle(h);
  }
  // Only a last error of exactly 259 counts as the normal end of the enumeration. Any other value
  // is reported as a failure.
  return iPlatLastError() == 259 ? 0 : iFailed("EnumServicesStatus");
}

// "option= value" as the Windows tool takes it (also "option=value").
const char *cpOption(int argc, char **argv, int *ipIndex, const char *cpKey) {
  const size_t n = strlen(cpKey);
  const char *cpArg = argv[*ipIndex];
  // The key must be followed directly by '=', so "binPathX=..." does not match "binPath". The
  // comparison ignores case.
  if (iCompareNoCaseN(cpArg, cpKey, n) != 0 || cpArg[n] != '=') return nullptr;
  if (cpArg[n + 1] != '\0') return cpArg + n + 1;
  // For "binPath=" with the value in the next argument, *ipIndex is advanced so the caller's loop
  // skips that value. A trailing "binPath=" with nothing after it returns null, and iCreate then
  // treats it as unknown and prints usage.
  if (*ipIndex + 1 >= argc) return nullptr;
  return argv[++*ipIndex];
}

// Usage goes to stderr and returns 1, which becomes the exit status.
int iUsage() {
  fputs("DESCRIPTION:\n"
        "        SC is a command line program used for communicating with the\n"
        "        Service Control Manager and services.\n"
        "USAGE:\n"
        "        sc query [service]\n"
        "        sc create service binPath= command [DisplayName= text] [start= auto|demand]\n"
        "        sc description service text\n"
        "        sc delete service\n",
        stderr);
  return 1;
}

int iCreate(VdScHandle hManager, int argc, char **argv) {
  const char *cpImage = nullptr, *cpDisplay = nullptr;
  uint32_t dwStart = VD_SERVICE_DEMAND_START;
  // The options follow the service name in argv[2]. A repeated option simply overwrites the
  // earlier one.
  for (int i = 3; i < argc; ++i) {
    const char *cp = nullptr;
    if ((cp = cpOption(argc, argv, &i, "binPath")) != nullptr) {
      cpImage = cp;
    } else if ((cp = cpOption(argc, argv, &i, "DisplayName")) != nullptr) {
      cpDisplay = cp;
    } else if ((cp = cpOption(argc, argv, &i, "start")) != nullptr) {
      // Any start value other than auto or demand, compared without case, ends in usage.
      if (iCompareNoCase(cp, "auto") == 0) dwStart = VD_SERVICE_AUTO_START;
      else if (iCompareNoCase(cp, "demand") == 0) dwStart = VD_SERVICE_DEMAND_START;
      else return iUsage();
    } else {
      return iUsage();
    }
  }
  // binPath is the only required option. DisplayName may stay null, and start defaults to demand.
  if (cpImage == nullptr) return iUsage();
  // The type is always own-process, and error control is always normal.
  VdScHandle h = hPlatCreateService(hManager, argv[2], cpDisplay, VD_SERVICE_WIN32_OWN_PROCESS,
                                    dwStart, VD_SERVICE_ERROR_NORMAL, cpImage);
  if (h == nullptr) return iFailed("CreateService");
  // The new handle is only needed to confirm creation, so it is closed at once.
  vPlatCloseServiceHandle(h);
  puts("[SC] CreateService SUCCESS");
  return 0;
}

int iOnService(VdScHandle hManager, const char *cpVerb, const char *cpName,
               const char *cpDescription) {
  VdScHandle h = hPlatOpenService(hManager, cpName);
  if (h == nullptr) return iFailed("OpenService");
  // The verb is compared again here because this one function serves both delete and description.
  // For delete, cpDescription is null and is never used.
  const bool bDelete = iCompareNoCase(cpVerb, "delete") == 0;
  const bool bOk = bDelete ? bPlatDeleteService(h) : bPlatChangeServiceDescription(h, cpDescription);
  const char *cpCall = bDelete ? "DeleteService" : "ChangeServiceConfig2";
  // A failure prints the error block, and only a success prints the SUCCESS line. Both paths then
  // close the handle.
  const int iResult = bOk ? 0 : iFailed(cpCall);
  if (bOk) printf("[SC] %s SUCCESS\n", cpCall);
  vPlatCloseServiceHandle(h);
  return iResult;
}

int iRun(int argc, char **argv) {
  if (argc < 2) return iUsage();
  const char *cpVerb = argv[1];
  const bool bQuery = iCompareNoCase(cpVerb, "query") == 0;
  const bool bCreate = iCompareNoCase(cpVerb, "create") == 0;
  const bool bDelete = iCompareNoCase(cpVerb, "delete") == 0;
  const bool bDescription = iCompareNoCase(cpVerb, "description") == 0;
  // The argument counts are checked before the manager is opened. Query takes 2 or 3 arguments,
  // create at least 4, delete exactly 3, and description exactly 4. For example, "sc delete" alone
  // (argc 2) prints usage without touching the manager.
  if ((bQuery && argc > 3) || (bCreate && argc < 4) || (bDelete && argc != 3) ||
      (bDescription && argc != 4) || !(bQuery || bCreate || bDelete || bDescription))
    return iUsage();
  VdScHandle hManager = hPlatOpenSCManager();
  if (hManager == nullptr) return iFailed("OpenSCManager");
  int iResult;
  if (bQuery)
    iResult = argc == 3 ? iQueryOne(hManager, argv[2]) : iQueryAll(hManager);
  else if (bCreate)
    iResult = iCreate(hManager, argc, argv);
  else
    iResult = iOnService(hManager, cpVerb, argv[2], bDescription ? argv[3] : nullptr);
  vPlatCloseServiceHandle(hManager);
  return iResult;
}

}  // namespace

int main(int argc, char **argv) {
  const int iResult = iRun(argc, argv);
  // stdout is flushed explicitly, and a flush failure does not change the exit status.
  fflush(stdout);
  return iResult;
}
