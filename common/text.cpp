/*
 * Bounded text copies, appends and printf formatting, plus comparison without regard to ASCII
 * case; every writer reports a cut as -1 and still terminates the buffer.
 */
#include "common/text.h"

#include <cstdio>
#include <cstring>

int iCopyText(char *cpDst, size_t iSize, const char *cpSrc) {
  if (iSize == 0) return -1;
  if (cpSrc == nullptr) cpSrc = "";
  // strnlen stops at iSize, so a longer source is never read past that; "abcdef" into 4 bytes
  // gives "abc" and -1.
  size_t n = strnlen(cpSrc, iSize);
  int iResult = 0;
  if (n >= iSize) {
    n = iSize - 1;
    iResult = -1;
  }
  memmove(cpDst, cpSrc, n);
  cpDst[n] = '\0';
  return iResult;
}

int iAppendText(char *cpDst, size_t iSize, const char *cpSrc) {
  size_t iUsed = strnlen(cpDst, iSize);
  // A destination without a terminator within iSize is left untouched.
  if (iUsed >= iSize) return -1;
  return iCopyText(cpDst + iUsed, iSize - iUsed, cpSrc);
}

int iFormatTextV(char *cpDst, size_t iSize, const char *cpFormat, va_list ap) {
  if (iSize == 0) return -1;
  int n = vsnprintf(cpDst, iSize, cpFormat, ap);
  if (n < 0) {
    cpDst[0] = '\0';
    return -1;
  }
  // vsnprintf returns the full length it wanted, so a length of iSize or more means the text was
  // cut.
  return static_cast<size_t>(n) >= iSize ? -1 : 0;
}

int iFormatText(char *cpDst, size_t iSize, const char *cpFormat, ...) {
  va_list ap;
  va_start(ap, cpFormat);
  int iResult = iFormatTextV(cpDst, iSize, cpFormat, ap);
  va_end(ap);
  return iResult;
}

namespace {
int iLowerAscii(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u;
}
} // namespace

int iCompareNoCaseN(const char *cpA, const char *cpB, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const int a = iLowerAscii(cpA[i]), b = iLowerAscii(cpB[i]);
    // a == 0 here means both texts ended together.
    if (a != b || a == 0) return a - b;
  }
  return 0;
}

int iCompareNoCase(const char *cpA, const char *cpB) {
  return iCompareNoCaseN(cpA, cpB, static_cast<size_t>(-1));
}
