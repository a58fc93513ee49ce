// Installed services: keys below SYSTEM\CurrentControlSet\Services with the
// values the other backend's manager keeps there. A key without ImagePath
// (the event log's registrations live below the same key) is no service.
#include "platform/posix/plat_service_internal.h"

#include "platform/plat_error.h"
#include "platform/plat_registry.h"

#include <cerrno>
#include <cstring>
#include <new>

using namespace vdsvc;

namespace {

const char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services";

// The key path of service cpName under kServicesKey; false, with the last error ENAMETOOLONG, when
// it does not fit in iSize, since bFormat refuses to cut it.
bool bServiceKey(const char *cpName, char *cpOut, size_t iSize) {
  return bFormat(cpOut, iSize, "%s\\%s", kServicesKey, cpName);
}

// A new zero-filled handle record of iKind, so a manager's szName stays empty; null with the last
// error ENOMEM when memory is short. The caller owns it and frees it with vPlatCloseServiceHandle.
VdScRec *spNewRecord(int iKind, const char *cpName) {
  VdScRec *sp = new (std::nothrow) VdScRec{};
  if (sp == nullptr) {
    errno = ENOMEM;
    bFailFromSystem();
    return nullptr;
  }
  sp->iKind = iKind;
  // No length check: the callers here pass a name that passed bValidName or came from
  // bFindService, and both fit in VD_SC_NAME_MAX bytes with the terminator.
  if (cpName != nullptr) memcpy(sp->szName, cpName, strlen(cpName) + 1);
  return sp;
}

// The installed spelling of service cpName into cpInstalled
// (VD_SC_NAME_MAX bytes): 1060 when there is no such service.
bool bFindService(const char *cpName, char *cpInstalled) {
  if (!bValidName(cpName)) return bFailWith(kErrorInvalidName);
  char szKey[VD_REG_KEY_MAX], szDisplay[VD_REG_KEY_MAX];
  if (!bServiceKey(cpName, szKey, sizeof szKey)) return false;
  // szDisplay receives the key's path as the store reports it; the part after its last backslash
  // is taken as the installed name.
  int iResult = iPlatRegOpenKey(szKey, szDisplay, sizeof szDisplay);
  // A key that exists but has no ImagePath gives VD_REG_NOT_FOUND here too, so it is reported as
  // 1060, like a missing key.
  if (iResult == VD_REG_OK) iResult = iPlatRegGetValue(szKey, "ImagePath", nullptr, nullptr, 0);
  if (iResult == VD_REG_NOT_FOUND) return bFailWith(VD_ERROR_SERVICE_DOES_NOT_EXIST);
  if (iResult != VD_REG_OK) return false;
  const char *cpLast = strrchr(szDisplay, '\\');
  cpLast = cpLast != nullptr ? cpLast + 1 : szDisplay;
  // Refused rather than cut, so cpInstalled always holds a whole name with its terminator.
  if (strlen(cpLast) >= VD_SC_NAME_MAX) return bFailWith(kErrorInvalidName);
  memcpy(cpInstalled, cpLast, strlen(cpLast) + 1);
  return true;
}

// A string value, or cpDefault when the value is missing.
bool bGetText(const char *cpKey, const char *cpValue, const char *cpDefault, char *cpOut,
              size_t iSize) {
  const int iResult = iPlatRegGetValue(cpKey, cpValue, nullptr, cpOut, iSize);
  // Only a missing value falls back to cpDefault; any other result except VD_REG_OK is a failure.
  if (iResult == VD_REG_NOT_FOUND) return bFormat(cpOut, iSize, "%s", cpDefault);
  return iResult == VD_REG_OK;
}

// A missing value, a failed read and a value of another type all give dwDefault, so this never
// fails.
uint32_t dwGetDword(const char *cpKey, const char *cpValue, uint32_t dwDefault) {
  VdRegValue value{};
  if (iPlatRegGetValue(cpKey, cpValue, &value, nullptr, 0) != VD_REG_OK ||
      value.iType != VD_REG_TYPE_DWORD)
    return dwDefault;
  return value.uiDword;
}

// Service iIndex (from 0) in name order: VD_REG_NOT_FOUND past the last.
int iNthService(int iIndex, char *cpName, size_t iSize) {
  if (iIndex < 0) return VD_REG_NOT_FOUND;
  char szSubkey[VD_REG_NAME_MAX], szKey[VD_REG_KEY_MAX];
  int iSeen = 0;
  for (int i = 0;; ++i) {
    const int iResult = iPlatRegEnumSubkey(kServicesKey, i, szSubkey, sizeof szSubkey);
    // VD_REG_NOT_FOUND past the last subkey ends the walk; other failures are passed on.
    if (iResult != VD_REG_OK) return iResult;
    if (!bServiceKey(szSubkey, szKey, sizeof szKey)) return VD_REG_FAILED;
    const int iImage = iPlatRegGetValue(szKey, "ImagePath", nullptr, nullptr, 0);
    // Only VD_REG_FAILED stops the walk; VD_REG_NOT_FOUND means a key that is no service.
    if (iImage == VD_REG_FAILED) return iImage;
    // A key without ImagePath is skipped without counting, so iIndex 2 returns the third key that
    // has one.
    if (iImage == VD_REG_NOT_FOUND || iSeen++ < iIndex) continue;
    return bFormat(cpName, iSize, "%s", szSubkey) ? VD_REG_OK : VD_REG_FAILED;
  }
}

// 1078 when the new service's name or display name is the name or display
// name of another: a service is looked up by either.
bool bNamesFree(const char *cpName, const char *cpDisplay) {
  char szOther[VD_REG_NAME_MAX], szKey[VD_REG_KEY_MAX], szOtherDisplay[VD_REG_DATA_MAX];
  for (int i = 0;; ++i) {
    // iNthService walks from the first subkey on every call, so the cost grows with the square of
    // the number of services.
    const int iResult = iNthService(i, szOther, sizeof szOther);
    if (iResult == VD_REG_NOT_FOUND) return true;
    if (iResult != VD_REG_OK) return false;
    // A service without DisplayName is compared by its name, which is what bGetText falls back to.
    if (!bServiceKey(szOther, szKey, sizeof szKey) ||
        !bGetText(szKey, "DisplayName", szOther, szOtherDisplay, sizeof szOtherDisplay))
      return false;
    // The new name against another's name is not compared here: hCreate has already found that no
    // key of cpName exists.
    if (bSameName(cpDisplay, szOther) || bSameName(cpName, szOtherDisplay) ||
        bSameName(cpDisplay, szOtherDisplay))
      return bFailWith(kErrorDuplicateName);
  }
}

bool bWriteRecord(const char *cpKey, const char *cpDisplay, uint32_t dwType, uint32_t dwStart,
                  uint32_t dwErrorControl, const char *cpImage) {
  // If any write fails, hCreate deletes the whole key, so a half-written record does not stay.
  return iPlatRegSetString(cpKey, "ImagePath", cpImage) == VD_REG_OK &&
         iPlatRegSetString(cpKey, "DisplayName", cpDisplay) == VD_REG_OK &&
         iPlatRegSetDword(cpKey, "Start", dwStart) == VD_REG_OK &&
         iPlatRegSetDword(cpKey, "Type", dwType) == VD_REG_OK &&
         iPlatRegSetDword(cpKey, "ErrorControl", dwErrorControl) == VD_REG_OK &&
         iPlatRegSetString(cpKey, "ObjectName", "LocalSystem") == VD_REG_OK;
}

VdScHandle hCreate(const char *cpName, const char *cpDisplay, uint32_t dwType, uint32_t dwStart,
                   uint32_t dwErrorControl, const char *cpImage) {
  // The comma expression records 123 and still returns null.
  if (!bValidName(cpName)) return bFailWith(kErrorInvalidName), nullptr;
  if (cpDisplay == nullptr || *cpDisplay == '\0') cpDisplay = cpName;
  // Refused rather than cut: the configuration record holds no more.
  if (cpImage == nullptr || *cpImage == '\0' ||
      strnlen(cpImage, sizeof(VdServiceConfig::szBinaryPathName)) >=
          sizeof(VdServiceConfig::szBinaryPathName) ||
      strnlen(cpDisplay, sizeof(VdServiceConfig::szDisplayName)) >=
          sizeof(VdServiceConfig::szDisplayName))
    return bFailWith(kErrorInvalidParameter), nullptr;
  char szKey[VD_REG_KEY_MAX];
  if (!bServiceKey(cpName, szKey, sizeof szKey)) return nullptr;
  // Two installers at the same moment could both pass this check; the
  // store offers no create-if-absent, and installing is an administrator's
  // single step.
  const int iExists = iPlatRegOpenKey(szKey, nullptr, 0);
  if (iExists == VD_REG_OK) return bFailWith(VD_ERROR_SERVICE_EXISTS), nullptr;
  // An open result other than found or not found is a failure whose last error is left as it was
  // set.
  if (iExists != VD_REG_NOT_FOUND || !bNamesFree(cpName, cpDisplay)) return nullptr;
  if (!bWriteRecord(szKey, cpDisplay, dwType, dwStart, dwErrorControl, cpImage)) {
    // The number and text are saved before the delete, which may set an error of its own, and
    // restored after it, so the caller sees why the write failed.
    const int iNumber = iPlatLastError();
    char szText[256];
    bFormat(szText, sizeof szText, "%s", cpPlatLastErrorText());
    iPlatRegDeleteKey(szKey);
    vPlatSetLastError(iNumber, szText);
    return nullptr;
  }
  // The handle keeps cpName as given; each later call looks the service up again with
  // bFindService.
  return spNewRecord(VD_SC_SERVICE, cpName);
}

}  // namespace

// A manager handle carries no name; the calls that take one only check its kind.
VdScHandle hPlatOpenSCManager() { return spNewRecord(VD_SC_MANAGER, nullptr); }

VdScHandle hPlatCreateService(VdScHandle hManager, const char *cpName, const char *cpDisplayName,
                              uint32_t dwServiceType, uint32_t dwStartType,
                              uint32_t dwErrorControl, const char *cpBinaryPathName) {
  if (spCheckHandle(hManager, VD_SC_MANAGER) == nullptr) return nullptr;
  return hCreate(cpName, cpDisplayName, dwServiceType, dwStartType, dwErrorControl,
                 cpBinaryPathName);
}

bool bPlatChangeServiceDescription(VdScHandle hService, const char *cpDescription) {
  VdScRec *sp = spCheckHandle(hService, VD_SC_SERVICE);
  char szInstalled[VD_SC_NAME_MAX], szKey[VD_REG_KEY_MAX];
  // The service is looked up again on each call, so a handle whose service was deleted fails with
  // 1060.
  if (sp == nullptr || !bFindService(sp->szName, szInstalled) ||
      !bServiceKey(szInstalled, szKey, sizeof szKey))
    return false;
  // As the other backend: no text leaves the description alone, an empty
  // one removes it.
  if (cpDescription == nullptr) return true;
  if (*cpDescription == '\0') {
    const int iResult = iPlatRegDeleteValue(szKey, "Description");
    return iResult == VD_REG_OK || iResult == VD_REG_NOT_FOUND;
  }
  return iPlatRegSetString(szKey, "Description", cpDescription) == VD_REG_OK;
}

VdScHandle hPlatOpenService(VdScHandle hManager, const char *cpName) {
  char szInstalled[VD_SC_NAME_MAX];
  if (spCheckHandle(hManager, VD_SC_MANAGER) == nullptr || !bFindService(cpName, szInstalled))
    return nullptr;
  // The record keeps the spelling found in the store, not cpName.
  return spNewRecord(VD_SC_SERVICE, szInstalled);
}

bool bPlatQueryServiceConfig(VdScHandle hService, VdServiceConfig *spConfig) {
  VdScRec *sp = spCheckHandle(hService, VD_SC_SERVICE);
  char szInstalled[VD_SC_NAME_MAX], szKey[VD_REG_KEY_MAX];
  if (sp == nullptr) return false;
  // The handle is checked before the pointer, so a bad handle gives 6 even when spConfig is null.
  if (spConfig == nullptr) return bFailWith(kErrorInvalidParameter);
  if (!bFindService(sp->szName, szInstalled) || !bServiceKey(szInstalled, szKey, sizeof szKey))
    return false;
  // The fields are filled in a local copy, so *spConfig is left untouched when a read fails.
  VdServiceConfig config{};
  config.dwServiceType = dwGetDword(szKey, "Type", VD_SERVICE_WIN32_OWN_PROCESS);
  config.dwStartType = dwGetDword(szKey, "Start", VD_SERVICE_DEMAND_START);
  config.dwErrorControl = dwGetDword(szKey, "ErrorControl", VD_SERVICE_ERROR_NORMAL);
  // ImagePath has no default: bFindService has just refused a key without it, so a failure here
  // comes from the read itself.
  if (iPlatRegGetValue(szKey, "ImagePath", nullptr, config.szBinaryPathName,
                       sizeof config.szBinaryPathName) != VD_REG_OK ||
      !bGetText(szKey, "DisplayName", szInstalled, config.szDisplayName,
                sizeof config.szDisplayName))
    return false;
  *spConfig = config;
  return true;
}

bool bPlatEnumServices(VdScHandle hManager, int iIndex, char *cpName, size_t iSize) {
  if (spCheckHandle(hManager, VD_SC_MANAGER) == nullptr) return false;
  if (cpName == nullptr) return bFailWith(kErrorInvalidParameter);
  const int iResult = iNthService(iIndex, cpName, iSize);
  // Callers count iIndex up from 0 until 259; a negative index gives 259 at once.
  if (iResult == VD_REG_NOT_FOUND) return bFailWith(kErrorNoMoreItems);
  return iResult == VD_REG_OK;
}

bool bPlatDeleteService(VdScHandle hService) {
  VdScRec *sp = spCheckHandle(hService, VD_SC_SERVICE);
  char szInstalled[VD_SC_NAME_MAX], szKey[VD_REG_KEY_MAX];
  if (sp == nullptr || !bFindService(sp->szName, szInstalled) ||
      !bServiceKey(szInstalled, szKey, sizeof szKey))
    return false;
  const int iResult = iPlatRegDeleteKey(szKey);
  // The key can be gone here only if it was deleted after bFindService found it.
  if (iResult == VD_REG_NOT_FOUND) return bFailWith(VD_ERROR_SERVICE_DOES_NOT_EXIST);
  return iResult == VD_REG_OK;
}

void vPlatCloseServiceHandle(VdScHandle h) {
  // errno is saved across the delete, so closing a handle leaves the caller's errno as it was.
  const int iErrno = errno;
  delete h;
  errno = iErrno;
}
