#include "platform/plat_iconv.h"

#include "platform/plat_error.h"

#include <cerrno>
#include <iconv.h>

int iPlatCp1252ToUtf8(const char *cpIn, size_t iInLen, char *cpOut, size_t iOutSize,
                      size_t *ipOutLen) {
  if (ipOutLen != nullptr) *ipOutLen = 0;
  iconv_t cd = iconv_open("UTF-8", "CP1252");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    vPlatSetLastErrorFromSystem();
    return -1;
  }
  char *cpSrc = const_cast<char *>(cpIn);
  size_t iSrcLeft = iInLen;
  char *cpDst = cpOut;
  size_t iDstLeft = iOutSize;
  int iResult = 0;
  if (iconv(cd, &cpSrc, &iSrcLeft, &cpDst, &iDstLeft) == static_cast<size_t>(-1)) {
    // EINVAL (an incomplete sequence) cannot happen with a single-byte
    // source; every error leaves the caller's text to the caller.
    vPlatSetLastErrorFromSystem();
    iResult = -1;
  }
  iconv_close(cd);
  if (iResult == 0 && ipOutLen != nullptr) *ipOutLen = iOutSize - iDstLeft;
  return iResult;
}
