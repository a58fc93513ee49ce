#include "vd_prot.h"

#include "common/text.h"

#include <cstring>

namespace {
// Texts are read up to 767 characters, so an element fits 768 bytes.
constexpr size_t kElemTextSize = 768;
constexpr int kExtSize = 512;
char s_szExt[kExtSize] = "";
} // namespace

// The pieces are found by hand rather than with cm_strtok: that tokenizer's
// state is process-wide, and a caller walking its own text with it must not
// lose its place when it calls this (the path resolution of the
// global variables calls this).
int str_elem(int n, char cSeparator, const char *cpText, char *cpOut) {
  if (cpOut == nullptr) return 0;
  cpOut[0] = '\0';
  if (cpText == nullptr || cpText[0] == '\0' || n < 0) return 0;
  if (cpText[0] == cSeparator && cpText[1] == '\0') return 0;
  // No separator at all (or the NUL, which never separates): one element.
  if (n == 0 && (cSeparator == '\0' || strchr(cpText, cSeparator) == nullptr)) {
    iCopyText(cpOut, kElemTextSize, cpText);
    return 1;
  }
  if (cSeparator == '\0') return 0;
  if (cpText[0] == cSeparator) ++cpText;
  char szText[kElemTextSize];
  iCopyText(szText, sizeof szText, cpText);
  const char *cpElem = szText;
  for (int i = 0; i < n; ++i) {
    const char *cpEnd = strchr(cpElem, cSeparator);
    if (cpEnd == nullptr) return 0;
    cpElem = cpEnd + 1;
  }
  const char *cpEnd = strchr(cpElem, cSeparator);
  const size_t iLength = cpEnd ? static_cast<size_t>(cpEnd - cpElem) : strlen(cpElem);
  memcpy(cpOut, cpElem, iLength);
  cpOut[iLength] = '\0';
  return 1;
}

char *str_ext(int iStart, int iLength, const char *cpText) {
  if (cpText == nullptr || iStart < 0 || iLength < 0 || iLength > kExtSize - 1) return s_szExt;
  if (static_cast<size_t>(iStart) >= strlen(cpText)) return s_szExt;
  iCopyText(s_szExt, sizeof s_szExt, cpText + iStart);
  s_szExt[iLength] = '\0';
  return s_szExt;
}
