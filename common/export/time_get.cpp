#include "vd_prot.h"
#include "vd_string.h"

#include "common/export/time_seconds.h"
#include "platform/plat_clock.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr size_t kResultSize = 25; // 24 characters and the terminator
constexpr size_t kDatedPrefix = 20; // "YYYY-mm-dd HH:MM:SS "
constexpr long long kLastSecond = 2147483647LL;

bool bDatedForm(const char *cp) {
  return cp[0] >= '1' && cp[0] <= '9' && strlen(cp) >= kDatedPrefix && cp[4] == '-' &&
         cp[7] == '-' && cp[10] == ' ' && cp[13] == ':';
}

// The starting time of a dated command. Fields that cannot be read keep the
// current time's values; the calendar sorts out the rest (day 32 and such).
// True when all six fields were read.
bool bReadDate(const char *cp, tm &t) {
  int a[6] = {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
  const int iRead =
      sscanf(cp, "%04d-%02d-%02d %02d:%02d:%02d", &a[0], &a[1], &a[2], &a[3], &a[4], &a[5]);
  t.tm_year = a[0] - 1900;
  t.tm_mon = a[1] - 1;
  t.tm_mday = a[2];
  t.tm_hour = a[3];
  t.tm_min = a[4];
  t.tm_sec = a[5];
  t.tm_isdst = -1;
  return iRead == 6;
}

// The number of "D n" and its kin; false when there is none or it is beyond
// an int.
bool bCommandNumber(const char *cp, long long &llValue) {
  char *cpEnd = nullptr;
  errno = 0;
  const long l = strtol(cp + 1, &cpEnd, 10);
  if (cpEnd == cp + 1 || errno == ERANGE || l < INT_MIN || l > INT_MAX) return false;
  llValue = l;
  return true;
}

// Applies the command to the time; false when a field leaves the range of
// the broken-down time, which counts as a failed normalisation.
bool bApplyCommand(const char *cpCommand, tm &t) {
  int *ipField = nullptr;
  long long llDelta = 0;
  switch (cpCommand[0]) {
  case 'D': ipField = &t.tm_mday; break;
  case 'H': ipField = &t.tm_hour; break;
  case 'M': ipField = &t.tm_min; break;
  case 'S': ipField = &t.tm_sec; break;
  case 'T': ipField = &t.tm_mday, llDelta = 1; break;
  case 'Y': ipField = &t.tm_mday, llDelta = -1; break;
  default: return true;
  }
  if (llDelta == 0 && !bCommandNumber(cpCommand, llDelta)) return true;
  const long long llSum = *ipField + llDelta;
  if (llSum < INT_MIN || llSum > INT_MAX) return false;
  *ipField = static_cast<int>(llSum);
  // Day steps keep the wall-clock time across a change of daylight saving
  // time; hours, minutes and seconds count elapsed time.
  if (ipField == &t.tm_mday) t.tm_isdst = -1;
  return true;
}

// Whether the year of the time, its fields carried into each other, is one
// the long form shows in its 24 characters (five characters at most); the
// compact form shows every year an int holds. Checked here, before the
// fields are normalised, so that no system is asked about a time its
// conversions get wrong (Wine's C runtime turns a day count far beyond its
// range into a date of the wrong year instead of refusing it).
bool bYearShown(const tm &t, bool bCompact) {
  if (bCompact) return true;
  const long long llYear = vd_calendar::llYearOfSeconds(vd_calendar::llUtcSecondsOfFields(t));
  return llYear >= -9999 && llYear <= 99999;
}

// Carries the fields into each other and sets the weekday, by calendar
// arithmetic and the zone's offsets, as mktime would: the C runtimes differ
// in the years their mktime accepts (the Windows one stops at 1970 and
// 3000), and the answer must not.
bool bNormalise(tm &t) {
  long long llSeconds = 0;
  return vd_calendar::bLocalSecondsOfFields(t, llSeconds) &&
         vd_calendar::bLocalTimeOfSeconds(llSeconds, t);
}

} // namespace

char *time_get(char *cpBuffer) {
  if (cpBuffer == nullptr) return nullptr;
  vPlatRefreshTimeZone();
  tm t{};
  bool bOk = bPlatLocalTime(llPlatNow(), &t);
  if (bDatedForm(cpBuffer)) {
    bOk = bReadDate(cpBuffer, t) || bOk;
    memmove(cpBuffer, cpBuffer + kDatedPrefix, strlen(cpBuffer + kDatedPrefix) + 1);
  }
  const bool bCompact = cpBuffer[0] == 'I';
  bOk = bOk && bApplyCommand(cpBuffer, t) && bYearShown(t, bCompact) && bNormalise(t);
  const char *cpFormat = bCompact ? "%Y%m%d%H%M%S" : "%Y-%m-%d %H:%M:%S %a";
  // A year of more than five digits does not fit the 24 characters.
  if (!bOk || cm_strftime(cpBuffer, kResultSize, cpFormat, &t) == 0) {
    tm tLast{};
    bPlatLocalTime(kLastSecond, &tLast);
    cm_strftime(cpBuffer, kResultSize, cpFormat, &tLast);
  }
  return cpBuffer;
}
