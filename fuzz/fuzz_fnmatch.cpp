// The daemon's wildcard matcher against a table-driven matcher written from
// its rules (tests/support/fnmatch_reference.h, which the unit test checks
// as well). The input is "<flags byte><pattern> NUL <text>".
#include "fuzz_check.h"

#include "daemon/supervision/fnmatch.h"
#include "tests/support/fnmatch_reference.h"

#include <string>
#include <vector>

using vd_fnmatch_reference::bReferenceMatch;
using vd_fnmatch_reference::Token;
using vd_fnmatch_reference::vecTokens;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *ucpData, size_t iLen) {
  if (iLen < 1) return 0;
  // Only the low five bits are kept, so the flags take one of 32 combinations.
  const int iFlags = ucpData[0] & 31;
  const std::string sRest(reinterpret_cast<const char *>(ucpData) + 1, iLen - 1);
  const size_t iNul = sRest.find('\0');
  if (iNul == std::string::npos) return 0;
  const std::string sPattern = sRest.substr(0, iNul);
  std::string sText = sRest.substr(iNul + 1);
  // The text also ends at its own first NUL, because both matchers take C strings. Any bytes after
  // that NUL are ignored.
  sText = sText.substr(0, sText.find('\0'));
  // Inputs whose pattern exceeds 256 bytes or whose text exceeds 4096 bytes are returned without
  // any check.
  if (sPattern.size() > 256 || sText.size() > 4096) return 0;

  const std::vector<Token> vecTok = vecTokens(sPattern, iFlags);
  const bool bExpected = bReferenceMatch(vecTok, sText, iFlags);
  const int iRc = vd_daemon::fnmatch(sPattern.c_str(), sText.c_str(), iFlags);
  // Any code other than match or no-match aborts here, before the two answers are compared.
  FUZZ_CHECK(iRc == vd_daemon::kFnmMatch || iRc == vd_daemon::kFnmNoMatch);
  // Both answers are printed before the abort, so the failing pattern, text and flags appear
  // beside the report. The reference is printed as 0 for a match and 1 for none, the same as the
  // matcher's codes.
  if ((iRc == vd_daemon::kFnmMatch) != bExpected) {
    fprintf(stderr, "pattern '%s' text '%s' flags %d: matcher %d, reference %d\n",
            sPattern.c_str(), sText.c_str(), iFlags, iRc, bExpected ? 0 : 1);
  }
  FUZZ_CHECK((iRc == vd_daemon::kFnmMatch) == bExpected);
  return 0;
}
