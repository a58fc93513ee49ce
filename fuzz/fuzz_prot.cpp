// PROT with a format and arguments from the input:
// "<format>\x01<argument 1>\x01...". The format's first 12 characters are
// the tag, as callers write it; its text part may use "%s" conversions (with
// flags, width and precision), one argument each; any other '%' is made to
// stand for itself, as arguments of other types cannot come from the input.
// Every line in the protocol file must begin with its time stamp: nothing a
// caller passes can forge a line of its own.
#include "fuzz_check.h"
#include "fuzz_files.h"
#include "vd_prot.h"
#include "vd_registry.h"

#include <cctype>
#include <string>
#include <vector>

namespace {

constexpr int kArgs = 8;
constexpr size_t kTagLength = 12;


const std::string &sLogPath() {
  static const std::string s = fuzzfiles::sTempFile("prot.log");
  return s;
}

// The text part with only "%s" conversions, at most kArgs of them.
std::string sSafeFormat(const std::string &sFormat) {
  if (sFormat.size() <= kTagLength + 1) return sFormat;
  std::string s = sFormat.substr(0, kTagLength + 1);
  int iUsed = 0;
  for (size_t i = kTagLength + 1; i < sFormat.size(); ++i) {
    if (sFormat[i] != '%') {
      s += sFormat[i];
      continue;
    }
    if (i + 1 < sFormat.size() && sFormat[i + 1] == '%') {
      s += "%%";
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < sFormat.size() && strchr("-0 #+", sFormat[j]) != nullptr && j - i < 4) ++j;
    for (int k = 0; k < 3 && j < sFormat.size() && isdigit(static_cast<unsigned char>(sFormat[j])); ++k) ++j;
    if (j < sFormat.size() && sFormat[j] == '.') {
      ++j;
      for (int k = 0; k < 3 && j < sFormat.size() && isdigit(static_cast<unsigned char>(sFormat[j])); ++k) ++j;
    }
    if (j < sFormat.size() && sFormat[j] == 's' && iUsed < kArgs) {
      s += sFormat.substr(i, j + 1 - i);
      ++iUsed;
      i = j;
    } else {
      s += "%%";
    }
  }
  return s;
}

bool bStamped(const std::string &sLine) {
  static const char kShape[] = "dddd-dd-dd dd:dd:dd ";
  if (sLine.size() < sizeof kShape - 1) return false;
  for (size_t i = 0; i < sizeof kShape - 1; ++i) {
    if (kShape[i] == 'd' ? !isdigit(static_cast<unsigned char>(sLine[i])) : sLine[i] != kShape[i])
      return false;
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzfiles::vSilenceStdout();
  setenv("VD_REGISTRY", fuzzfiles::sTempFile("registry.db").c_str(), 1);
  char szValue[VD_GLBV_VALUE_SIZE];
  snprintf(szValue, sizeof szValue, "%s", sLogPath().c_str());
  if (strcmp(glbv('w', "gv_prot", szValue), sLogPath().c_str()) != 0) {
    fprintf(stderr, "cannot set gv_prot\n");
    abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *ucpData, size_t iLen) {
  std::vector<char> store(iLen + 1);
  const char *cpp[kArgs + 1] = {};
  const int n = iSplitInput(ucpData, iLen, '\x01', store.data(), cpp, kArgs + 1);
  for (int i = n; i <= kArgs; ++i) cpp[i] = "";
  const std::string sFormat = sSafeFormat(cpp[0]);

  fuzzfiles::vWriteFile(sLogPath(), "", 0);
  FUZZ_CHECK(PROT(sFormat.c_str(), cpp[1], cpp[2], cpp[3], cpp[4], cpp[5], cpp[6], cpp[7],
                  cpp[8]) == 0);
  const std::string sLog = fuzzfiles::sReadFile(sLogPath());
  FUZZ_CHECK(!sLog.empty() && sLog.back() == '\n');
  size_t i = 0;
  while (i < sLog.size()) {
    const size_t j = sLog.find('\n', i);
    FUZZ_CHECK(bStamped(sLog.substr(i, j - i)));
    i = j + 1;
  }
  return 0;
}
