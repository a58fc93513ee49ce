#include "vd_inifile.h"

#include "common/text.h"

#include <cctype>
#include <cstring>

namespace {
constexpr size_t kInputWidth = 2048;  // copy of the text being split
constexpr size_t kRestWidth = 2052;   // joined rest of "get_rest"
} // namespace

void vLowerCase(char *cpText) {
  if (cpText == nullptr) return;
  for (; *cpText; ++cpText)
    *cpText = static_cast<char>(tolower(static_cast<unsigned char>(*cpText)));
}

int iGetField(const char *cpMode, const char *cpText, const char *cpDelimiters,
              char *cpOut, int iIndex) {
  if (cpText == nullptr || cpDelimiters == nullptr || iIndex < 0) return -1;
  // A text beyond the copy's width is split as far as it fits: the fields
  // callers look for (pids, names) stand at the front of a line.
  char szCopy[kInputWidth];
  iCopyText(szCopy, sizeof szCopy, cpText);
  const bool bRest = cpMode != nullptr && strcmp(cpMode, "get_rest") == 0;

  char szRest[kRestWidth] = "";
  char *cp = szCopy;
  int iField = 0;
  bool bFirstRest = true;
  for (;;) {
    cp += strspn(cp, cpDelimiters);
    if (*cp == '\0') break;
    size_t iLen = strcspn(cp, cpDelimiters);
    bool bLast = cp[iLen] == '\0';
    cp[iLen] = '\0';
    if (iField == iIndex && !bRest) {
      if (cpOut) iCopyText(cpOut, kRestWidth, cp);
      return 0;
    }
    if (bRest && iField >= iIndex) {
      // The joined rest is cut at its width; the fields before it are whole.
      if (!bFirstRest) iAppendText(szRest, sizeof szRest, cpDelimiters);
      iAppendText(szRest, sizeof szRest, cp);
      bFirstRest = false;
    }
    ++iField;
    if (bLast) break;
    cp += iLen + 1;
  }
  if (!bRest) return -1;
  if (cpOut) iCopyText(cpOut, kRestWidth, szRest);
  return 0;
}
