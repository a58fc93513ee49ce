// The exported string and search utilities against straightforward
// references. The input is four parameter bytes (a buffer size, a
// character, an index, a length), then "<a>\x01<b>\x01<c>\x01<d>\x01<file>".
// Bounded copies return what they document and write nothing past their
// size; squeeze, case changes, number texts, pieces and token lists give
// what a plain model gives; the line search finds the line a model of its
// 511-character pieces finds in a file made of the input.
#include "fuzz_check.h"
#include "fuzz_files.h"
#include "vd_ini.h"
#include "vd_prot.h"
#include "vd_string.h"

#include <cctype>
#include <climits>
#include <string>
#include <vector>

namespace {

// Every size taken from the input is one byte, at most 255, so each buffer keeps bytes past the
// size that a bounded copy must leave as they were.
constexpr size_t kBufMax = 300;

// Reads no further than iSize bytes, so a buffer left without a terminator inside its size still
// gives a finite text.
std::string sText(const char *cp, size_t iSize) {
  return std::string(cp, strnlen(cp, iSize));
}

// The return is always the source length; the copy keeps iSize - 1 characters and its terminator.
// For example "hello" with size 3 gives "he" and returns 5. Size 0 writes nothing at all.
void vCheckStrlcpy(const std::string &sSrc, size_t iSize) {
  CanaryBuf<kBufMax> dst;
  memset(dst.sz, 'Z', kBufMax);
  const size_t iRc = strlcpy(dst.get(), sSrc.c_str(), iSize);
  FUZZ_CHECK(dst.bIntact());
  FUZZ_CHECK(iRc == sSrc.size());
  for (size_t i = iSize; i < kBufMax; ++i) FUZZ_CHECK(dst.sz[i] == 'Z');
  if (iSize == 0) {
    FUZZ_CHECK(dst.sz[0] == 'Z');
    return;
  }
  FUZZ_CHECK(sText(dst.get(), iSize) == sSrc.substr(0, iSize - 1));
  FUZZ_CHECK(strnlen(dst.get(), iSize) < iSize);
}

// cpDst starts as sDst, terminated or, when bOpen, not (filled to the size).
void vCheckStrlcat(const std::string &sDst, const std::string &sSrc, size_t iSize, bool bOpen) {
  CanaryBuf<kBufMax> dst;
  memset(dst.sz, 'Z', kBufMax);
  // Capped one short of the buffer so that the terminator written below still fits.
  const size_t iStart = std::min(sDst.size(), kBufMax - 1);
  memcpy(dst.sz, sDst.data(), iStart);
  if (!bOpen) dst.sz[iStart] = '\0';
  char szBefore[kBufMax];
  memcpy(szBefore, dst.sz, kBufMax);
  // The length strlcat meets, no more than iSize; with bOpen the 'Z' fill usually leaves no
  // terminator within the size.
  const size_t iUsed = strnlen(dst.sz, iSize);
  const size_t iRc = strlcat(dst.get(), sSrc.c_str(), iSize);
  FUZZ_CHECK(dst.bIntact());
  // iUsed is already at most iSize, so this is iUsed plus the source length. For example "ab" with
  // "cde" at size 4 gives "abc" and returns 5.
  FUZZ_CHECK(iRc == std::min(iUsed, iSize) + sSrc.size());
  // No terminator within the size: the buffer must come back unchanged, byte for byte.
  if (iUsed == iSize) {
    FUZZ_CHECK(memcmp(szBefore, dst.sz, kBufMax) == 0);
    return;
  }
  for (size_t i = iSize; i < kBufMax; ++i) FUZZ_CHECK(dst.sz[i] == szBefore[i]);
  const std::string sExpected = (std::string(szBefore, iUsed) + sSrc).substr(0, iSize - 1);
  FUZZ_CHECK(sText(dst.get(), iSize) == sExpected);
  FUZZ_CHECK(strnlen(dst.get(), iSize) < iSize);
}

void vCheckWcslcpy(const std::string &sSrc, size_t iSize) {
  std::wstring ws;
  // Each wide character gets high bits from its byte, so a copy that narrowed or widened it would
  // not compare equal.
  for (unsigned char c : sSrc) ws.push_back(static_cast<wchar_t>(c | (c << 9)));
  std::vector<wchar_t> dst(kBufMax + 8, L'Z');
  const size_t iRc = wcslcpy(dst.data(), ws.c_str(), iSize);
  // Unlike strlcpy, the return checked here is the count copied, not the source length. For
  // example, size 0 gives 0 and touches nothing.
  const size_t n = iSize == 0 ? 0 : std::min(ws.size(), iSize - 1);
  FUZZ_CHECK(iRc == n);
  for (size_t i = 0; i < dst.size(); ++i) {
    if (i < n) FUZZ_CHECK(dst[i] == ws[i]);
    else if (i == n && iSize > 0) FUZZ_CHECK(dst[i] == L'\0');
    else FUZZ_CHECK(dst[i] == L'Z');
  }
}

void vCheckConversions(const std::string &s, char c, long lValue) {
  std::string sRef;
  // Runs of c shrink to one, so "a...b" with '.' gives "a.b"; a NUL c leaves the text as it was.
  for (char x : s)
    if (!(x == c && c != '\0' && !sRef.empty() && sRef.back() == c)) sRef.push_back(x);
  std::string sWork = s;
  FUZZ_CHECK(squeeze(sWork.data(), c) == sWork.data());
  FUZZ_CHECK(sRef == sWork.c_str());

  std::string sLow = s, sUp = s, sLowRef = s, sUpRef = s;
  for (char &x : sLowRef) x = static_cast<char>(tolower(static_cast<unsigned char>(x)));
  for (char &x : sUpRef) x = static_cast<char>(toupper(static_cast<unsigned char>(x)));
  FUZZ_CHECK(sLowRef == lowercase(sLow.data()));
  FUZZ_CHECK(sUpRef == uppercase(sUp.data()));

  char sz[32];
  snprintf(sz, sizeof sz, "%ld", lValue);
  FUZZ_CHECK(strcmp(longtoasc(lValue), sz) == 0);
  // Only the low bits of the input's long, so int conversion is covered with its own sign.
  const int iValue = static_cast<int>(lValue);
  snprintf(sz, sizeof sz, "%d", iValue);
  const char *cpInt = intoas(iValue);
  FUZZ_CHECK(strcmp(cpInt, sz) == 0);
  // The most negative long, whose negation does not fit, must still come out with all its digits.
  FUZZ_CHECK(strcmp(longtoasc(LONG_MIN), "-9223372036854775808") == 0);
  FUZZ_CHECK(strcmp(cpInt, sz) == 0);  // longtoasc has its own buffer
}

// Element n of the text split at cSep, empty ones counted, one leading
// separator dropped, the text read up to 767 characters.
void vCheckStrElem(int n, char cSep, const std::string &s) {
  CanaryBuf<768> out;
  const int iRc = str_elem(n, cSep, s.c_str(), out.get());
  FUZZ_CHECK(out.bIntact());
  std::string t = s;
  if (!t.empty() && cSep != '\0' && t[0] == cSep) t.erase(0, 1);
  t = t.substr(0, 767);
  std::vector<std::string> vec;
  // The elements exist only when text remains after the leading separator, so "," alone yields
  // none. ",a,,b" with ',' gives "a", "", "b", and element 1 is empty. A NUL separator makes the
  // whole text one element.
  if (!s.empty() && !t.empty()) {
    size_t i = 0;
    for (;;) {
      size_t j = cSep == '\0' ? std::string::npos : t.find(cSep, i);
      vec.push_back(t.substr(i, j == std::string::npos ? std::string::npos : j - i));
      if (j == std::string::npos) break;
      i = j + 1;
    }
  }
  if (n >= 0 && static_cast<size_t>(n) < vec.size()) {
    FUZZ_CHECK(iRc == 1);
    FUZZ_CHECK(vec[n] == out.get());
  } else {
    FUZZ_CHECK(iRc == 0);
    FUZZ_CHECK(out.get()[0] == '\0');
  }
}

void vCheckStrExt(int iStart, int iLength, const std::string &s) {
  // The empty result from this call shows that no earlier result survives in str_ext's output.
  const std::string sBefore = str_ext(0, 0, "x");  // a known state: empty
  FUZZ_CHECK(sBefore.empty());
  const char *cp = str_ext(iStart, iLength, s.c_str());
  FUZZ_CHECK(strnlen(cp, 512) < 512);
  // A length that overruns the text is cut at its end: "abcdef" from 2 for 9 gives "cdef".
  if (iStart < 0 || iLength < 0 || iLength > 511 || static_cast<size_t>(iStart) >= s.size())
    FUZZ_CHECK(cp[0] == '\0');
  else
    FUZZ_CHECK(s.substr(iStart, iLength) == cp);
}

void vCheckStrtok(const std::string &s, char cSep) {
  // The tokenizer reads up to the first NUL and at most VD_STRTOK_SIZE - 1 characters.
  const std::string t = s.substr(0, std::min(s.find('\0'), size_t{VD_STRTOK_SIZE - 1}));
  std::vector<std::string> vec;
  size_t i = 0;
  for (;;) {
    size_t j = t.find(cSep, i);
    vec.push_back(t.substr(i, j == std::string::npos ? std::string::npos : j - i));
    // Empty tokens count, so "a,,b" gives "a", "", "b". A NUL separator ends at the first token.
    if (j == std::string::npos || cSep == '\0') break;
    i = j + 1;
  }
  const char *cp = cm_strtok(s.c_str(), cSep);
  for (size_t k = 0; k < vec.size(); ++k) {
    FUZZ_CHECK(cp != nullptr && vec[k] == cp);
    cp = cm_strtok(nullptr, cSep);
  }
  // After the last token it returns null, and null again on the next call.
  FUZZ_CHECK(cp == nullptr);
  FUZZ_CHECK(cm_strtok(nullptr, cSep) == nullptr);
}

void vCheckCallParam(const std::vector<std::string> &vecArgs) {
  std::vector<char *> vecArgv;
  for (const std::string &s : vecArgs) vecArgv.push_back(const_cast<char *>(s.c_str()));
  const char *cp = GET_CALL_PARAM(static_cast<int>(vecArgv.size()), vecArgv.data());
  const std::string sGot = cp;
  FUZZ_CHECK(sGot.size() < VD_CALL_PARAM_SIZE);
  std::string sRef;
  bool bLeftOut = false;
  for (const std::string &s : vecArgs) {
    // Each argument takes its two quotes and a space. One that would leave no room for the
    // terminator is left out, and the result must then end in "... truncated".
    if (sRef.size() + s.size() + 3 >= VD_CALL_PARAM_SIZE) bLeftOut = true;
    else sRef += "\"" + s + "\" ";
  }
  if (!bLeftOut) {
    FUZZ_CHECK(sGot == sRef);
  } else {
    FUZZ_CHECK(sGot.size() >= 13 && sGot.compare(sGot.size() - 13, 13, "... truncated") == 0);
  }
}

void vCheckList(const std::vector<std::string> &v) {
  LL_NODE *spList = ConsLL();
  FUZZ_CHECK(spList != nullptr);
  // The list of arguments ends at the null pointer; each element holds its string with the
  // terminator, in the order given.
  InsArgvLL(spList, v[0].c_str(), v[1].c_str(), v[2].c_str(), v[3].c_str(),
            static_cast<const char *>(nullptr));
  FUZZ_CHECK(SizeLL(spList) == 4);
  void *vp = FirstElmLL(spList);
  for (const std::string &s : v) {
    // IsElmLL must give the element's stored size, which is the text plus its terminator.
    FUZZ_CHECK(vp != nullptr && IsElmLL(vp) == s.size() + 1);
    FUZZ_CHECK(memcmp(vp, s.c_str(), s.size() + 1) == 0);
    vp = NextElmLL(vp);
  }
  DestLL(spList);
}

// The 511-character pieces fgets reads, each as a C string.
std::vector<std::string> vecPieces(const std::string &sFile) {
  std::vector<std::string> vec;
  size_t i = 0;
  while (i < sFile.size()) {
    size_t j = i;
    while (j < sFile.size() && j - i < 511 && sFile[j] != '\n') ++j;
    // A line end after exactly 511 characters is not part of that piece. For example 511 'x' then
    // '\n' gives one piece of 511 'x' and then "\n".
    if (j < sFile.size() && j - i < 511 && sFile[j] == '\n') ++j;
    const std::string s = sFile.substr(i, j - i);
    // A NUL inside a piece ends it as fgets's caller sees it.
    vec.push_back(s.substr(0, s.find('\0')));
    i = j;
  }
  return vec;
}

void vCheckSearch(const std::string &sPattern, const std::string &sFile, bool bLast) {
  static const std::string sPath = fuzzfiles::sTempFile("search.txt");
  fuzzfiles::vWriteFile(sPath, sFile.data(), sFile.size());
  std::string t = sPattern.substr(0, 511);
  // A trailing '^' asks for the found line back in the pattern buffer, checked below without its
  // line end.
  const bool bLine = !t.empty() && t.back() == '^';
  if (bLine) t.pop_back();
  std::string sFirst = t, sSecond;
  char cMode = 'P';
  size_t iAt;
  if ((iAt = t.find("|AND|")) != std::string::npos)
    sFirst = t.substr(0, iAt), sSecond = t.substr(iAt + 5), cMode = 'A';
  else if ((iAt = t.find("|OR|")) != std::string::npos)
    sFirst = t.substr(0, iAt), sSecond = t.substr(iAt + 4), cMode = 'O';
  int iRef = 0;
  std::string sFound;
  for (const std::string &p : vecPieces(sFile)) {
    const bool b1 = p.find(sFirst) != std::string::npos;
    const bool b2 = p.find(sSecond) != std::string::npos;
    // "|AND|" needs both parts in the piece and "|OR|" either; an empty part is found everywhere.
    const bool b = cMode == 'A' ? b1 && b2 : cMode == 'O' ? b1 || b2 : b1;
    if (!b) continue;
    iRef = 1;
    sFound = p;
    // The reverse search wants the last matching piece, so the loop runs on to the end.
    if (!bLast) break;
  }
  CanaryBuf<512> pattern;
  // At most 511 characters and a terminator, the 512 bytes the search may write into.
  memcpy(pattern.get(), sPattern.c_str(), std::min<size_t>(sPattern.size(), 511) + 1);
  pattern.sz[511] = '\0';
  const int iRc = bLast ? file_rev_search(sPath.c_str(), pattern.get())
                        : file_search(sPath.c_str(), pattern.get());
  FUZZ_CHECK(pattern.bIntact());
  FUZZ_CHECK(iRc == iRef);
  if (iRc == 1 && bLine) {
    if (!sFound.empty() && sFound.back() == '\n') sFound.pop_back();
    FUZZ_CHECK(sFound == pattern.get());
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzfiles::vSilenceStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *ucpData, size_t iLen) {
  if (iLen < 4) return 0;
  const size_t iSize = ucpData[0];
  const char c = static_cast<char>(ucpData[1]);
  const int iIndex = static_cast<signed char>(ucpData[2]);
  // Bytes below 0xf0 give lengths 0 to 717 in steps of 3, for example 100 gives 300; 0xf0 to 0xff
  // give 0 to -15.
  const int iLength = ucpData[3] < 0xf0 ? ucpData[3] * 3 : 0xf0 - ucpData[3];
  std::string asPiece[4], sFile;
  if (!fuzzfiles::bSplitHead(ucpData + 4, iLen - 4, '\x01', 4, asPiece, sFile)) return 0;
  const std::string &a = asPiece[0], &b = asPiece[1];

  vCheckStrlcpy(a, iSize);
  vCheckStrlcat(a, b, iSize, false);
  vCheckStrlcat(a, b, iSize, true);
  vCheckWcslcpy(a, iSize);
  long lValue = 0;
  // The long takes the first bytes of the input, so the parameter bytes become part of the number.
  memcpy(&lValue, ucpData, std::min(iLen, sizeof lValue));
  vCheckConversions(a, c, lValue);
  vCheckStrElem(iIndex, c, a);
  vCheckStrExt(iIndex, iLength, a);
  vCheckStrtok(sFile, c);
  vCheckCallParam({asPiece[0], asPiece[1], asPiece[2], asPiece[3], sFile.c_str()});
  vCheckList({asPiece[0], asPiece[1], asPiece[2], asPiece[3]});
  // The index byte's low bit chooses the reverse search.
  vCheckSearch(asPiece[2], sFile, (ucpData[2] & 1) != 0);
  return 0;
}
