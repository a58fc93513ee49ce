#include "platform/plat_iconv.h"

#include "platform/win32/win32_internal.h"

namespace {

// Bytes converted per step: the wide text of one step lives on the stack.
constexpr size_t kStep = 1024;

// Windows-1252 leaves these five bytes without a character, but the
// system's table passes them through as C1 controls instead of refusing
// them; the contract refuses them, as the other backend does.
bool bUndefinedIn1252(unsigned char c) {
  return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

// The length of the next step from cp (at most kStep bytes), never ending
// between the two bytes of a double-byte character.
size_t iStepLength(UINT uiCodePage, const unsigned char *cp, size_t iLeft) {
  size_t i = 0;
  while (i < iLeft) {
    const size_t iChar = IsDBCSLeadByteEx(uiCodePage, cp[i]) && i + 1 < iLeft ? 2 : 1;
    if (i + iChar > kStep) break;
    i += iChar;
  }
  return i;
}

} // namespace

// The text is in the system's ANSI code page, which the other backend takes
// to be Windows-1252; where the ANSI code page is another, its text is what
// the caller holds, so that is what gets converted.
int iPlatCp1252ToUtf8(const char *cpIn, size_t iInLen, char *cpOut, size_t iOutSize,
                      size_t *ipOutLen) {
  if (ipOutLen != nullptr) *ipOutLen = 0;
  const UINT uiCodePage = GetACP();
  const auto *cpBytes = reinterpret_cast<const unsigned char *>(cpIn);
  if (uiCodePage == 1252) {
    for (size_t i = 0; i < iInLen; ++i)
      if (bUndefinedIn1252(cpBytes[i])) return iWin32Fail(ERROR_NO_UNICODE_TRANSLATION);
  }
  size_t iDone = 0, iOut = 0;
  while (iDone < iInLen) {
    const size_t iChunk = iStepLength(uiCodePage, cpBytes + iDone, iInLen - iDone);
    WCHAR awcWide[kStep];
    const int iWide = MultiByteToWideChar(uiCodePage, MB_ERR_INVALID_CHARS, cpIn + iDone,
                                          static_cast<int>(iChunk), awcWide, kStep);
    if (iWide <= 0) return iWin32Fail(GetLastError());
    const size_t iRoom = iOutSize - iOut;
    // ERROR_INSUFFICIENT_BUFFER when the output is full: what was written
    // before stays, as with the other backend, and is the caller's to drop.
    const int iBytes =
        iRoom == 0 ? 0
                   : WideCharToMultiByte(CP_UTF8, 0, awcWide, iWide, cpOut + iOut,
                                         iRoom > 0x7fffffff ? 0x7fffffff : static_cast<int>(iRoom),
                                         nullptr, nullptr);
    if (iBytes <= 0) return iWin32Fail(iRoom == 0 ? ERROR_INSUFFICIENT_BUFFER : GetLastError());
    iOut += static_cast<size_t>(iBytes);
    iDone += iChunk;
  }
  if (ipOutLen != nullptr) *ipOutLen = iOut;
  return 0;
}
