// The time texts: cm_strftime, cm_strptime, cm_convert_time and its two
// rewrites, time_get and iSetTime, on fields, formats and texts drawn from
// the input. Outputs stay within their sizes (canary), cm_strftime's result
// fits the size it was given and is what it returns, and is the text of the C
// library's strftime in the C locale, a parse never ends outside its text,
// and a time formatted and parsed with the same format gives back the fields
// the format holds.
#include "fuzz_check.h"
#include "fuzz_files.h"
#include "vd_prot.h"
#include "vd_string.h"
#include "vd_time.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <ctime>
#include <string>

namespace {

constexpr size_t kOutMax = 300;

tm tRandomTime(FuzzedDataProvider &fdp) {
  tm t{};
  t.tm_sec = fdp.ConsumeIntegral<int>();
  t.tm_min = fdp.ConsumeIntegral<int>();
  t.tm_hour = fdp.ConsumeIntegral<int>();
  t.tm_mday = fdp.ConsumeIntegral<int>();
  t.tm_mon = fdp.ConsumeIntegral<int>();
  t.tm_year = fdp.ConsumeIntegral<int>();
  t.tm_wday = fdp.ConsumeIntegral<int>();
  t.tm_yday = fdp.ConsumeIntegral<int>();
  t.tm_isdst = fdp.ConsumeIntegralInRange<int>(-1, 1);
  t.tm_gmtoff = fdp.ConsumeIntegralInRange<long>(-86400, 86400);
  t.tm_zone = "UTC";  // a pointer: never taken from the input
  return t;
}

// A time every field of which lies in its range, with a four-digit year.
tm tValidTime(FuzzedDataProvider &fdp) {
  tm t{};
  t.tm_sec = fdp.ConsumeIntegralInRange(0, 60);
  t.tm_min = fdp.ConsumeIntegralInRange(0, 59);
  t.tm_hour = fdp.ConsumeIntegralInRange(0, 23);
  t.tm_mday = fdp.ConsumeIntegralInRange(1, 31);
  t.tm_mon = fdp.ConsumeIntegralInRange(0, 11);
  t.tm_year = fdp.ConsumeIntegralInRange(1000, 9999) - 1900;
  t.tm_wday = fdp.ConsumeIntegralInRange(0, 6);
  t.tm_yday = fdp.ConsumeIntegralInRange(0, 365);
  t.tm_zone = "UTC";
  return t;
}

// cm_strftime into a buffer of iSize: within it, terminated, as long as it
// says; 0 leaves an empty text.
size_t iFormat(const char *cpFormat, const tm &t, size_t iSize, std::string &sOut) {
  CanaryBuf<kOutMax> out;
  memset(out.sz, 'Z', kOutMax);
  const size_t iRc = cm_strftime(out.get(), iSize, cpFormat, &t);
  FUZZ_CHECK(out.bIntact());
  for (size_t i = iSize; i < kOutMax; ++i) FUZZ_CHECK(out.sz[i] == 'Z');
  if (iSize == 0) {
    FUZZ_CHECK(iRc == 0 && out.sz[0] == 'Z');
    return 0;
  }
  FUZZ_CHECK(iRc < iSize);
  FUZZ_CHECK(strnlen(out.get(), iSize) == iRc);
  sOut.assign(out.get(), iRc);
  return iRc;
}

// cm_strftime writes what the C library's strftime writes, for fields in
// ranges where the C library's own arithmetic does not overflow (beyond them
// it computes in int without care). Formats with an 's' are left out: %s of
// an hour that daylight saving time skips or repeats depends, in the C
// library, on the conversion before.
void vAgainstCLibrary(FuzzedDataProvider &fdp) {
  tm t{};
  t.tm_sec = fdp.ConsumeIntegralInRange(-400, 400);
  t.tm_min = fdp.ConsumeIntegralInRange(-400, 400);
  t.tm_hour = fdp.ConsumeIntegralInRange(-400, 400);
  t.tm_mday = fdp.ConsumeIntegralInRange(-400, 400);
  t.tm_mon = fdp.ConsumeIntegralInRange(-400, 400);
  t.tm_year = fdp.ConsumeIntegralInRange(-14000, 14000) - 1900;
  t.tm_wday = fdp.ConsumeIntegralInRange(-400, 400);
  t.tm_yday = fdp.ConsumeIntegralInRange(-400, 400);
  t.tm_isdst = fdp.ConsumeIntegralInRange(-1, 2);
  t.tm_gmtoff = fdp.ConsumeIntegralInRange<long>(-90000, 90000);
  static const char *const kZones[] = {"UTC", "CEST", "", nullptr};
  t.tm_zone = kZones[fdp.ConsumeIntegralInRange<size_t>(0, 3)];
  const size_t iSize = fdp.ConsumeIntegralInRange<size_t>(0, kOutMax);
  const std::string sFormat = fdp.ConsumeRemainingBytesAsString();
  std::string sOut;
  const size_t iRc = iFormat(sFormat.c_str(), t, iSize, sOut);
  if (strchr(sFormat.c_str(), 's') != nullptr) return;
  char szTheirs[kOutMax];
  const size_t iTheirs = iSize == 0 ? 0 : strftime(szTheirs, iSize, sFormat.c_str(), &t);
  FUZZ_CHECK(iRc == iTheirs);
  FUZZ_CHECK(iRc == 0 || sOut == szTheirs);
}

// A parse on a cleared time (fields left over from an earlier use overflow
// in the parser: a known fault, being mended in the parser itself).
const char *cpParse(const std::string &sText, const char *cpFormat, tm &t) {
  t = tm{};
  const char *cp = cm_strptime(sText.c_str(), cpFormat, &t);
  if (cp != nullptr) FUZZ_CHECK(cp >= sText.c_str() && cp <= sText.c_str() + sText.size());
  return cp;
}

// Conversions whose field the parser gives back, and the field they hold.
struct Conv {
  const char *cp;
  char cField;  // Y year, y year % 100, m month, d day, H hour, I hour (12), p,
                // M minute, S second, j day of year, w day of week
};
const Conv kConvs[] = {
    {"%Y", 'Y'}, {"%y", 'y'}, {"%m", 'm'}, {"%b", 'm'}, {"%B", 'm'}, {"%h", 'm'},
    {"%d", 'd'}, {"%e", 'd'}, {"%H", 'H'}, {"%k", 'H'}, {"%I", 'I'}, {"%l", 'I'},
    {"%p", 'p'}, {"%M", 'M'}, {"%S", 'S'}, {"%j", 'j'}, {"%a", 'w'}, {"%A", 'w'},
    {"%u", 'w'}, {"%w", 'w'}, {"%F", 'F'}, {"%T", 'T'}, {"%D", 'D'}, {"%R", 'R'},
    {"%%", '%'}, {"%EY", 'Y'}, {"%Od", 'd'}, {"%n", ' '}, {"%t", ' '}};
const char kSeparators[] = "-/:,. ";

void vRoundTrip(FuzzedDataProvider &fdp) {
  const tm t = tValidTime(fdp);
  std::string sFormat;
  std::string sHeld;  // the fields' letters
  auto bHeld = [&sHeld](char c) { return sHeld.find(c) != std::string::npos; };
  const int n = fdp.ConsumeIntegralInRange(1, 8);
  for (int i = 0; i < n; ++i) {
    const Conv &c = kConvs[fdp.ConsumeIntegralInRange<size_t>(0, std::size(kConvs) - 1)];
    sFormat += c.cp;
    sFormat += kSeparators[fdp.ConsumeIntegralInRange<size_t>(0, sizeof kSeparators - 2)];
    sHeld += c.cField;
  }
  // The composites hold their parts.
  if (bHeld('F')) sHeld += "Ymd";
  if (bHeld('D')) sHeld += "mdy";
  if (bHeld('T')) sHeld += "HMS";
  if (bHeld('R')) sHeld += "HM";
  std::string sText;
  if (iFormat(sFormat.c_str(), t, kOutMax, sText) == 0) return;
  tm u;
  const char *cp = cpParse(sText, sFormat.c_str(), u);
  FUZZ_CHECK(cp != nullptr);
  FUZZ_CHECK(*cp == '\0');
  // A year and a two-digit year read last wins: only one of them is checked.
  if (bHeld('Y') && !bHeld('y')) FUZZ_CHECK(u.tm_year == t.tm_year);
  if (bHeld('y') && !bHeld('Y')) FUZZ_CHECK((u.tm_year + 1900) % 100 == (t.tm_year + 1900) % 100);
  if (bHeld('m')) FUZZ_CHECK(u.tm_mon == t.tm_mon);
  if (bHeld('d')) FUZZ_CHECK(u.tm_mday == t.tm_mday);
  // A 12-hour clock gives the hour only with its AM or PM.
  if ((bHeld('H') && !bHeld('I')) || (bHeld('I') && bHeld('p'))) FUZZ_CHECK(u.tm_hour == t.tm_hour);
  if (bHeld('M')) FUZZ_CHECK(u.tm_min == t.tm_min);
  if (bHeld('S')) FUZZ_CHECK(u.tm_sec == t.tm_sec);
  if (bHeld('j')) FUZZ_CHECK(u.tm_yday == t.tm_yday);
  if (bHeld('w')) FUZZ_CHECK(u.tm_wday == t.tm_wday);
}

// The stamp and ISO rewrites turn a valid time's texts into each other.
void vStampIso(FuzzedDataProvider &fdp) {
  const tm t = tValidTime(fdp);
  std::string sStamp, sIso;
  FUZZ_CHECK(iFormat("%Y%m%d%H%M%S", t, 20, sStamp) == 14);
  FUZZ_CHECK(iFormat("%Y-%m-%d %H:%M:%S", t, 20, sIso) == 19);
  CanaryBuf<20> buf;
  memcpy(buf.get(), sStamp.c_str(), sStamp.size() + 1);
  FUZZ_CHECK(cm_time_stamp2iso(buf.get()) == 19);
  FUZZ_CHECK(buf.bIntact() && sIso == buf.get());
  FUZZ_CHECK(cm_time_iso2stamp(buf.get()) == 14);
  FUZZ_CHECK(buf.bIntact() && sStamp == buf.get());
}

void vConvert(const std::string &sText) {
  CanaryBuf<20> buf;
  const std::string s = sText.substr(0, 19);
  memcpy(buf.get(), s.c_str(), s.size() + 1);
  const int n = cm_time_iso2stamp(buf.get());
  FUZZ_CHECK(buf.bIntact() && n >= 0 && static_cast<size_t>(n) == strlen(buf.get()));
  memcpy(buf.get(), s.c_str(), s.size() + 1);
  const int m = cm_time_stamp2iso(buf.get());
  FUZZ_CHECK(buf.bIntact() && m >= 0 && static_cast<size_t>(m) == strlen(buf.get()));

  std::string sWork = sText;
  tm t;
  memset(&t, 0x5a, sizeof t);
  const char *cp = cm_convert_time(sWork.data(), &t);
  if (cp == nullptr) {
    static const tm tCleared{};
    FUZZ_CHECK(memcmp(&t, &tCleared, sizeof t) == 0);
  } else {
    FUZZ_CHECK(cp >= sWork.c_str() && cp <= sWork.c_str() + sWork.size());
  }
}

// time_get gives one of its two forms; a four-digit year reads back whole.
void vTimeGet(const std::string &sCommand) {
  CanaryBuf<25> buf;
  const std::string s = sCommand.substr(0, 24);
  memcpy(buf.get(), s.c_str(), s.size() + 1);
  FUZZ_CHECK(time_get(buf.get()) == buf.get());
  FUZZ_CHECK(buf.bIntact());
  const size_t n = strnlen(buf.get(), 25);
  FUZZ_CHECK(n <= 24);
  const char *cpFormat = n == 14 ? "%Y%m%d%H%M%S" : n == 23 ? "%Y-%m-%d %H:%M:%S %a" : nullptr;
  if (cpFormat == nullptr || buf.get()[0] < '1' || buf.get()[0] > '9') return;
  const std::string sResult = buf.get();
  tm t;
  const char *cp = cpParse(sResult, cpFormat, t);
  FUZZ_CHECK(cp != nullptr && *cp == '\0');
  std::string sAgain;
  iFormat(cpFormat, t, 25, sAgain);
  FUZZ_CHECK(sAgain == sResult);
}

void vSetTime(const std::string &sMode) {
  CanaryBuf<128> out;
  const int iRc = iSetTime(sMode.c_str(), out.get());
  FUZZ_CHECK(out.bIntact());
  FUZZ_CHECK(iRc == 0 || iRc == -1);
  FUZZ_CHECK(strnlen(out.get(), 128) < 128);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // A zone with daylight saving time, so day steps cross its changes.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  fuzzfiles::vSilenceStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *ucpData, size_t iLen) {
  FuzzedDataProvider fdp(ucpData, iLen);
  const int iWhat = fdp.ConsumeIntegralInRange(0, 6);
  switch (iWhat) {
  case 0: {
    const tm t = tRandomTime(fdp);
    const size_t iSize = fdp.ConsumeIntegralInRange<size_t>(0, kOutMax);
    const std::string sFormat = fdp.ConsumeRemainingBytesAsString();
    std::string sOut;
    iFormat(sFormat.c_str(), t, iSize, sOut);
    break;
  }
  case 1: {
    const std::string sFormat = fdp.ConsumeRandomLengthString(64);
    const std::string sText = fdp.ConsumeRemainingBytesAsString();
    tm t;
    cpParse(sText, sFormat.c_str(), t);
    break;
  }
  case 2: vRoundTrip(fdp); break;
  case 3: vStampIso(fdp); vConvert(fdp.ConsumeRemainingBytesAsString()); break;
  case 4: vTimeGet(fdp.ConsumeRemainingBytesAsString()); break;
  case 5: vSetTime(fdp.ConsumeRemainingBytesAsString()); break;
  case 6: vAgainstCLibrary(fdp); break;
  }
  return 0;
}
