// Field splitting of listing lines and INI values: the input is
// "<delimiters>\x01<index>\x01<text>". A plain field must equal the one a
// straightforward splitter finds in the text as far as the split copy holds it.
#include "fuzz_check.h"
#include "vd_inifile.h"

#include <string>
#include <vector>

namespace {
std::vector<std::string> vecSplit(const std::string &sText, const char *cpDelims) {
  std::vector<std::string> vec;
  size_t i = 0;
  while (i < sText.size()) {
    i = sText.find_first_not_of(cpDelims, i);
    if (i == std::string::npos) break;
    size_t j = sText.find_first_of(cpDelims, i);
    if (j == std::string::npos) j = sText.size();
    vec.push_back(sText.substr(i, j - i));
    i = j;
  }
  return vec;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *ucpData, size_t iLen) {
  std::vector<char> store(iLen + 1);
  const char *cpp[3] = {"", "0", ""};
  if (iSplitInput(ucpData, iLen, '\x01', store.data(), cpp, 3) < 3) return 0;
  const char *cpDelims = cpp[0];
  int iIndex = atoi(cpp[1]) % 64;
  const char *cpText = cpp[2];

  CanaryBuf<VD_INI_FIELD_MAX> out;
  int iRc = iGetField(nullptr, cpText, cpDelims, out.get(), iIndex);
  FUZZ_CHECK(out.bIntact());
  FUZZ_CHECK(iRc == 0 || iRc == -1);
  if (iIndex >= 0 && cpDelims[0] != '\0') {
    // The splitter works on a copy of at most 2047 characters.
    std::string sText(cpText, strnlen(cpText, 2047));
    std::vector<std::string> vec = vecSplit(sText, cpDelims);
    if (static_cast<size_t>(iIndex) < vec.size()) {
      FUZZ_CHECK(iRc == 0);
      FUZZ_CHECK(vec[iIndex] == out.get());
    } else {
      FUZZ_CHECK(iRc == -1);
    }
  }

  CanaryBuf<VD_INI_FIELD_MAX> rest;
  iRc = iGetField("get_rest", cpText, cpDelims, rest.get(), iIndex);
  FUZZ_CHECK(rest.bIntact());
  FUZZ_CHECK(iRc == 0 || iRc == -1);
  FUZZ_CHECK(strlen(rest.get()) < VD_INI_FIELD_MAX);
  return 0;
}
