#include "platform/plat_error.h"

#include "platform/win32/win32_internal.h"

#include <cstdio>
#include <cstring>

namespace {
// An explicit text stays the last error only while GetLastError still holds
// the number it was recorded with: a later failing call replaces it, as it
// replaces the system's own last error.
//
// Reaching a thread_local may itself reset GetLastError (mingw-w64 keeps
// them through TlsGetValue, which clears it on success), so every routine
// reads the system's number before touching one and puts it back after.
thread_local DWORD tdwNumber = 0;
thread_local char tszText[256] = "";
thread_local bool tbOwnText = false;
thread_local char tszSystemText[256] = "";
thread_local DWORD tdwSystemTextOf = 0;
thread_local bool tbSystemTextValid = false;

// The system's message for dwNumber, without the line end FormatMessage
// puts after it; "Unknown error N" when the system has none.
void vSystemText(DWORD dwNumber) {
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           dwNumber, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), tszSystemText,
                           sizeof tszSystemText, nullptr);
  if (n == 0) {
    // Cut: message text only.
    snprintf(tszSystemText, sizeof tszSystemText, "Unknown error %lu",
             static_cast<unsigned long>(dwNumber));
    n = static_cast<DWORD>(strlen(tszSystemText));
  }
  while (n > 0 && (tszSystemText[n - 1] == '\n' || tszSystemText[n - 1] == '\r' ||
                   tszSystemText[n - 1] == ' '))
    --n;
  tszSystemText[n] = '\0';
  tdwSystemTextOf = dwNumber;
  tbSystemTextValid = true;
}
} // namespace

void vPlatSetLastErrorFromSystem() {
  const DWORD dwNow = GetLastError();
  tdwNumber = dwNow;
  tbOwnText = false;
  SetLastError(dwNow);
}

void vPlatSetLastError(int iNumber, const char *cpText) {
  tdwNumber = static_cast<DWORD>(iNumber);
  size_t n = cpText ? strnlen(cpText, sizeof tszText - 1) : 0;
  if (n) memcpy(tszText, cpText, n);
  tszText[n] = '\0';
  tbOwnText = cpText != nullptr;
  SetLastError(static_cast<DWORD>(iNumber));
}

int iPlatLastError() {
  const DWORD dwNow = GetLastError();
  if (dwNow != tdwNumber) {
    tdwNumber = dwNow;
    tbOwnText = false;
  }
  SetLastError(dwNow);
  return static_cast<int>(dwNow);
}

const char *cpPlatLastErrorText() {
  const DWORD dwNumber = static_cast<DWORD>(iPlatLastError());
  const char *cpText = tszText;
  if (!tbOwnText) {
    // Looking the text up must not become the last error itself.
    if (!tbSystemTextValid || tdwSystemTextOf != dwNumber) vSystemText(dwNumber);
    cpText = tszSystemText;
  }
  SetLastError(dwNumber);
  return cpText;
}
