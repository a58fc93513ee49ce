// vd_reg: administers the machine's registry store with the syntax Windows
// administrators know from reg.exe.
//
//   vd_reg add KEY [/v NAME | /ve] [/t REG_SZ|REG_DWORD] [/d DATA] [/f]
//   vd_reg query KEY [/v NAME | /ve]
//   vd_reg delete KEY [/v NAME | /ve] [/f]
//
// KEY begins with HKLM\ or HKEY_LOCAL_MACHINE\. Exit status 0 on success,
// 1 otherwise with a one-line message on standard error.
#include "common/text.h"
#include "platform/plat_error.h"
#include "platform/plat_registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// This full root name prefixes every key line printed and is also accepted as a root alias in
// place of HKLM.
const char kRootName[] = "HKEY_LOCAL_MACHINE";

struct RegArgs {
  // The verb exactly as typed in argv[1]. Every later test on it ignores case.
  const char *cpOp;
  const char *cpKey;        // below the root, without the root's name
  const char *cpValue;      // null: none given; "" with /ve
  const char *cpType;       // null: REG_SZ
  const char *cpData;       // null: empty
  // Set by /f. It skips the confirmation prompts in iAdd and iDelete, and bParse rejects it for
  // query.
  bool bForce;
};

void vUsage(FILE *fp) {
  fputs("vd_reg add KEY [/v NAME | /ve] [/t REG_SZ|REG_DWORD] [/d DATA] [/f]\n"
        "vd_reg query KEY [/v NAME | /ve]\n"
        "vd_reg delete KEY [/v NAME | /ve] [/f]\n"
        "  KEY  HKLM\\path or HKEY_LOCAL_MACHINE\\path\n",
        fp);
}

int iSyntaxError() {
  fputs("ERROR: Invalid syntax. Type \"vd_reg /?\" for usage.\n", stderr);
  return 1;
}

// VD_REG_NOT_FOUND gets a fixed message. Any other code prints the platform's last-error text
// instead of iResult itself.
int iFail(int iResult) {
  if (iResult == VD_REG_NOT_FOUND)
    fputs("ERROR: The system was unable to find the specified registry key or value.\n", stderr);
  else
    fprintf(stderr, "ERROR: %s\n", cpPlatLastErrorText());
  return 1;
}

int iDone() {
  puts("The operation completed successfully.");
  return 0;
}

// The part of KEY below the root, or null when it names another root.
const char *cpBelowRoot(const char *cpKey) {
  // The match ignores case, and the root must end at '\0' or '\\'. So "hklm\Software\X" gives
  // "Software\X", "HKLM" alone gives "", and "HKLMX\..." or "HKCU\..." gives null.
  static const char *const kRoots[] = {"HKLM", kRootName};
  for (const char *cpRoot : kRoots) {
    const size_t n = strlen(cpRoot);
    if (iCompareNoCaseN(cpKey, cpRoot, n) == 0 && (cpKey[n] == '\0' || cpKey[n] == '\\'))
      return cpKey[n] == '\0' ? cpKey + n : cpKey + n + 1;
  }
  return nullptr;
}

bool bIsOption(const char *cpArg, const char *cpName) {
  // Both '/' and '-' are accepted. The rest of the argument must equal the name as a whole,
  // ignoring case, so "/V" matches "v" but "/vx" does not.
  return (cpArg[0] == '/' || cpArg[0] == '-') && iCompareNoCase(cpArg + 1, cpName) == 0;
}

// false on bad syntax: an unknown or repeated option, a missing argument.
bool bParse(int argc, char **argv, RegArgs *spArgs) {
  // Options start after the verb and KEY. /v and /ve both fill cpValue, so giving both is a repeat
  // and is rejected. /v, /t and /d take the next argument by advancing i.
  for (int i = 3; i < argc; ++i) {
    const char *cpArg = argv[i];
    const bool bHasNext = i + 1 < argc;
    if (bIsOption(cpArg, "v") && bHasNext && spArgs->cpValue == nullptr) {
      spArgs->cpValue = argv[++i];
    } else if (bIsOption(cpArg, "ve") && spArgs->cpValue == nullptr) {
      spArgs->cpValue = "";
    } else if (bIsOption(cpArg, "t") && bHasNext && spArgs->cpType == nullptr) {
      spArgs->cpType = argv[++i];
    } else if (bIsOption(cpArg, "d") && bHasNext && spArgs->cpData == nullptr) {
      spArgs->cpData = argv[++i];
    } else if (bIsOption(cpArg, "f") && !spArgs->bForce) {
      spArgs->bForce = true;
    } else {
      // This also catches a stray positional argument and an option that needs a value but appears
      // last.
      return false;
    }
  }
  const bool bAdd = iCompareNoCase(spArgs->cpOp, "add") == 0;
  const bool bQuery = iCompareNoCase(spArgs->cpOp, "query") == 0;
  // /t and /d are allowed only with add, and /f is not allowed with query.
  if (!bAdd && (spArgs->cpType != nullptr || spArgs->cpData != nullptr)) return false;
  if (bQuery && spArgs->bForce) return false;
  return true;
}

// Asks on the terminal; anything but an answer beginning with y is no.
bool bConfirm(const char *cpQuestion, const char *cpSubject, const char *cpEnd) {
  printf("%s %s%s(Yes/No)? ", cpQuestion, cpSubject, cpEnd);
  // The flush makes the prompt appear before stdin is read.
  fflush(stdout);
  char szAnswer[16];
  // End of input, or an empty answer, counts as no. "yes" and "Y" both count as yes.
  const bool bYes =
      fgets(szAnswer, sizeof szAnswer, stdin) != nullptr && (szAnswer[0] == 'y' || szAnswer[0] == 'Y');
  if (!bYes) puts("The operation was cancelled by the user.");
  return bYes;
}

// DWORD data: decimal, or hexadecimal with 0x.
bool bParseDword(const char *cpData, uint32_t *uipValue) {
  const bool bHex = cpData[0] == '0' && (cpData[1] == 'x' || cpData[1] == 'X');
  const char *cpDigits = bHex ? cpData + 2 : cpData;
  // strspn limits the text to plain digits, so signs and leading spaces that strtoull would accept
  // are refused. For example, "-1" and "0x" (no digits) both fail.
  if (cpDigits[0] == '\0' || strspn(cpDigits, bHex ? "0123456789abcdefABCDEF" : "0123456789") !=
                                 strlen(cpDigits))
    return false;
  char *cpEnd = nullptr;
  const unsigned long long ull = strtoull(cpDigits, &cpEnd, bHex ? 16 : 10);
  // Anything above 0xFFFFFFFF is rejected, and a strtoull overflow, which clamps to its maximum,
  // fails this test too. For example, "0x1F" gives 31, and "4294967296" fails.
  if (*cpEnd != '\0' || ull > 0xFFFFFFFFull) return false;
  *uipValue = static_cast<uint32_t>(ull);
  return true;
}

// An empty name means the default value, as selected with /ve.
const char *cpShownName(const char *cpName) { return cpName[0] == '\0' ? "(Default)" : cpName; }

void vPrintValue(const char *cpName, const VdRegValue &value, const char *cpText) {
  // Every type other than DWORD is printed as REG_SZ text from cpText.
  if (value.iType == VD_REG_TYPE_DWORD)
    printf("    %s    REG_DWORD    0x%x\n", cpShownName(cpName), value.uiDword);
  else
    printf("    %s    REG_SZ    %s\n", cpShownName(cpName), cpText);
}

void vPrintKeyLine(const char *cpDisplay, const char *cpSub) {
  // A backslash is added only before a non-empty part. For example, ("Software", "X") gives
  // HKEY_LOCAL_MACHINE\Software\X, and ("", "") gives just HKEY_LOCAL_MACHINE.
  printf("%s%s%s%s%s\n", kRootName, cpDisplay[0] != '\0' ? "\\" : "", cpDisplay,
         cpSub[0] != '\0' ? "\\" : "", cpSub);
}

int iAdd(const RegArgs &args) {
  if (args.cpValue == nullptr) {
    // Without /v or /ve, add only creates the key, so /t or /d is a syntax error here.
    if (args.cpType != nullptr || args.cpData != nullptr) return iSyntaxError();
    const int iResult = iPlatRegCreateKey(args.cpKey);
    return iResult == VD_REG_OK ? iDone() : iFail(iResult);
  }
  const char *cpType = args.cpType != nullptr ? args.cpType : "REG_SZ";
  const char *cpData = args.cpData != nullptr ? args.cpData : "";
  // The type is matched without case. The defaults are REG_SZ and empty data.
  const bool bDword = iCompareNoCase(cpType, "REG_DWORD") == 0;
  if (!bDword && iCompareNoCase(cpType, "REG_SZ") != 0) {
    fprintf(stderr, "ERROR: Unsupported type %s: use REG_SZ or REG_DWORD.\n", cpType);
    return 1;
  }
  uint32_t uiDword = 0;
  // DWORD data is checked before the store is read or any prompt is shown, so bad data fails
  // without asking.
  if (bDword && !bParseDword(cpData, &uiDword)) {
    fprintf(stderr, "ERROR: Invalid REG_DWORD data: %s\n", cpData);
    return 1;
  }
  if (!args.bForce) {
    // Only a value that is there is offered for overwriting; a store that
    // cannot be read is reported, not taken for an existing value.
    const int iExists = iPlatRegGetValue(args.cpKey, args.cpValue, nullptr, nullptr, 0);
    if (iExists == VD_REG_FAILED) return iFail(iExists);
    // Any result other than OK or FAILED writes without a prompt. Declining the overwrite exits
    // with 1.
    if (iExists == VD_REG_OK && !bConfirm("Value", cpShownName(args.cpValue), " exists, overwrite"))
      return 1;
  }
  const int iResult = bDword ? iPlatRegSetDword(args.cpKey, args.cpValue, uiDword)
                             : iPlatRegSetString(args.cpKey, args.cpValue, cpData);
  return iResult == VD_REG_OK ? iDone() : iFail(iResult);
}

int iQuery(const RegArgs &args) {
  char szDisplay[VD_REG_KEY_MAX];
  // Opening the key first fills szDisplay with the path as shown. It also reports a missing key
  // before anything is printed.
  int iResult = iPlatRegOpenKey(args.cpKey, szDisplay, sizeof szDisplay);
  if (iResult != VD_REG_OK) return iFail(iResult);
  // The data buffer is static, so it is not placed on the stack.
  static char szText[VD_REG_DATA_MAX];
  VdRegValue value{};
  char szName[VD_REG_NAME_MAX];
  if (args.cpValue != nullptr) {
    // Found through the enumeration, so the name shows as first written.
    int i = 0;
    while ((iResult = iPlatRegEnumValue(args.cpKey, i, szName, sizeof szName, &value, szText,
                                        sizeof szText)) == VD_REG_OK &&
           iCompareNoCase(szName, args.cpValue) != 0)
      ++i;
    if (iResult != VD_REG_OK) return iFail(iResult);
    printf("\n");
    vPrintKeyLine(szDisplay, "");
    vPrintValue(szName, value, szText);
    printf("\n");
    return 0;
  }
  printf("\n");
  vPrintKeyLine(szDisplay, "");
  int i = 0;
  for (; (iResult = iPlatRegEnumValue(args.cpKey, i, szName, sizeof szName, &value, szText,
                                      sizeof szText)) == VD_REG_OK;
       ++i)
    vPrintValue(szName, value, szText);
  // Only VD_REG_NOT_FOUND ends the listing normally. Any other result fails after the values
  // printed so far.
  if (iResult != VD_REG_NOT_FOUND) return iFail(iResult);
  printf("\n");
  // After the values and a blank line, each subkey is printed as its full path.
  for (i = 0; (iResult = iPlatRegEnumSubkey(args.cpKey, i, szName, sizeof szName)) == VD_REG_OK;
       ++i)
    vPrintKeyLine(szDisplay, szName);
  if (iResult != VD_REG_NOT_FOUND) return iFail(iResult);
  return 0;
}

int iDelete(const RegArgs &args) {
  // A value is confirmed before the store is touched, so a missing value is found only by the
  // delete itself.
  if (args.cpValue != nullptr) {
    if (!args.bForce && !bConfirm("Delete the registry value", cpShownName(args.cpValue), " "))
      return 1;
    const int iResult = iPlatRegDeleteValue(args.cpKey, args.cpValue);
    return iResult == VD_REG_OK ? iDone() : iFail(iResult);
  }
  char szDisplay[VD_REG_KEY_MAX];
  // Before deleting a key, it is opened to report a missing key early and to get its display path
  // for the question.
  int iResult = iPlatRegOpenKey(args.cpKey, szDisplay, sizeof szDisplay);
  if (iResult != VD_REG_OK) return iFail(iResult);
  if (!args.bForce) {
    // The buffer fits exactly: the root, '\\', up to VD_REG_KEY_MAX-1 display characters and the
    // terminator. sizeof kRootName already counts one extra byte beyond the root's 18 characters.
    char szSubject[VD_REG_KEY_MAX + sizeof kRootName];
    snprintf(szSubject, sizeof szSubject, "%s\\%s", kRootName, szDisplay);
    if (!bConfirm("Permanently delete the registry key", szSubject, " ")) return 1;
  }
  iResult = iPlatRegDeleteKey(args.cpKey);
  return iResult == VD_REG_OK ? iDone() : iFail(iResult);
}

} // namespace

int main(int argc, char **argv) {
  // /? or -? is recognised only as the sole argument. It prints usage to stdout and exits with 0.
  if (argc == 2 && (strcmp(argv[1], "/?") == 0 || strcmp(argv[1], "-?") == 0)) {
    vUsage(stdout);
    return 0;
  }
  if (argc < 3) return iSyntaxError();
  RegArgs args{argv[1], nullptr, nullptr, nullptr, nullptr, false};
  const bool bKnown = iCompareNoCase(args.cpOp, "add") == 0 || iCompareNoCase(args.cpOp, "query") == 0 ||
                      iCompareNoCase(args.cpOp, "delete") == 0;
  // The verb and options are checked before the root, so bad syntax is reported even when the key
  // names another root.
  if (!bKnown || !bParse(argc, argv, &args)) return iSyntaxError();
  // cpKey points into argv[2] itself, just past the root and its backslash.
  args.cpKey = cpBelowRoot(argv[2]);
  if (args.cpKey == nullptr) {
    fputs("ERROR: Invalid key name: only HKLM\\ or HKEY_LOCAL_MACHINE\\ exist.\n", stderr);
    return 1;
  }
  if (iCompareNoCase(args.cpOp, "add") == 0) return iAdd(args);
  if (iCompareNoCase(args.cpOp, "query") == 0) return iQuery(args);
  // bKnown leaves only delete by this point.
  return iDelete(args);
}
