#include "vd_string.h"

#include "common/text.h"

#include <cctype>

namespace {
// Each function has its own buffer: a text from longtoasc survives a call of
// intoas. 32 bytes hold any long ("%ld" of LONG_MIN is 20 characters).
char s_szLong[32];
char s_szInt[32];
} // namespace

char *longtoasc(long lValue) {
  iFormatText(s_szLong, sizeof s_szLong, "%ld", lValue);
  return s_szLong;
}

char *intoas(int iValue) {
  iFormatText(s_szInt, sizeof s_szInt, "%ld", static_cast<long>(iValue));
  return s_szInt;
}

char *lowercase(char *cpText) {
  if (cpText == nullptr) return nullptr;
  for (char *cp = cpText; *cp; ++cp) *cp = static_cast<char>(tolower(static_cast<unsigned char>(*cp)));
  return cpText;
}

char *uppercase(char *cpText) {
  if (cpText == nullptr) return nullptr;
  for (char *cp = cpText; *cp; ++cp) *cp = static_cast<char>(toupper(static_cast<unsigned char>(*cp)));
  return cpText;
}

char *squeeze(char *cpText, char cChar) {
  if (cpText == nullptr || cChar == '\0') return cpText;
  char *cpOut = cpText;
  for (const char *cp = cpText; *cp; ++cp) {
    if (*cp == cChar && cpOut > cpText && cpOut[-1] == cChar) continue;
    *cpOut++ = *cp;
  }
  *cpOut = '\0';
  return cpText;
}
