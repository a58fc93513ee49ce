// The manager's side of installed services: the service control manager
// itself. Its records, names (compared without regard to case), display
// names and error numbers are the system's; this file adds the widths the
// configuration record holds and an enumeration by index in name order.
#include "platform/plat_service.h"

#include "platform/win32/win32_internal.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

VdScRec *spNewRecord(int iKind, SC_HANDLE hHandle) {
  VdScRec *sp = new (std::nothrow) VdScRec{};
  if (sp == nullptr) {
    Win32KeepError keep;
    CloseServiceHandle(hHandle);
    bWin32Fail(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  sp->iKind = iKind;
  sp->hHandle = hHandle;
  return sp;
}

void vDropEnumeration(VdScRec *sp) {
  delete[] sp->cpEnumBlock;
  delete[] sp->cppEnumNames;
  sp->cpEnumBlock = nullptr;
  sp->cppEnumNames = nullptr;
  sp->iEnumCount = 0;
}

int iCompareNames(const void *vpA, const void *vpB) {
  return _stricmp(*static_cast<char *const *>(vpA), *static_cast<char *const *>(vpB));
}

// The names of every Win32 service (drivers are no services here), sorted,
// into the manager's record.
bool bTakeEnumeration(VdScRec *sp) {
  vDropEnumeration(sp);
  DWORD dwNeeded = 0, dwCount = 0, dwResume = 0;
  EnumServicesStatusExA(sp->hHandle, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL,
                        nullptr, 0, &dwNeeded, &dwCount, &dwResume, nullptr);
  // Services installed meanwhile need more room: asked again with it.
  for (int iTry = 0; iTry < 4; ++iTry) {
    const DWORD dwSize = dwNeeded + 4096;
    BYTE *abBuffer = new (std::nothrow) BYTE[dwSize];
    if (abBuffer == nullptr) return bWin32Fail(ERROR_NOT_ENOUGH_MEMORY);
    dwResume = 0;
    const BOOL bDone =
        EnumServicesStatusExA(sp->hHandle, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL,
                              abBuffer, dwSize, &dwNeeded, &dwCount, &dwResume, nullptr);
    const DWORD dwError = GetLastError();
    if (!bDone && dwError == ERROR_MORE_DATA) {
      delete[] abBuffer;
      continue;
    }
    if (!bDone) {
      delete[] abBuffer;
      return bWin32Fail(dwError);
    }
    const auto *spEntries = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSA *>(abBuffer);
    size_t iBytes = 0;
    for (DWORD i = 0; i < dwCount; ++i) iBytes += strlen(spEntries[i].lpServiceName) + 1;
    sp->cpEnumBlock = new (std::nothrow) char[iBytes + 1];
    sp->cppEnumNames = new (std::nothrow) char *[dwCount + 1];
    if (sp->cpEnumBlock == nullptr || sp->cppEnumNames == nullptr) {
      delete[] abBuffer;
      vDropEnumeration(sp);
      return bWin32Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    char *cp = sp->cpEnumBlock;
    for (DWORD i = 0; i < dwCount; ++i) {
      const size_t iLen = strlen(spEntries[i].lpServiceName);
      memcpy(cp, spEntries[i].lpServiceName, iLen + 1);
      sp->cppEnumNames[i] = cp;
      cp += iLen + 1;
    }
    delete[] abBuffer;
    sp->iEnumCount = static_cast<int>(dwCount);
    qsort(sp->cppEnumNames, dwCount, sizeof(char *), iCompareNames);
    return true;
  }
  return bWin32Fail(ERROR_MORE_DATA);
}

// Copies cpFrom into cpTo of iSize bytes; refused (insufficient buffer)
// when it does not fit.
bool bCopyWhole(char *cpTo, size_t iSize, const char *cpFrom) {
  if (cpFrom == nullptr) cpFrom = "";
  const size_t iLen = strlen(cpFrom);
  if (iLen >= iSize) return bWin32Fail(ERROR_INSUFFICIENT_BUFFER);
  memcpy(cpTo, cpFrom, iLen + 1);
  return true;
}

} // namespace

// All access for the installers and for stopping; a user without it still
// gets a handle to look services up and read their status, and the calls
// that need more fail with ERROR_ACCESS_DENIED.
VdScHandle hPlatOpenSCManager() {
  SC_HANDLE h = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (h == nullptr && GetLastError() == ERROR_ACCESS_DENIED)
    h = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
  if (h == nullptr) return bWin32Fail(GetLastError()), nullptr;
  return spNewRecord(VD_SC_MANAGER, h);
}

// The local system account runs the service. A path or display name the
// configuration record could not give back whole is refused.
VdScHandle hPlatCreateService(VdScHandle hManager, const char *cpName, const char *cpDisplayName,
                              uint32_t dwServiceType, uint32_t dwStartType,
                              uint32_t dwErrorControl, const char *cpBinaryPathName) {
  VdScRec *sp = spWin32ScCheck(hManager, VD_SC_MANAGER);
  if (sp == nullptr) return nullptr;
  if (cpDisplayName == nullptr || *cpDisplayName == '\0') cpDisplayName = cpName;
  if (cpName == nullptr || cpBinaryPathName == nullptr || *cpBinaryPathName == '\0' ||
      strnlen(cpBinaryPathName, sizeof(VdServiceConfig::szBinaryPathName)) >=
          sizeof(VdServiceConfig::szBinaryPathName) ||
      strnlen(cpDisplayName, sizeof(VdServiceConfig::szDisplayName)) >=
          sizeof(VdServiceConfig::szDisplayName))
    return bWin32Fail(ERROR_INVALID_PARAMETER), nullptr;
  SC_HANDLE h = CreateServiceA(sp->hHandle, cpName, cpDisplayName, SERVICE_ALL_ACCESS,
                               dwServiceType, dwStartType, dwErrorControl, cpBinaryPathName,
                               nullptr, nullptr, nullptr, nullptr, nullptr);
  if (h == nullptr) return bWin32Fail(GetLastError()), nullptr;
  return spNewRecord(VD_SC_SERVICE, h);
}

// No text leaves the description alone, an empty one removes it: the
// system's own rule.
bool bPlatChangeServiceDescription(VdScHandle hService, const char *cpDescription) {
  VdScRec *sp = spWin32ScCheck(hService, VD_SC_SERVICE);
  if (sp == nullptr) return false;
  SERVICE_DESCRIPTIONA description{const_cast<char *>(cpDescription)};
  if (!ChangeServiceConfig2A(sp->hHandle, SERVICE_CONFIG_DESCRIPTION, &description))
    return bWin32Fail(GetLastError());
  return true;
}

// All access where the caller has it, else enough to query the service.
VdScHandle hPlatOpenService(VdScHandle hManager, const char *cpName) {
  VdScRec *sp = spWin32ScCheck(hManager, VD_SC_MANAGER);
  if (sp == nullptr) return nullptr;
  if (cpName == nullptr) return bWin32Fail(ERROR_INVALID_NAME), nullptr;
  SC_HANDLE h = OpenServiceA(sp->hHandle, cpName, SERVICE_ALL_ACCESS);
  if (h == nullptr && GetLastError() == ERROR_ACCESS_DENIED)
    h = OpenServiceA(sp->hHandle, cpName,
                     SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG | SERVICE_INTERROGATE);
  if (h == nullptr) return bWin32Fail(GetLastError()), nullptr;
  return spNewRecord(VD_SC_SERVICE, h);
}

bool bPlatQueryServiceConfig(VdScHandle hService, VdServiceConfig *spConfig) {
  VdScRec *sp = spWin32ScCheck(hService, VD_SC_SERVICE);
  if (sp == nullptr) return false;
  if (spConfig == nullptr) return bWin32Fail(ERROR_INVALID_PARAMETER);
  // The system's record is at most 8 KB.
  alignas(QUERY_SERVICE_CONFIGA) BYTE abBuffer[8192];
  auto *spSystem = reinterpret_cast<QUERY_SERVICE_CONFIGA *>(abBuffer);
  DWORD dwNeeded = 0;
  if (!QueryServiceConfigA(sp->hHandle, spSystem, sizeof abBuffer, &dwNeeded))
    return bWin32Fail(GetLastError());
  VdServiceConfig config{};
  config.dwServiceType = spSystem->dwServiceType;
  config.dwStartType = spSystem->dwStartType;
  config.dwErrorControl = spSystem->dwErrorControl;
  if (!bCopyWhole(config.szBinaryPathName, sizeof config.szBinaryPathName,
                  spSystem->lpBinaryPathName) ||
      !bCopyWhole(config.szDisplayName, sizeof config.szDisplayName, spSystem->lpDisplayName))
    return false;
  *spConfig = config;
  return true;
}

// Index 0 takes a new look at the installed services; later indices read
// that look, so a walk sees each service once even while others come and go.
bool bPlatEnumServices(VdScHandle hManager, int iIndex, char *cpName, size_t iSize) {
  VdScRec *sp = spWin32ScCheck(hManager, VD_SC_MANAGER);
  if (sp == nullptr) return false;
  if (cpName == nullptr) return bWin32Fail(ERROR_INVALID_PARAMETER);
  if (iIndex < 0) return bWin32Fail(ERROR_NO_MORE_ITEMS);
  if ((iIndex == 0 || sp->cppEnumNames == nullptr) && !bTakeEnumeration(sp)) return false;
  if (iIndex >= sp->iEnumCount) return bWin32Fail(ERROR_NO_MORE_ITEMS);
  return bCopyWhole(cpName, iSize, sp->cppEnumNames[iIndex]);
}

// The system removes the record once the service has stopped and every
// handle to it is closed; until then it is marked, and a second deletion
// fails with ERROR_SERVICE_MARKED_FOR_DELETE.
bool bPlatDeleteService(VdScHandle hService) {
  VdScRec *sp = spWin32ScCheck(hService, VD_SC_SERVICE);
  if (sp == nullptr) return false;
  if (!DeleteService(sp->hHandle)) return bWin32Fail(GetLastError());
  return true;
}

void vPlatCloseServiceHandle(VdScHandle h) {
  if (h == nullptr) return;
  Win32KeepError keep;
  if (h->hHandle != nullptr) CloseServiceHandle(h->hHandle);
  vDropEnumeration(h);
  delete h;
}
