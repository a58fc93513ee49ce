#include "platform/plat_error.h"

#include <cerrno>
#include <cstring>

namespace {
// An explicit text stays the last error only while errno still holds the
// number it was recorded with: a later failing system call replaces it, as
// every failing call replaces the last error on the other backend.
thread_local int tiNumber = 0;
thread_local char tszText[256] = "";
thread_local bool tbOwnText = false;
thread_local char tszSystemText[256] = "";
} // namespace

void vPlatSetLastErrorFromSystem() {
  tiNumber = errno;
  tbOwnText = false;
}

void vPlatSetLastError(int iNumber, const char *cpText) {
  tiNumber = iNumber;
  errno = iNumber;
  size_t n = cpText ? strnlen(cpText, sizeof tszText - 1) : 0;
  if (n) memcpy(tszText, cpText, n);
  tszText[n] = '\0';
  tbOwnText = cpText != nullptr;
}

int iPlatLastError() {
  if (errno != tiNumber) {
    tiNumber = errno;
    tbOwnText = false;
  }
  return tiNumber;
}

const char *cpPlatLastErrorText() {
  int iNumber = iPlatLastError();
  if (tbOwnText) return tszText;
  // strerror_r (GNU form) may return a static text or fill the buffer.
  const char *cp = strerror_r(iNumber, tszSystemText, sizeof tszSystemText);
  return cp ? cp : "";
}
