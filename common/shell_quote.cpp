#include "common/shell_quote.h"

int iQuoteShellWord(char *cpOut, size_t iSize, const char *cpText) {
  if (cpOut == nullptr || iSize == 0) return -1;
  if (cpText == nullptr) cpText = "";
  size_t n = 0;
  auto put = [&](char c) {
    if (n + 1 >= iSize) return false;
    cpOut[n++] = c;
    return true;
  };
  bool bOk = put('\'');
  for (const char *cp = cpText; bOk && *cp; ++cp) {
    if (*cp == '\'')
      bOk = put('\'') && put('\\') && put('\'') && put('\'');
    else
      bOk = put(*cp);
  }
  bOk = bOk && put('\'');
  cpOut[bOk ? n : 0] = '\0';
  return bOk ? 0 : -1;
}
