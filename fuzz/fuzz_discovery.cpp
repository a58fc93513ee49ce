// Process discovery on listings no tool printed: the input is
//   <format byte> <buffer byte> <pattern> NUL <listing>
// where "$$" in the listing stands for this process's own id. Every id the
// lookup reports must be the leading digits of the id field of a listing
// line (first field; second for the ps format), in listing order, never 0,
// 1 or our own; the caller's buffer holds whole ids only and nothing past
// its size, and is left alone when nothing is reported.
#include "fuzz_check.h"

#include "daemon/supervision/discovery.h"
#include "daemon/supervision/discovery_listing.h"
#include "vd_trace.h"

#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Listing commands the lookup tells its formats by.
const char *const kCommands[] = {"\"/opt/varda/bin/varda/vd_kill\" list", "vd_kill list",
                                 "tlist", "tlist -c", "dummy", "ps -ef --cols 256"};
constexpr size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

// The listing as a line source with iPIPE_READ's rules.
struct Source {
  const std::string *spText;
  size_t iPos;
};

int iReadLine(void *pv, char *cpLine, int iLength) {
  Source *sp = static_cast<Source *>(pv);
  const std::string &s = *sp->spText;
  int i = 0;
  while (i < iLength) {
    if (sp->iPos == s.size()) {
      cpLine[i] = '\0';
      return i > 0 ? 1 : 0;
    }
    const char c = s[sp->iPos++];
    if (c == '\n') {
      cpLine[i] = '\0';
      return 1;
    }
    cpLine[i++] = c == '\r' ? '\0' : c;
  }
  cpLine[iLength] = '\0';
  return 1;
}

// The blank-separated field iIndex of the visible text of one listing line
// (cut where the lookup cuts a line), or "".
std::string sField(const std::string &sLine, int iIndex) {
  std::string sVisible = sLine.substr(0, 2047);
  sVisible = sVisible.substr(0, sVisible.find_first_of(std::string("\r\0", 2)));
  size_t i = 0;
  for (int n = 0;; ++n) {
    i = sVisible.find_first_not_of(' ', i);
    if (i == std::string::npos) return "";
    size_t j = sVisible.find(' ', i);
    if (j == std::string::npos) j = sVisible.size();
    if (n == iIndex) return sVisible.substr(i, j - i);
    i = j;
  }
}

std::string sLeadingDigits(const std::string &s) {
  size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  return s.substr(0, n);
}

std::vector<std::string> vecSplit(const std::string &s, char c) {
  std::vector<std::string> vec;
  size_t i = 0;
  for (;;) {
    size_t j = s.find(c, i);
    vec.push_back(s.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) return vec;
    i = j + 1;
  }
}

// Blank-separated fields from iFrom on, joined by one blank.
std::string sRestFrom(const std::string &sLine, int iFrom) {
  std::string sRest;
  for (int i = iFrom;; ++i) {
    const std::string sPart = sField(sLine, i);
    if (sPart.empty()) return sRest;
    sRest += (sRest.empty() ? "" : " ") + sPart;
  }
}

bool bHas(const std::string &sIn, const std::string &sWhat) {
  return sIn.find(sWhat) != std::string::npos;
}

// The lookup written out from its rules, where they are plain: a wildcard
// in the name (kill tool format) or a name too long for the lookup's
// "*name*" is left to the checks of where ids come from. The whole list as
// the lookup gathers it into *spList; false when the rules are not plain.
bool bReferenceList(const std::string &sPattern, const std::string &sListing,
                    const char *cpCommand, std::string *spList) {
  spList->clear();
  if (sPattern.size() > 200) return false;
  // "name:further text": the parts between colons, runs of colons as one.
  std::vector<std::string> vecParts;
  for (const std::string &sPart : vecSplit(sPattern, ':'))
    if (!sPart.empty()) vecParts.push_back(sPart);
  const std::string sGrep1 = vecParts.size() >= 2 ? vecParts[0] : sPattern;
  const std::string sGrep2 = vecParts.size() >= 2 ? vecParts[1] : "";
  const bool bTlist = strncmp(cpCommand, "tlist", 5) == 0;
  const bool bPs = strcmp(cpCommand, "dummy") == 0 || strcmp(cpCommand, "ps -ef --cols 256") == 0;
  const bool bVdKill = strstr(cpCommand, "vd_kill") != nullptr;
  if (bVdKill && (sGrep1.size() > 63 || sGrep1.find_first_of("*?[\\") != std::string::npos))
    return false;
  if (sGrep1.empty()) return true;

  bool bFull = false;
  auto vAccept = [&](const std::string &sPidField) {
    const std::string sDigits = sLeadingDigits(sPidField);
    if (sDigits.empty() || sDigits.size() > 10 || std::stoll(sDigits) > INT_MAX) return;
    const long long ll = std::stoll(sDigits);
    if (ll <= 1 || ll == getpid() || bFull) return;
    const size_t iNeed = spList->size() + (spList->empty() ? 0 : 1) + sDigits.size();
    if (iNeed >= kPidListWidth) {
      bFull = true;
      return;
    }
    *spList += (spList->empty() ? "" : ",") + sDigits;
  };
  bool bPending = false;
  std::string sPid, sName;
  for (const std::string &sWhole : vecSplit(sListing, '\n')) {
    std::string sLine = sWhole.substr(0, 2047);
    sLine = sLine.substr(0, sLine.find_first_of(std::string("\r\0", 2)));
    if (!bPending) sPid.clear(), sName.clear();
    if (bTlist) {
      if (bPending && bHas(sLine, "CmdLine:")) {
        if (bHas(sLine, sGrep2) && bHas(sName, sGrep1)) vAccept(sPid);
        bPending = false;
      }
      if (bHas(sLine, sGrep1)) {
        bPending = false;
        sPid = sField(sLine, 0);
        sName = sField(sLine, 1);
        if (bHas(sName, sGrep1)) {
          if (sGrep2.empty())
            vAccept(sPid);
          else
            bPending = true;
        }
      }
    }
    if (bPs && bHas(sLine, sGrep1)) {
      sPid = sField(sLine, 1);
      sName = sRestFrom(sLine, 3);
      if (bHas(sName, sGrep1) && bHas(sName, sGrep2)) vAccept(sPid);
    }
    if (bVdKill && bHas(sLine, sGrep1)) {
      sPid = sField(sLine, 0);
      sName = sRestFrom(sLine, 2);
      if (bHas(sName, sGrep1) && bHas(sLine, sGrep2)) vAccept(sPid);
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *ucpData, size_t iLen) {
  if (iLen < 2) return 0;
  const unsigned char ucFormat = ucpData[0];
  const unsigned char ucBuffer = ucpData[1];
  const std::string sRest(reinterpret_cast<const char *>(ucpData) + 2, iLen - 2);
  const size_t iNul = sRest.find('\0');
  if (iNul == std::string::npos) return 0;
  const std::string sPattern = sRest.substr(0, iNul);
  std::string sListing = sRest.substr(iNul + 1);
  const std::string sOwn = std::to_string(getpid());
  for (size_t i; (i = sListing.find("$$")) != std::string::npos;) sListing.replace(i, 2, sOwn);

  const char *cpCommand = kCommands[(ucFormat & 0x7f) % kCommandCount];
  // The trace lines carry listing text through printf formats: sometimes
  // they are written, to a file that keeps nothing. A trace line costs a
  // file open, so only short listings are traced.
  const bool bTraced = (ucFormat & 0x80) != 0 && sListing.size() <= 512;
  iFileLevel = bTraced ? 3 : 0;
  snprintf(szTraceFile, sizeof szTraceFile, "%s", bTraced ? "/dev/null" : "");

  // 255: no buffer; up to 199 bytes as given; the rest around the width of
  // a whole list.
  const bool bNoBuffer = ucBuffer == 255;
  const size_t iSize = ucBuffer < 200 ? ucBuffer : kPidListWidth - 30 + (ucBuffer - 200);
  static CanaryBuf<kPidListWidth + 64> out;
  out = CanaryBuf<kPidListWidth + 64>();
  static const char kUntouched[] = "UNTOUCHED";
  memcpy(out.get(), kUntouched, sizeof kUntouched);

  Source source{&sListing, 0};
  const int iRc = iGetPidFromListing(cpCommand, sPattern.empty() ? nullptr : sPattern.c_str(),
                                     iReadLine, &source, bNoBuffer ? nullptr : out.get(), iSize);
  iFileLevel = 0;
  szTraceFile[0] = '\0';
  FUZZ_CHECK(iRc == 0 || iRc == 1);
  FUZZ_CHECK(out.bIntact());
  // Nothing of the buffer beyond the given size is touched either.
  for (size_t i = iSize; i < kPidListWidth + 64; ++i)
    FUZZ_CHECK(i < sizeof kUntouched || static_cast<unsigned char>(out.get()[i]) == 0xA5);
  std::string sExpected;
  const bool bPlain = bReferenceList(sPattern, sListing, cpCommand, &sExpected);
  if (bPlain) {
    const size_t iFirst = sExpected.find(',');
    const bool bFits = bNoBuffer || (iFirst == std::string::npos ? sExpected.size() : iFirst) < iSize;
    FUZZ_CHECK(iRc == (!sExpected.empty() && bFits ? 0 : 1));
  }
  if (iRc == 1 || bNoBuffer) {
    FUZZ_CHECK(memcmp(out.get(), kUntouched, sizeof kUntouched) == 0);
    return 0;
  }
  const std::string sList(out.get(), strnlen(out.get(), iSize));
  if (bPlain) {
    // The whole ids at the front of the gathered list that fit the buffer.
    size_t iKeep = sExpected.size();
    while (iKeep >= iSize) iKeep = sExpected.rfind(',', iKeep - 1);
    FUZZ_CHECK(sList == sExpected.substr(0, iKeep));
  }
  FUZZ_CHECK(sList.size() < iSize && sList.size() < kPidListWidth);
  FUZZ_CHECK(!sList.empty());

  const bool bTlist = strncmp(cpCommand, "tlist", 5) == 0;
  const bool bPs = strcmp(cpCommand, "dummy") == 0 || strcmp(cpCommand, "ps -ef --cols 256") == 0;
  const bool bVdKill = strstr(cpCommand, "vd_kill") != nullptr;
  // Lines as the lookup reads them: only the first piece of a long one.
  std::vector<std::string> vecLines = vecSplit(sListing, '\n');

  size_t iLine = 0;
  for (const std::string &sId : vecSplit(sList, ',')) {
    FUZZ_CHECK(!sId.empty() && sId.size() <= 10);
    FUZZ_CHECK(sLeadingDigits(sId) == sId);
    const long long ll = std::stoll(sId);
    FUZZ_CHECK(ll > 1 && ll <= INT_MAX && ll != getpid());
    // The next line, in order, that carries this id where the format puts it.
    bool bFound = false;
    for (; iLine < vecLines.size() && !bFound; ++iLine) {
      const std::string &sLine = vecLines[iLine];
      if ((bTlist || bVdKill) && sLeadingDigits(sField(sLine, 0)) == sId) bFound = true;
      if (bPs && sLeadingDigits(sField(sLine, 1)) == sId) bFound = true;
    }
    FUZZ_CHECK(bFound);
  }
  return 0;
}
