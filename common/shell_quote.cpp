#include "common/shell_quote.h"

#include <cstring>

namespace {

// Bounded writer: every put fails once the word and its terminator would
// no longer fit.
struct Out {
  char *cp;
  size_t iSize;
  size_t n;
  bool put(char c) {
    if (n + 1 >= iSize) return false;
    cp[n++] = c;
    return true;
  }
};

bool bPosixWord(Out &out, const char *cpText) {
  bool bOk = out.put('\'');
  for (const char *cp = cpText; bOk && *cp; ++cp) {
    if (*cp == '\'')
      bOk = out.put('\'') && out.put('\\') && out.put('\'') && out.put('\'');
    else
      bOk = out.put(*cp);
  }
  return bOk && out.put('\'');
}

bool bCmdRefuses(char c) {
  return c == '"' || c == '%' || c == '!' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

bool bCmdWord(Out &out, const char *cpText) {
  for (const char *cp = cpText; *cp; ++cp) {
    if (bCmdRefuses(*cp)) return false;
  }
  bool bOk = out.put('"');
  for (const char *cp = cpText; bOk && *cp; ++cp) bOk = out.put(*cp);
  // Backslashes right before the closing quote would escape it for the
  // program's argument splitting: doubled, they stand for themselves.
  size_t iTrailing = 0;
  for (size_t i = strlen(cpText); i > 0 && cpText[i - 1] == '\\'; --i) ++iTrailing;
  for (size_t i = 0; bOk && i < iTrailing; ++i) bOk = out.put('\\');
  return bOk && out.put('"');
}

}  // namespace

int iQuoteShellWord(char *cpOut, size_t iSize, const char *cpText, VdShellKind eKind) {
  if (cpOut == nullptr || iSize == 0) return -1;
  if (cpText == nullptr) cpText = "";
  Out out{cpOut, iSize, 0};
  const bool bOk = eKind == kVdShellCmd ? bCmdWord(out, cpText) : bPosixWord(out, cpText);
  cpOut[bOk ? out.n : 0] = '\0';
  return bOk ? 0 : -1;
}
