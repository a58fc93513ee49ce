// The exported INI readers on a file made of the input:
// "<value size><error size><flags><section>\x01<key>\x01<file contents>"
// (one byte each before the section). The file is the main INI file of a
// registry of the target's own, so i_READ_INI and resolve_path (flag 1) and
// p_PARSE_INI (flag 2) read it too; they look the file up in the registry
// database every time, which is slow, so not every input takes them.
// Outputs stay within the sizes given, a failed read leaves the value as
// documented, "%(...)" references end (loops and deep chains fail), the
// routines that read the same file agree, and nothing leaks.
#include "fuzz_check.h"
#include "fuzz_files.h"
#include "vd_ini.h"

#include "platform/plat_registry.h"

#include <iniparser.h>

#include <string>

namespace {

constexpr size_t kValueMax = 1100;  // beyond the reader's own line width
constexpr size_t kErrorMax = 600;

const std::string &sIniPath() {
  static const std::string s = fuzzfiles::sTempFile("vd.ini");
  return s;
}

int iQuiet(const char *, ...) { return 0; }

struct Answer {
  int iRc;
  std::string sValue;
};

// One read with the given sizes; checks the bounds and the documented state
// of the buffers.
Answer tRead(const char *cpSection, const char *cpKey, int iValueSize, int iErrorSize) {
  static CanaryBuf<kValueMax> fresh;
  CanaryBuf<kValueMax> value;
  CanaryBuf<kErrorMax> error;
  error.sz[0] = 'x';
  const int iRc = i_GetPrivateProfileString(sIniPath().c_str(), cpSection, cpKey, value.get(),
                                            iValueSize, error.get(), iErrorSize);
  FUZZ_CHECK(value.bIntact());
  FUZZ_CHECK(error.bIntact());
  FUZZ_CHECK(iRc == 0 || iRc == 1);
  // Nothing past the sizes the caller gave.
  for (size_t i = static_cast<size_t>(iValueSize); i < kValueMax; ++i)
    FUZZ_CHECK(value.sz[i] == fresh.sz[i]);
  for (size_t i = static_cast<size_t>(iErrorSize > 0 ? iErrorSize : 1); i < kErrorMax; ++i)
    FUZZ_CHECK(static_cast<unsigned char>(error.sz[i]) == 0xA5);
  if (iErrorSize > 0) {
    const size_t iErrorLen = strnlen(error.get(), static_cast<size_t>(iErrorSize));
    FUZZ_CHECK(iErrorLen < static_cast<size_t>(iErrorSize));
    if (iRc == 1) FUZZ_CHECK(iErrorLen == 0);
    if (iRc == 0 && iErrorSize > 1) FUZZ_CHECK(iErrorLen > 0);
  }
  Answer a{iRc, ""};
  if (iRc == 1) {
    const size_t iLen = strnlen(value.get(), static_cast<size_t>(iValueSize));
    FUZZ_CHECK(iLen < static_cast<size_t>(iValueSize) && iLen < VD_PROFILE_LINE_SIZE);
    a.sValue = value.get();
  } else {
    // Left as it was, or emptied for a key without value.
    FUZZ_CHECK(memcmp(value.sz + 1, fresh.sz + 1, kValueMax - 1) == 0);
  }
  return a;
}

void vCheckMainIni(const char *cpSection, const char *cpKey, const Answer &tFull) {
  char szValue[VD_PROFILE_LINE_SIZE];
  char szError[256];
  const int iRc = i_READ_INI(nullptr, cpSection, cpKey, szValue, sizeof szValue, szError,
                             sizeof szError);
  FUZZ_CHECK(iRc == tFull.iRc);
  if (iRc == 1) FUZZ_CHECK(tFull.sValue == szValue);
  else FUZZ_CHECK(szValue[0] == '\0' && szError[0] != '\0');
}

// "<key>:<rest>" becomes the [Pathes] value of key and the rest, when that
// fits; otherwise the text stays.
void vCheckResolvePath(const char *cpText) {
  CanaryBuf<VD_PROFILE_LINE_SIZE> path;
  const std::string sText(cpText, strnlen(cpText, VD_PROFILE_LINE_SIZE - 1));
  memcpy(path.get(), sText.c_str(), sText.size() + 1);
  FUZZ_CHECK(resolve_path(path.get()) == 1);
  FUZZ_CHECK(path.bIntact());
  const size_t iColon = sText.find(':');
  const std::string sKey = sText.substr(0, iColon);
  const std::string sRest = iColon == std::string::npos ? "" : sText.substr(iColon + 1);
  Answer a = tRead("[Pathes]", sKey.c_str(), VD_PROFILE_LINE_SIZE, 256);
  std::string sExpected = sText;
  if (a.iRc == 1 && a.sValue.size() + sRest.size() < VD_PROFILE_LINE_SIZE)
    sExpected = a.sValue + sRest;
  FUZZ_CHECK(sExpected == path.get());
}

void vCheckParse() {
  char szError[128];
  dictionary *d = p_PARSE_INI(nullptr, szError, sizeof szError);
  if (d == nullptr) {
    FUZZ_CHECK(szError[0] != '\0');
    return;
  }
  FUZZ_CHECK(szError[0] == '\0');
  for (ssize_t i = 0; i < d->size; ++i) {
    if (d->key[i] == nullptr) continue;
    const char *cp = iniparser_getstring(d, d->key[i], nullptr);
    // A section's own entry has no value.
    if (d->val[i] == nullptr) continue;
    FUZZ_CHECK(cp != nullptr && strcmp(cp, d->val[i]) == 0);
  }
  iniparser_freedict(d);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzfiles::vSilenceStdout();
  iniparser_set_error_callback(iQuiet);
  setenv("VD_REGISTRY", fuzzfiles::sTempFile("registry.db").c_str(), 1);
  unsetenv("VARDA_INI");
  if (iPlatRegSetString("Software\\Orvane Systems\\varda", "VD_INI", sIniPath().c_str()) !=
      VD_REG_OK) {
    fprintf(stderr, "cannot register the INI file\n");
    abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *ucpData, size_t iLen) {
  if (iLen < 3) return 0;
  // Sizes from 0 up, small ones likelier: they are where cuts happen.
  const int iValueSize = ucpData[0] < 200 ? ucpData[0] : 200 + (ucpData[0] - 200) * 16;
  const int iErrorSize = ucpData[1] < 200 ? ucpData[1] : 200 + (ucpData[1] - 200) * 7;
  std::string asPiece[2], sFile;
  const unsigned char ucFlags = ucpData[2];
  if (!fuzzfiles::bSplitHead(ucpData + 3, iLen - 3, '\x01', 2, asPiece, sFile)) return 0;
  const char *cpSection = asPiece[0].c_str();
  const char *cpKey = asPiece[1].c_str();
  fuzzfiles::vWriteFile(sIniPath(), sFile.data(), sFile.size());

  tRead(cpSection, cpKey, iValueSize, iErrorSize);
  const Answer tFull = tRead(cpSection, cpKey, VD_PROFILE_LINE_SIZE, 256);
  // A value cut to the caller's size is the full value's beginning.
  Answer tCut = tRead(cpSection, cpKey, iValueSize > 0 ? iValueSize : 1, 256);
  FUZZ_CHECK(tCut.iRc == tFull.iRc);
  if (tCut.iRc == 1) FUZZ_CHECK(tFull.sValue.compare(0, tCut.sValue.size(), tCut.sValue) == 0);

  if (ucFlags & 1) {
    vCheckMainIni(cpSection, cpKey, tFull);
    vCheckResolvePath(cpKey);
  }
  if (ucFlags & 2) vCheckParse();
  return 0;
}
