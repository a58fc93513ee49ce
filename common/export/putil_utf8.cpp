#include "vd_process.h"
#include "vd_trace.h"

#include "platform/plat_error.h"
#include "platform/plat_iconv.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool bValidUtf8(const unsigned char *cp, size_t n) {
  size_t i = 0;
  while (i < n) {
    unsigned c = cp[i];
    size_t iMore;
    unsigned uMin;
    unsigned u;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      iMore = 1, uMin = 0x80, u = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      iMore = 2, uMin = 0x800, u = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      iMore = 3, uMin = 0x10000, u = c & 0x07;
    } else {
      return false;
    }
    if (n - i - 1 < iMore) return false;
    for (size_t k = 1; k <= iMore; ++k) {
      unsigned t = cp[i + k];
      if ((t & 0xC0) != 0x80) return false;
      u = (u << 6) | (t & 0x3F);
    }
    if (u < uMin || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return false;
    i += iMore + 1;
  }
  return true;
}

// The Latin-1 bytes of ä ö ü Ä Ö Ü ß: a text holding one is taken for
// Windows-1252 even when it happens to be valid UTF-8.
bool bHasUmlaut(const unsigned char *cp, size_t n) {
  static const unsigned char kBytes[] = {0xE4, 0xF6, 0xFC, 0xC4, 0xD6, 0xDC, 0xDF};
  for (size_t i = 0; i < n; ++i) {
    if (memchr(kBytes, cp[i], sizeof kBytes) != nullptr) return true;
  }
  return false;
}

const char *cpErrorName(int iErr) {
  switch (iErr) {
  case E2BIG: return "ERROR_INSUFFICIENT_BUFFER";
  case EILSEQ: return "ERROR_NO_UNICODE_TRANSLATION";
  case EINVAL: return "ERROR_INVALID_PARAMETER";
  default: return "unknown";
  }
}

// ERROR_... codes of the names above, for the same debug line.
int iErrorCode(int iErr) {
  switch (iErr) {
  case E2BIG: return 122;
  case EILSEQ: return 1113;
  case EINVAL: return 87;
  default: return iErr;
  }
}

} // namespace

int cm_convert2utf8(char *cpText, int iSize) {
  if (cpText == nullptr || iSize <= 0) return 0;
  size_t iBuf = static_cast<size_t>(iSize);
  size_t iLen = strnlen(cpText, iBuf);
  if (iLen == iBuf) {
    // No terminator inside the buffer: nothing in it may be read as text.
    vTraceDebug("cm_convert2utf8: no terminator within size %d", iSize);
    return 0;
  }
  vTraceDebug("cm_convert2utf8: [%s], size %d (length %d)", cpText, iSize,
              static_cast<int>(iLen));
  // Every Windows-1252 character takes at most 3 bytes in UTF-8.
  size_t iWork = iLen * 3 + 1;
  char *cpWork = static_cast<char *>(malloc(iWork));
  if (cpWork == nullptr) {
    vTraceDebug("cm_convert2utf8: ERROR malloc failed");
    return 0;
  }
  const auto *cpBytes = reinterpret_cast<const unsigned char *>(cpText);
  if (bValidUtf8(cpBytes, iLen + 1)) {
    if (!bHasUmlaut(cpBytes, iLen)) {
      vTraceDebug("cm_convert2utf8: already utf8 (length %d)", static_cast<int>(iLen));
      free(cpWork);
      return 1;
    }
    vTraceDebug("cm_convert2utf8: string contains umlaute");
  }
  // Only where such a locale exists; the conversion itself does not depend
  // on it.
  const char *cpLocale = setlocale(LC_ALL, "German");
  vTraceDebug("The thread locale is now set to %s.", cpLocale != nullptr ? cpLocale : "(null)");

  size_t iOut = 0;
  if (iPlatCp1252ToUtf8(cpText, iLen, cpWork, iWork - 1, &iOut) != 0) {
    // A byte without a character in Windows-1252 (0x81, 0x8D, 0x8F, 0x90,
    // 0x9D): the text is left as it is.
    vTraceDebug("cm_convert2utf8: conversion failed");
    free(cpWork);
    return 1;
  }
  if (iOut + 1 > iBuf) {
    // The result does not fit the caller's buffer: the text stays whole
    // rather than cut in the middle of a character.
    vTraceDebug("WideCharToMultiByte() returned error '%s' (%d): Wide character could not be "
                "converted!\n",
                cpErrorName(E2BIG), iErrorCode(E2BIG));
    free(cpWork);
    return 0;
  }
  memcpy(cpText, cpWork, iOut);
  cpText[iOut] = '\0';
  free(cpWork);
  return static_cast<int>(iLen + 1);
}
