// Bounded copies under the names the BSD C libraries use. They are written
// out here, never forwarded: in a process that loads this library these
// definitions are what "strlcpy" means, for every caller.
#include "vd_string.h"

#include <cstring>
#include <cwchar>

size_t strlcpy(char *cpDst, const char *cpSrc, size_t iSize) {
  const size_t iLength = strlen(cpSrc);
  if (iSize != 0) {
    const size_t n = iLength < iSize ? iLength : iSize - 1;
    memcpy(cpDst, cpSrc, n);
    cpDst[n] = '\0';
  }
  return iLength;
}

size_t strlcat(char *cpDst, const char *cpSrc, size_t iSize) {
  const size_t iUsed = strnlen(cpDst, iSize);
  const size_t iLength = strlen(cpSrc);
  if (iUsed == iSize) return iSize + iLength;
  const size_t iRoom = iSize - iUsed - 1;
  const size_t n = iLength < iRoom ? iLength : iRoom;
  memcpy(cpDst + iUsed, cpSrc, n);
  cpDst[iUsed + n] = '\0';
  return iUsed + iLength;
}

size_t wcslcpy(wchar_t *wcpDst, const wchar_t *wcpSrc, size_t iSize) {
  if (iSize == 0) return 0;
  const size_t iLength = wcslen(wcpSrc);
  const size_t n = iLength < iSize ? iLength : iSize - 1;
  wmemcpy(wcpDst, wcpSrc, n);
  wcpDst[n] = L'\0';
  return n;
}
