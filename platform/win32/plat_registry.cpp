// The machine's registry itself, below HKEY_LOCAL_MACHINE. The system
// compares key and value names without regard to case, keeps the spelling
// that created them, creates missing parent keys, and makes each single
// change atomic; this file adds the path rules and widths of the contract.
//
// Order of enumeration: the system keeps the subkeys of a key sorted by
// name without regard to case, and hands them out in that order. Values come
// in the order they were first written on Windows; Wine hands them out in
// name order. Callers list values for display only, so the system's order
// is used as it comes.
//
// Types beyond string and DWORD (written by others: binary, multi-string,
// QWORD) read with their own type number and empty text, so a listing of a
// key goes on past them. An expandable string reads as a string, unexpanded,
// as the registry holds it.
#include "platform/plat_registry.h"

#include "platform/win32/win32_internal.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// Every key is opened in the 64-bit view, so a 32-bit build sees the same
// keys as the rest of the installation.
constexpr REGSAM kView = KEY_WOW64_64KEY;

// Registry calls give their error as the result; the result becomes the
// last error. No such key or value, a key deleted meanwhile and the end of
// an enumeration read as "not found".
int iRegFail(LONG lError) {
  bWin32Fail(static_cast<DWORD>(lError));
  return lError == ERROR_FILE_NOT_FOUND || lError == ERROR_PATH_NOT_FOUND ||
                 lError == ERROR_KEY_DELETED || lError == ERROR_NO_MORE_ITEMS
             ? VD_REG_NOT_FOUND
             : VD_REG_FAILED;
}

int iRefuse(DWORD dwError, const char *cpFormat, size_t iNumber) {
  char szText[160];
  // Cut: message text only.
  snprintf(szText, sizeof szText, cpFormat, iNumber);
  bWin32Refuse(dwError, szText);
  return VD_REG_FAILED;
}

// The key path of the contract made into the one the system takes: without
// separators at its ends, no empty component, each part within its width.
int iKeyPath(const char *cpKey, char *cpOut) {
  if (cpKey == nullptr) cpKey = "";
  const size_t iLen = strnlen(cpKey, VD_REG_KEY_MAX);
  if (iLen >= VD_REG_KEY_MAX)
    return iRefuse(ERROR_FILENAME_EXCED_RANGE, "registry key path longer than %zu characters",
                   VD_REG_KEY_MAX - 1);
  const char *cpBegin = cpKey;
  const char *cpEnd = cpKey + iLen;
  while (cpBegin < cpEnd && *cpBegin == '\\') ++cpBegin;
  while (cpEnd > cpBegin && cpEnd[-1] == '\\') --cpEnd;
  for (const char *cp = cpBegin; cp < cpEnd;) {
    const char *cpSep = static_cast<const char *>(memchr(cp, '\\', cpEnd - cp));
    if (cpSep == nullptr) cpSep = cpEnd;
    if (cpSep == cp) {
      bWin32Refuse(ERROR_INVALID_PARAMETER, "registry key path has an empty component");
      return VD_REG_FAILED;
    }
    if (static_cast<size_t>(cpSep - cp) >= VD_REG_NAME_MAX)
      return iRefuse(ERROR_FILENAME_EXCED_RANGE, "registry key name longer than %zu characters",
                     VD_REG_NAME_MAX - 1);
    cp = cpSep + 1;
  }
  memcpy(cpOut, cpBegin, static_cast<size_t>(cpEnd - cpBegin));
  cpOut[cpEnd - cpBegin] = '\0';
  return VD_REG_OK;
}

int iCheckName(const char *cpName) {
  if (cpName != nullptr && strnlen(cpName, VD_REG_NAME_MAX) >= VD_REG_NAME_MAX)
    return iRefuse(ERROR_FILENAME_EXCED_RANGE, "registry value name longer than %zu characters",
                   VD_REG_NAME_MAX - 1);
  return VD_REG_OK;
}

bool bSameAscii(const char *cpA, const char *cpB, size_t iLen) {
  for (size_t i = 0; i < iLen; ++i) {
    char a = cpA[i], b = cpB[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// The stored spelling of subkey cp/iLen of hParent into cpOut (VD_REG_NAME_MAX
// bytes): found by walking the subkeys, as the system tells no other way.
// A name that differs beyond ASCII case keeps the caller's spelling.
void vStoredSpelling(HKEY hParent, const char *cp, size_t iLen, char *cpOut) {
  char szName[VD_REG_NAME_MAX];
  for (DWORD i = 0;; ++i) {
    DWORD dwLen = sizeof szName;
    const LONG lRc = RegEnumKeyExA(hParent, i, szName, &dwLen, nullptr, nullptr, nullptr, nullptr);
    if (lRc == ERROR_MORE_DATA) continue;
    if (lRc != ERROR_SUCCESS) break;
    if (dwLen == iLen && bSameAscii(szName, cp, iLen)) {
      memcpy(cpOut, szName, iLen + 1);
      return;
    }
  }
  memcpy(cpOut, cp, iLen);
  cpOut[iLen] = '\0';
}

// Opens the key cpPath (already checked) with samAccess. With cpDisplay the
// walk goes one level at a time and collects the stored spelling.
int iOpenKey(const char *cpPath, REGSAM samAccess, HKEY *hpKey, char *cpDisplay = nullptr,
             size_t iDisplaySize = 0) {
  *hpKey = nullptr;
  if (cpDisplay == nullptr) {
    const LONG lRc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, cpPath, 0, samAccess | kView, hpKey);
    return lRc == ERROR_SUCCESS ? VD_REG_OK : iRegFail(lRc);
  }
  if (iDisplaySize == 0)
    return iRefuse(ERROR_MORE_DATA, "registry key path does not fit %zu bytes", iDisplaySize);
  cpDisplay[0] = '\0';
  size_t iUsed = 0;
  HKEY hKey = HKEY_LOCAL_MACHINE;
  const char *cp = cpPath;
  int iResult = VD_REG_OK;
  while (*cp != '\0') {
    const char *cpSep = strchr(cp, '\\');
    const size_t iLen = cpSep != nullptr ? static_cast<size_t>(cpSep - cp) : strlen(cp);
    char szPart[VD_REG_NAME_MAX];
    memcpy(szPart, cp, iLen);
    szPart[iLen] = '\0';
    HKEY hNext = nullptr;
    const LONG lRc = RegOpenKeyExA(hKey, szPart, 0,
                                   (cpSep != nullptr ? KEY_ENUMERATE_SUB_KEYS : samAccess) |
                                       KEY_ENUMERATE_SUB_KEYS | kView,
                                   &hNext);
    if (lRc != ERROR_SUCCESS) {
      iResult = iRegFail(lRc);
      break;
    }
    char szStored[VD_REG_NAME_MAX];
    vStoredSpelling(hKey, cp, iLen, szStored);
    if (hKey != HKEY_LOCAL_MACHINE) RegCloseKey(hKey);
    hKey = hNext;
    const size_t iSep = iUsed > 0 ? 1 : 0;
    if (iUsed + iSep + iLen >= iDisplaySize) {
      iResult = iRefuse(ERROR_MORE_DATA, "registry key path does not fit %zu bytes", iDisplaySize);
      break;
    }
    if (iSep) cpDisplay[iUsed++] = '\\';
    memcpy(cpDisplay + iUsed, szStored, iLen + 1);
    iUsed += iLen;
    cp += iLen;
    if (*cp == '\\') ++cp;
  }
  if (iResult != VD_REG_OK) {
    if (hKey != HKEY_LOCAL_MACHINE) {
      Win32KeepError keep;
      RegCloseKey(hKey);
    }
    cpDisplay[0] = '\0';
    return iResult;
  }
  if (hKey == HKEY_LOCAL_MACHINE) {
    const LONG lRc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, nullptr, 0, samAccess | kView, &hKey);
    if (lRc != ERROR_SUCCESS) return iRegFail(lRc);
  }
  *hpKey = hKey;
  return VD_REG_OK;
}

void vCloseKey(HKEY hKey) {
  if (hKey == nullptr) return;
  Win32KeepError keep;
  RegCloseKey(hKey);
}

// Room for the widest string the contract takes, its terminator and one
// more byte, so "too long" is told from "fits".
constexpr DWORD kDataRoom = VD_REG_DATA_MAX + 2;

// The type and data the system gave (dwSize bytes of abData; bTooBig when
// the data was larger than kDataRoom) into the caller's record and text.
int iTakeValue(DWORD dwType, const BYTE *abData, DWORD dwSize, bool bTooBig, VdRegValue *spValue,
               char *cpText, size_t iSize) {
  VdRegValue value{static_cast<int>(dwType), 0};
  char szNumber[24] = "";
  const char *cpData = szNumber;
  size_t iLen = 0;
  if (dwType == REG_SZ || dwType == REG_EXPAND_SZ) {
    value.iType = VD_REG_TYPE_SZ;
    cpData = reinterpret_cast<const char *>(abData);
    // The data need not end in a terminator, or may hold several.
    iLen = bTooBig ? kDataRoom : strnlen(cpData, dwSize);
  } else if (dwType == REG_DWORD && dwSize == sizeof(DWORD)) {
    memcpy(&value.uiDword, abData, sizeof(DWORD));
    iLen = static_cast<size_t>(snprintf(szNumber, sizeof szNumber, "%" PRIu32, value.uiDword));
  } else if (dwType == REG_QWORD && dwSize == sizeof(unsigned long long)) {
    unsigned long long ull = 0;
    memcpy(&ull, abData, sizeof ull);
    iLen = static_cast<size_t>(snprintf(szNumber, sizeof szNumber, "%llu", ull));
  }
  if (spValue != nullptr) *spValue = value;
  if (cpText == nullptr) return VD_REG_OK;
  // Refused, not cut: a cut path or name would silently name something else.
  if (iLen >= iSize || bTooBig)
    return iRefuse(ERROR_MORE_DATA, "registry value does not fit %zu bytes", iSize);
  memcpy(cpText, cpData, iLen);
  cpText[iLen] = '\0';
  return VD_REG_OK;
}

int iSetValue(const char *cpKey, const char *cpName, DWORD dwType, const BYTE *abData,
              DWORD dwSize) {
  char szPath[VD_REG_KEY_MAX];
  if (iKeyPath(cpKey, szPath) != VD_REG_OK || iCheckName(cpName) != VD_REG_OK)
    return VD_REG_FAILED;
  HKEY hKey = nullptr;
  LONG lRc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, szPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_SET_VALUE | kView, nullptr, &hKey, nullptr);
  if (lRc != ERROR_SUCCESS) return iRegFail(lRc);
  lRc = RegSetValueExA(hKey, cpName != nullptr ? cpName : "", 0, dwType, abData, dwSize);
  vCloseKey(hKey);
  return lRc == ERROR_SUCCESS ? VD_REG_OK : iRegFail(lRc);
}

} // namespace

// The registry is no file: its name stands where the other backend names
// its database.
const char *cpPlatRegistryPath() { return "HKEY_LOCAL_MACHINE"; }

int iPlatRegOpenKey(const char *cpKey, char *cpDisplay, size_t iDisplaySize) {
  char szPath[VD_REG_KEY_MAX];
  if (iKeyPath(cpKey, szPath) != VD_REG_OK) return VD_REG_FAILED;
  HKEY hKey = nullptr;
  const int iResult = iOpenKey(szPath, KEY_QUERY_VALUE, &hKey, cpDisplay, iDisplaySize);
  vCloseKey(hKey);
  return iResult;
}

int iPlatRegCreateKey(const char *cpKey) {
  char szPath[VD_REG_KEY_MAX];
  if (iKeyPath(cpKey, szPath) != VD_REG_OK) return VD_REG_FAILED;
  HKEY hKey = nullptr;
  const LONG lRc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, szPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_QUERY_VALUE | kView, nullptr, &hKey, nullptr);
  if (lRc != ERROR_SUCCESS) return iRegFail(lRc);
  vCloseKey(hKey);
  return VD_REG_OK;
}

int iPlatRegGetValue(const char *cpKey, const char *cpName, VdRegValue *spValue, char *cpText,
                     size_t iSize) {
  char szPath[VD_REG_KEY_MAX];
  if (iKeyPath(cpKey, szPath) != VD_REG_OK || iCheckName(cpName) != VD_REG_OK)
    return VD_REG_FAILED;
  BYTE abData[kDataRoom];
  DWORD dwType = REG_NONE, dwSize = sizeof abData;
  const LONG lRc = RegGetValueA(HKEY_LOCAL_MACHINE, szPath, cpName != nullptr ? cpName : "",
                                RRF_RT_ANY | RRF_NOEXPAND, &dwType, abData, &dwSize);
  if (lRc != ERROR_SUCCESS && lRc != ERROR_MORE_DATA) return iRegFail(lRc);
  return iTakeValue(dwType, abData, dwSize, lRc == ERROR_MORE_DATA, spValue, cpText, iSize);
}

int iPlatRegSetString(const char *cpKey, const char *cpName, const char *cpText) {
  if (cpText == nullptr) cpText = "";
  const size_t iLen = strnlen(cpText, VD_REG_DATA_MAX);
  if (iLen >= VD_REG_DATA_MAX)
    return iRefuse(ERROR_INVALID_PARAMETER, "registry value longer than %zu characters",
                   VD_REG_DATA_MAX - 1);
  return iSetValue(cpKey, cpName, REG_SZ, reinterpret_cast<const BYTE *>(cpText),
                   static_cast<DWORD>(iLen + 1));
}

int iPlatRegSetDword(const char *cpKey, const char *cpName, uint32_t uiValue) {
  const DWORD dwValue = uiValue;
  return iSetValue(cpKey, cpName, REG_DWORD, reinterpret_cast<const BYTE *>(&dwValue),
                   sizeof dwValue);
}

int iPlatRegDeleteValue(const char *cpKey, const char *cpName) {
  char szPath[VD_REG_KEY_MAX];
  if (iKeyPath(cpKey, szPath) != VD_REG_OK || iCheckName(cpName) != VD_REG_OK)
    return VD_REG_FAILED;
  HKEY hKey = nullptr;
  const int iResult = iOpenKey(szPath, KEY_SET_VALUE, &hKey);
  if (iResult != VD_REG_OK) return iResult;
  const LONG lRc = RegDeleteValueA(hKey, cpName != nullptr ? cpName : "");
  vCloseKey(hKey);
  return lRc == ERROR_SUCCESS ? VD_REG_OK : iRegFail(lRc);
}

// The key goes with everything below it. The system deletes the tree key by
// key, so a reader may meanwhile see part of it gone.
int iPlatRegDeleteKey(const char *cpKey) {
  char szPath[VD_REG_KEY_MAX];
  if (iKeyPath(cpKey, szPath) != VD_REG_OK) return VD_REG_FAILED;
  if (szPath[0] == '\0') {
    bWin32Refuse(ERROR_ACCESS_DENIED, "the registry root cannot be deleted");
    return VD_REG_FAILED;
  }
  // Opened first, so a missing key reads as not found whatever the call
  // below would say about it.
  HKEY hKey = nullptr;
  int iResult = iOpenKey(szPath, KEY_QUERY_VALUE, &hKey);
  vCloseKey(hKey);
  if (iResult != VD_REG_OK) return iResult;
  const LONG lRc = RegDeleteTreeA(HKEY_LOCAL_MACHINE, szPath);
  return lRc == ERROR_SUCCESS ? VD_REG_OK : iRegFail(lRc);
}

int iPlatRegEnumSubkey(const char *cpKey, int iIndex, char *cpName, size_t iSize) {
  char szPath[VD_REG_KEY_MAX];
  if (iKeyPath(cpKey, szPath) != VD_REG_OK) return VD_REG_FAILED;
  if (iIndex < 0) return iRegFail(ERROR_NO_MORE_ITEMS);
  HKEY hKey = nullptr;
  int iResult = iOpenKey(szPath, KEY_ENUMERATE_SUB_KEYS, &hKey);
  if (iResult != VD_REG_OK) return iResult;
  // Key names are at most 255 characters.
  char szName[VD_REG_NAME_MAX];
  DWORD dwLen = sizeof szName;
  const LONG lRc = RegEnumKeyExA(hKey, static_cast<DWORD>(iIndex), szName, &dwLen, nullptr,
                                 nullptr, nullptr, nullptr);
  vCloseKey(hKey);
  if (lRc != ERROR_SUCCESS) return iRegFail(lRc);
  if (cpName == nullptr) return VD_REG_OK;
  if (dwLen >= iSize)
    return iRefuse(ERROR_MORE_DATA, "registry name does not fit %zu bytes", iSize);
  memcpy(cpName, szName, dwLen + 1);
  return VD_REG_OK;
}

int iPlatRegEnumValue(const char *cpKey, int iIndex, char *cpName, size_t iNameSize,
                      VdRegValue *spValue, char *cpText, size_t iSize) {
  char szPath[VD_REG_KEY_MAX];
  if (iKeyPath(cpKey, szPath) != VD_REG_OK) return VD_REG_FAILED;
  if (iIndex < 0) return iRegFail(ERROR_NO_MORE_ITEMS);
  HKEY hKey = nullptr;
  int iResult = iOpenKey(szPath, KEY_QUERY_VALUE, &hKey);
  if (iResult != VD_REG_OK) return iResult;
  // Value names may be longer than the contract's width (up to 16383
  // characters); such a name does not fit and is refused.
  char szName[VD_REG_NAME_MAX];
  BYTE abData[kDataRoom];
  DWORD dwNameLen = sizeof szName, dwType = REG_NONE, dwSize = sizeof abData;
  LONG lRc = RegEnumValueA(hKey, static_cast<DWORD>(iIndex), szName, &dwNameLen, nullptr, &dwType,
                           abData, &dwSize);
  bool bTooBig = false;
  if (lRc == ERROR_MORE_DATA) {
    // The name or the data: asked again without the data, only the name
    // can be too long.
    dwNameLen = sizeof szName;
    lRc = RegEnumValueA(hKey, static_cast<DWORD>(iIndex), szName, &dwNameLen, nullptr, &dwType,
                        nullptr, &dwSize);
    bTooBig = lRc == ERROR_SUCCESS;
  }
  vCloseKey(hKey);
  if (lRc == ERROR_MORE_DATA)
    return iRefuse(ERROR_MORE_DATA, "registry name does not fit %zu bytes", sizeof szName);
  if (lRc != ERROR_SUCCESS) return iRegFail(lRc);
  if (cpName != nullptr) {
    if (dwNameLen >= iNameSize)
      return iRefuse(ERROR_MORE_DATA, "registry name does not fit %zu bytes", iNameSize);
    memcpy(cpName, szName, dwNameLen + 1);
  }
  return iTakeValue(dwType, abData, dwSize, bTooBig, spValue, cpText, iSize);
}
