/*
 * Parses paths by style: which characters separate, how long the root is (a drive, a share or
 * leading separators), where the base name begins, and how to join and fold paths. The Windows
 * style also accepts '/'. iPathJoinFold uses iPathRootLength to copy the root with its separators
 * rewritten, and then adds the remaining components one at a time.
 */
#include "common/path_rules.h"

#include "common/text.h"

#include <cstring>

namespace {

bool bLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool bDrive(const char *cp) { return bLetter(cp[0]) && cp[1] == ':'; }

size_t iSkipSeparators(const char *cpPath, size_t i, VdPathStyle eStyle) {
  while (cpPath[i] != '\0' && bPathSeparator(cpPath[i], eStyle)) ++i;
  return i;
}

size_t iSkipComponent(const char *cpPath, size_t i, VdPathStyle eStyle) {
  while (cpPath[i] != '\0' && !bPathSeparator(cpPath[i], eStyle)) ++i;
  return i;
}

}  // namespace

bool bPathSeparator(char c, VdPathStyle eStyle) {
  return c == '/' || (eStyle == kVdPathWindows && c == '\\');
}

char cPathSeparator(VdPathStyle eStyle) { return eStyle == kVdPathWindows ? '\\' : '/'; }

size_t iPathRootLength(const char *cpPath, VdPathStyle eStyle) {
  if (cpPath == nullptr) return 0;
  // A POSIX root is only its leading slashes, so "//a" has a root length of 2.
  if (eStyle != kVdPathWindows) return iSkipSeparators(cpPath, 0, eStyle);
  if (bDrive(cpPath)) return iSkipSeparators(cpPath, 2, eStyle);
  // A share needs two separators followed by a non-separator. For "\\srv\share\x" the root runs
  // through the separator after "share", which is 12 characters.
  if (bPathSeparator(cpPath[0], eStyle) && bPathSeparator(cpPath[1], eStyle) &&
      cpPath[2] != '\0' && !bPathSeparator(cpPath[2], eStyle)) {
    // A share: the server and the share name belong to the root.
    size_t i = iSkipComponent(cpPath, 2, eStyle);
    i = iSkipComponent(cpPath, iSkipSeparators(cpPath, i, eStyle), eStyle);
    return iSkipSeparators(cpPath, i, eStyle);
  }
  return iSkipSeparators(cpPath, 0, eStyle);
}

bool bPathHasDirectory(const char *cpPath, VdPathStyle eStyle) {
  if (cpPath == nullptr) return false;
  if (iPathRootLength(cpPath, eStyle) > 0) return true;
  for (const char *cp = cpPath; *cp; ++cp) {
    if (bPathSeparator(*cp, eStyle)) return true;
  }
  return false;
}

const char *cpPathBaseName(const char *cpPath, VdPathStyle eStyle) {
  if (cpPath == nullptr) return "";
  const char *cpName = cpPath + iPathRootLength(cpPath, eStyle);
  for (const char *cp = cpName; *cp; ++cp) {
    if (bPathSeparator(*cp, eStyle)) cpName = cp + 1;
  }
  return cpName;
}

int iPathJoinFold(const char *cpBase, const char *cpName, char *cpOut, size_t iSize,
                  VdPathStyle eStyle) {
  const char cSep = cPathSeparator(eStyle);
  // A joined text that does not fit these 8192 bytes gives -1.
  char szJoined[8192];
  if (iPathRootLength(cpName, eStyle) > 0) {
    if (iCopyText(szJoined, sizeof szJoined, cpName) != 0) return -1;
  } else if (iFormatText(szJoined, sizeof szJoined, "%s%c%s", cpBase, cSep, cpName) != 0) {
    return -1;
  }
  // The root goes out without its last separators: every component, and
  // the end of a directory, follows a separator of its own.
  const size_t iRoot = iPathRootLength(szJoined, eStyle);
  size_t n = 0;
  for (size_t i = 0; i < iRoot; ++i) {
    if (n + 1 >= iSize) return -1;
    cpOut[n++] = bPathSeparator(szJoined[i], eStyle) ? cSep : szJoined[i];
  }
  while (n > 0 && cpOut[n - 1] == cSep) --n;
  const size_t iRootOut = n;
  const char *cp = szJoined + iRoot;
  while (*cp) {
    while (bPathSeparator(*cp, eStyle)) ++cp;
    const char *cpEnd = cp;
    while (*cpEnd && !bPathSeparator(*cpEnd, eStyle)) ++cpEnd;
    const size_t iLen = static_cast<size_t>(cpEnd - cp);
    if (iLen == 2 && cp[0] == '.' && cp[1] == '.') {
      while (n > iRootOut && cpOut[n - 1] != cSep) --n;
      if (n > iRootOut) --n;
    } else if (iLen > 0 && !(iLen == 1 && cp[0] == '.')) {
      // The comparison with >= keeps one byte free for the final NUL.
      if (n + 1 + iLen >= iSize) return -1;
      cpOut[n++] = cSep;
      memcpy(cpOut + n, cp, iLen);
      n += iLen;
    }
    cp = cpEnd;
  }
  // Worked example: "C:\a" joined with ".." becomes "C:\a\..". The root goes out as "C:", then "a"
  // gives "C:\a", and ".." cuts it back to "C:". Since n equals iRootOut, the result is "C:\".
  const bool bDir = n == iRootOut || bPathSeparator(szJoined[strlen(szJoined) - 1], eStyle);
  if (bDir) {
    if (n + 1 >= iSize) return -1;
    cpOut[n++] = cSep;
  }
  cpOut[n] = '\0';
  return 0;
}

