// The daemon's INI key reading and changing on a file made of the input:
// "<section>\x01<key>\x01<mode>\x01<text>\x01<file contents>".
// A read never writes past its value buffer and leaves it alone when it
// fails; a refused change leaves the file byte for byte; an accepted change
// replaces whole lines by the new one only, exactly the addressed line in
// the line modes; and in a file of plain headers and key lines the changed
// key reads back as its new value while other keys read as before.
#include "fuzz_check.h"
#include "fuzz_files.h"
#include "vd_inifile.h"

#include <cctype>
#include <string>
#include <vector>

namespace {

const std::string &sIniPath() {
  static const std::string s = fuzzfiles::sTempFile("t.ini");
  return s;
}

// Lines with their line ends; a last line without one is a line too.
std::vector<std::string> vecLines(const std::string &s) {
  std::vector<std::string> vec;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find('\n', i);
    j = j == std::string::npos ? s.size() : j + 1;
    vec.push_back(s.substr(i, j - i));
    i = j;
  }
  return vec;
}

bool bNameChars(const std::string &s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!isalnum(c) && c != '_') return false;
  return true;
}

bool bPlainValue(const std::string &s) {
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7e || c == '[' || c == ']' || c == '#') return false;
  return true;
}

bool bPlainHeader(const std::string &s) {
  return s.size() >= 3 && s.front() == '[' && s.back() == ']' &&
         bNameChars(s.substr(1, s.size() - 2));
}

// "key=value" with a plain key and value; the key into sKey.
bool bPlainKeyLine(const std::string &s, std::string &sKey) {
  size_t iEq = s.find('=');
  if (iEq == std::string::npos) return false;
  sKey = s.substr(0, iEq);
  return bNameChars(sKey) && bPlainValue(s.substr(iEq + 1));
}

std::string sLower(std::string s) {
  for (char &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// A file the two routines read alike: headers, key lines and empty lines,
// each ended by a line feed. Its keys go to vecKeys.
bool bPlainFile(const std::vector<std::string> &vecFile, std::vector<std::string> &vecKeys) {
  for (const std::string &sLine : vecFile) {
    if (sLine.back() != '\n') return false;
    const std::string s = sLine.substr(0, sLine.size() - 1);
    std::string sKey;
    if (s.empty() || bPlainHeader(s)) continue;
    if (!bPlainKeyLine(s, sKey)) return false;
    vecKeys.push_back(sKey);
  }
  return true;
}

struct Read {
  int iRc;
  std::string sValue;
  bool operator==(const Read &o) const { return iRc == o.iRc && sValue == o.sValue; }
};

Read tReadKey(const char *cpSection, const char *cpKey) {
  static CanaryBuf<VD_INI_VALUE_MAX> fresh;
  CanaryBuf<VD_INI_VALUE_MAX> value;
  Read t{iReadIniKey(sIniPath().c_str(), cpSection, cpKey, value.get()), ""};
  FUZZ_CHECK(value.bIntact());
  FUZZ_CHECK(t.iRc == 0 || t.iRc == -1);
  if (t.iRc == 0) {
    FUZZ_CHECK(strnlen(value.get(), VD_INI_VALUE_MAX) < VD_INI_VALUE_MAX);
    t.sValue = value.get();
  } else {
    FUZZ_CHECK(memcmp(value.sz, fresh.sz, sizeof value.sz) == 0);
  }
  return t;
}

bool bAllDigits(const char *cp) {
  if (*cp == '\0' || strlen(cp) > 9) return false;
  for (; *cp; ++cp)
    if (*cp < '0' || *cp > '9') return false;
  return true;
}

// The file a line mode must give: the addressed line replaced, nothing else.
void vCheckLineMode(const std::vector<std::string> &vecBefore, const std::string &sAfter,
                    int iLine, const std::string &sNew) {
  std::string sExpected;
  for (size_t i = 0; i < vecBefore.size(); ++i)
    sExpected += static_cast<int>(i) == iLine ? sNew : vecBefore[i];
  FUZZ_CHECK(sAfter == sExpected);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  unsetenv("VD_SETUP_DEBUG");
  fuzzfiles::vSilenceStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *ucpData, size_t iLen) {
  std::string asPiece[4], sFile;
  if (!fuzzfiles::bSplitHead(ucpData, iLen, '\x01', 4, asPiece, sFile)) return 0;
  const std::string &sSection = asPiece[0], &sKey = asPiece[1], &sMode = asPiece[2],
                    &sText = asPiece[3];
  const char *cpSection = sSection.empty() ? nullptr : sSection.c_str();
  fuzzfiles::vWriteFile(sIniPath(), sFile.data(), sFile.size());

  tReadKey(cpSection, sKey.c_str());

  const std::vector<std::string> vecBefore = vecLines(sFile);
  std::vector<std::string> vecKeys;
  const bool bPlain = bPlainFile(vecBefore, vecKeys);
  if (vecKeys.size() > 8) vecKeys.resize(8);

  // In a plain file the change is judged against the reads around it.
  std::string sNewKey;
  const bool bSectionMode = bPlainHeader(sMode);
  const bool bAllMode = sLower(sMode) == "null";
  const bool bRoundTrip = bPlain && (bSectionMode || bAllMode) && bPlainKeyLine(sText, sNewKey);
  const char *cpReadSection = bAllMode ? nullptr : sMode.c_str();
  std::vector<Read> vecOther;
  if (bRoundTrip)
    for (const std::string &k : vecKeys) vecOther.push_back(tReadKey(cpReadSection, k.c_str()));

  const int iRc = iChangeIniKey(sIniPath().c_str(), sMode.c_str(), sText.c_str());
  FUZZ_CHECK(iRc == 0 || iRc == -1);
  FUZZ_CHECK(fuzzfiles::iCountTempFiles() == 1);
  const std::string sAfter = fuzzfiles::sReadFile(sIniPath());
  if (iRc == -1) {
    FUZZ_CHECK(sAfter == sFile);
    return 0;
  }

  // Accepted: the lines stay where they were; a changed line is the new one.
  const bool bFirstLine = sMode == "CHANGE_FIRST_LINE";
  const bool bLineNr = sMode.compare(0, 15, "CHANGE_LINE_NR:") == 0;
  const size_t iEq = sText.find('=');
  const std::string sValue = iEq == std::string::npos ? sText : sText.substr(iEq + 1);
  const std::string sNew = bLineNr && sValue.empty() ? "\n" : sText + "\n";
  const std::vector<std::string> vecAfter = vecLines(sAfter);
  FUZZ_CHECK(vecAfter.size() == vecBefore.size());
  for (size_t i = 0; i < vecAfter.size(); ++i)
    FUZZ_CHECK(vecAfter[i] == vecBefore[i] || vecAfter[i] == sNew);

  if (bFirstLine) vCheckLineMode(vecBefore, sAfter, 0, sNew);
  if (bLineNr && bAllDigits(sMode.c_str() + 15))
    vCheckLineMode(vecBefore, sAfter, atoi(sMode.c_str() + 15), sNew);

  if (bRoundTrip) {
    if (sAfter != sFile) {
      Read t = tReadKey(cpReadSection, sNewKey.c_str());
      FUZZ_CHECK(t.iRc == 0);
      FUZZ_CHECK(t.sValue == sText.substr(iEq + 1));
    }
    const std::string sLowNew = sLower(sNewKey);
    for (size_t i = 0; i < vecKeys.size(); ++i) {
      // Lines that begin with the changed key may have been the changed one.
      if (sLower(vecKeys[i]).compare(0, sLowNew.size(), sLowNew) == 0) continue;
      FUZZ_CHECK(tReadKey(cpReadSection, vecKeys[i].c_str()) == vecOther[i]);
    }
  }
  return 0;
}
