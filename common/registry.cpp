// Registry readers of the installation: the traced general reader, the
// silent reader with an error text, and the search for the main INI file.
#include "vd_registry.h"
#include "vd_trace.h"

#include "common/error_text.h"
#include "common/text.h"
#include "platform/plat_error.h"
#include "platform/plat_registry.h"

#include <cstdlib>

namespace {

const char kOrvaneKey[] = "Software\\Orvane\\varda";
const char kOrvaneSystemsKey[] = "Software\\Orvane Systems\\varda";
// $VARDA_INI names a registry key of at most 127 characters.
const size_t kVardaIniKeySize = 128;

} // namespace

int iGetRegValue(VdRegRoot hRoot, const char *cpKey, const char *cpVar, int iType, char *cpOut) {
  (void)iType;  // the type the store reports decides, as on the other platform
  vTrace(3, "iGetRegValue() cpKey '%s', cpVar '%s'", cpKey ? cpKey : "", cpVar ? cpVar : "");
  int iOpen = VD_REG_FAILED;
  if (hRoot != HKEY_LOCAL_MACHINE || cpKey == nullptr)
    vPlatSetLastError(kPlatErrInvalid, "only HKEY_LOCAL_MACHINE exists");
  else
    iOpen = iPlatRegOpenKey(cpKey, nullptr, 0);
  if (iOpen != VD_REG_OK) {
    vTrace(2, "iGetRegValue() RegOpenKeyEx returned error '%d'", iPlatLastError());
    return -1;
  }
  if (cpOut == nullptr ||
      iPlatRegGetValue(cpKey, cpVar, nullptr, cpOut, VD_REG_VALUE_SIZE) != VD_REG_OK) {
    if (cpOut != nullptr) cpOut[0] = '\0';
    vTrace(2, "iGetRegValue() RegQueryValueEx returned error '%d'", iPlatLastError());
    return -2;
  }
  return 0;
}

int i_GET_REG_VALUE(const char *cpKey, const char *cpName, char *cpOut, int iOutSize,
                    char *cpError, int iErrorSize) {
  if (cpOut != nullptr && iOutSize > 0) cpOut[0] = '\0';
  char *cpWork = cpOut != nullptr && iOutSize > 0
                     ? static_cast<char *>(malloc(static_cast<size_t>(iOutSize)))
                     : nullptr;
  if (cpWork == nullptr) {
    vSetErrorText(cpError, iErrorSize, "%s", "i_GET_REG_VALUE: ERROR TO ALLOCATE MEMORY FOR cpFile");
    return 0;
  }
  // A value that does not fit the caller's size is not read at all, as the
  // system's registry refuses it; it reports as not found.
  const int iResult =
      iPlatRegGetValue(cpKey, cpName, nullptr, cpWork, static_cast<size_t>(iOutSize));
  if (iResult != VD_REG_OK) {
    free(cpWork);
    vSetErrorText(cpError, iErrorSize, "i_GET_REG_VALUE: registry HKEY_LOCAL_MACHINE\\%s - %s not found",
              cpKey ? cpKey : "", cpName ? cpName : "");
    return 0;
  }
  iCopyText(cpOut, static_cast<size_t>(iOutSize), cpWork);
  free(cpWork);
  return 1;
}

int i_GET_ROOT_FOR_INI(const char *cpName, char *cpPath, int iPathSize, char *cpError,
                       int iErrorSize) {
  if (cpPath != nullptr && iPathSize > 0) cpPath[0] = '\0';
  char *cpWorkError = iErrorSize > 0 ? static_cast<char *>(malloc(static_cast<size_t>(iErrorSize)))
                                     : nullptr;
  if (cpWorkError == nullptr) return 0;
  char *cpValue = cpPath != nullptr && iPathSize > 0
                      ? static_cast<char *>(malloc(static_cast<size_t>(iPathSize)))
                      : nullptr;
  if (cpValue == nullptr) {
    free(cpWorkError);
    vSetErrorText(cpError, iErrorSize, "%s",
              "i_GET_ROOT_FOR_INI: ERROR TO ALLOCATE MEMORY FOR cpValueReturn.");
    return 0;
  }
  // A $VARDA_INI key that does not fit is not tried: a cut key path would
  // name another key.
  const char *cpEnvKey = getenv("VARDA_INI");
  char szEnvKey[kVardaIniKeySize] = "";
  const bool bEnvKey = cpEnvKey != nullptr && iCopyText(szEnvKey, sizeof szEnvKey, cpEnvKey) == 0;
  const char *cpKeys[] = {bEnvKey ? szEnvKey : nullptr, kOrvaneKey, kOrvaneSystemsKey};
  int iFound = 0;
  for (const char *cpKey : cpKeys) {
    if (cpKey != nullptr &&
        i_GET_REG_VALUE(cpKey, cpName, cpValue, iPathSize, cpWorkError, iErrorSize) == 1) {
      iCopyText(cpPath, static_cast<size_t>(iPathSize), cpValue);
      iFound = 1;
      break;
    }
  }
  free(cpValue);
  free(cpWorkError);
  if (!iFound)
    vSetErrorText(cpError, iErrorSize, "i_GET_ROOT_FOR_INI: NO VARDA REGISTRY KEY FOUND: HKEY_LOCAL_MACHINE\\%s",
              cpEnvKey != nullptr ? kOrvaneKey : kOrvaneSystemsKey);
  return iFound;
}
