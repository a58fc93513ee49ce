// Argument vectors as one trace line, and a tokenizer that keeps empty fields.
#include "vd_ini.h"

#include "common/text.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kCallParamSize = VD_CALL_PARAM_SIZE;
constexpr char kTruncated[] = "... truncated";  // 14 bytes with its NUL
constexpr size_t kStrtokSize = VD_STRTOK_SIZE;

char szCallParam[kCallParamSize];

char szTokens[kStrtokSize];
size_t iTokenCursor = 0;
size_t iTokensLength = 0;

} // namespace

char *GET_CALL_PARAM(int iArgc, char *const cpArgv[]) {
  szCallParam[0] = '\0';
  size_t iLength = 0;
  bool bLeftOut = false;
  for (int i = 0; cpArgv != nullptr && i < iArgc; ++i) {
    const char *cpArg = cpArgv[i] != nullptr ? cpArgv[i] : "";
    const size_t iArg = strlen(cpArg);
    if (iLength + iArg + 3 >= kCallParamSize) {
      bLeftOut = true;
      continue;
    }
    szCallParam[iLength++] = '"';
    memcpy(szCallParam + iLength, cpArg, iArg);
    iLength += iArg;
    szCallParam[iLength++] = '"';
    szCallParam[iLength++] = ' ';
    szCallParam[iLength] = '\0';
  }
  if (bLeftOut) {
    // The mark follows the text when it fits there, else it takes the last
    // bytes of the buffer: either way the reader sees it.
    const size_t iAt = iLength + sizeof kTruncated <= kCallParamSize
                           ? iLength
                           : kCallParamSize - sizeof kTruncated;
    memcpy(szCallParam + iAt, kTruncated, sizeof kTruncated);
  }
  return szCallParam;
}

char *cm_strtok(const char *cpText, char cSeparator) {
  if (cpText != nullptr) {
    const size_t iLength = strlen(cpText);
    if (iLength > kStrtokSize - 1)
      fprintf(stderr,
              "string shortend to %d chars bcs. of string overflow: "
              "strlen(%s) > %d\n",
              static_cast<int>(kStrtokSize - 1), cpText,
              static_cast<int>(kStrtokSize - 1));
    // The text may be a field of the previous split: iCopyText moves safely.
    iCopyText(szTokens, sizeof szTokens, cpText);
    iTokensLength = strlen(szTokens);
    for (size_t i = 0; i < iTokensLength; ++i)
      if (szTokens[i] == cSeparator) szTokens[i] = '\0';
    iTokenCursor = 0;
    return szTokens;
  }
  // Past the last field the cursor stays put, so later calls never read
  // beyond the stored text.
  if (iTokenCursor > iTokensLength) return nullptr;
  iTokenCursor += strlen(szTokens + iTokenCursor) + 1;
  if (iTokenCursor > iTokensLength) return nullptr;
  return szTokens + iTokenCursor;
}
