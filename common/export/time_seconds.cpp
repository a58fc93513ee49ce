#include "common/export/time_seconds.h"

#include "platform/plat_clock.h"

#include <climits>
#include <initializer_list>

namespace vd_calendar {

namespace {

constexpr long long kDay = 86400;

long long llFloorDiv(long long a, long long b) { return a / b - (a % b < 0 ? 1 : 0); }

// Days since 1970-01-01 of the first of month iMonth (1-12) of llYear.
long long llDaysOfMonthStart(long long llYear, int iMonth) {
  const long long y = llYear - (iMonth <= 2 ? 1 : 0);
  const long long era = llFloorDiv(y, 400);
  const long long yoe = y - era * 400;
  const long long doy = (153 * (iMonth + (iMonth > 2 ? -3 : 9)) + 2) / 5;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

constexpr long long kCycle = 146097 * kDay;  // 400 years

// The platform's local time at llUtc; where it refuses the time (the Windows
// C runtime's before 1970 and after the year 3000), the same moment whole
// 400-year cycles away, between 3 January 1970 and 2 January 2370 (clear of
// the epoch, which is still 1969 in the zones west of UTC), with the seconds
// it was moved by.
bool bPlatformLocal(long long llUtc, tm &t, long long &llMoved) {
  llMoved = 0;
  if (bPlatLocalTime(llUtc, &t)) return true;
  llMoved = llFloorDiv(llUtc - 2 * kDay, kCycle) * kCycle;
  return bPlatLocalTime(llUtc - llMoved, &t);
}

// The offset from UTC of the local time at llUtc, and whether it is
// daylight saving time.
bool bOffsetAt(long long llUtc, long long &llOffset, int &iDst) {
  tm t{};
  long long llMoved = 0;
  if (!bPlatformLocal(llUtc, t, llMoved)) return false;
  llOffset = llUtcSecondsOfFields(t) - (llUtc - llMoved);
  iDst = t.tm_isdst;
  return true;
}

// A daylight-saving flag asked for and one found disagree only when both
// are known.
bool bDstDiffers(int iAsked, int iFound) {
  return iAsked >= 0 && iFound >= 0 && (iAsked != 0) != (iFound != 0);
}

} // namespace

long long llUtcSecondsOfFields(const tm &sTime) {
  const long long llYear = 1900LL + sTime.tm_year + llFloorDiv(sTime.tm_mon, 12);
  const int iMonth = static_cast<int>(sTime.tm_mon - llFloorDiv(sTime.tm_mon, 12) * 12) + 1;
  const long long llDays = llDaysOfMonthStart(llYear, iMonth) + sTime.tm_mday - 1;
  return llDays * kDay + sTime.tm_hour * 3600LL + sTime.tm_min * 60LL + sTime.tm_sec;
}

namespace {
// The civil date of a count of days since 1970-01-01: the year, the month
// (1-12) and the day.
void vCivilOfDays(long long llDays, long long &llYear, int &iMonth, int &iDay) {
  const long long z = llDays + 719468;
  const long long era = llFloorDiv(z, 146097);
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  iDay = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  iMonth = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  llYear = yoe + era * 400 + (iMonth <= 2 ? 1 : 0);
}
} // namespace

long long llYearOfSeconds(long long llSeconds) {
  long long llYear;
  int iMonth, iDay;
  vCivilOfDays(llFloorDiv(llSeconds, kDay), llYear, iMonth, iDay);
  return llYear;
}

bool bLocalTimeOfSeconds(long long llSeconds, tm &sTime) {
  tm t{};
  long long llMoved = 0;
  if (!bPlatformLocal(llSeconds, t, llMoved)) return false;
  if (llMoved == 0) {
    sTime = t;
    return true;
  }
  // Moved by whole cycles: the same fields, in a year as many cycles away.
  const long long llYear = t.tm_year + llMoved / kCycle * 400;
  if (llYear < INT_MIN || llYear > INT_MAX) return false;
  t.tm_year = static_cast<int>(llYear);
  sTime = t;
  return true;
}

bool bLocalSecondsOfFields(const tm &sTime, long long &llSeconds) {
  const long long llLocal = llUtcSecondsOfFields(sTime);
  const long long llYear = llYearOfSeconds(llLocal) - 1900;
  if (llYear < INT_MIN || llYear > INT_MAX) return false;
  // The offset of the time the fields name: found from the offset at the
  // fields read as UTC, then again at the time that offset gives, which
  // settles it but for the hour a change of the offset skips or repeats.
  long long llOffset = 0, llUtc = llLocal;
  int iDst = -1;
  for (int i = 0; i < 2; ++i) {
    if (!bOffsetAt(llUtc, llOffset, iDst)) return false;
    llUtc = llLocal - llOffset;
  }
  if (!bOffsetAt(llUtc, llOffset, iDst)) return false;
  if (bDstDiffers(sTime.tm_isdst, iDst)) {
    // The fields ask for the other offset (the repeated hour of autumn, or a
    // summer date given as winter time): the offset of the nearest time that
    // has it, looked for a week at a time, first back and then ahead, over
    // some eight years; in a zone without one, an hour's difference.
    constexpr long long kStride = 601200, kBound = 268227000 + kStride;
    for (long long d = kStride; d < kBound; d += kStride) {
      for (long long llSign : {-1LL, 1LL}) {
        long long llOther = 0;
        int iOtherDst = -1;
        if (bOffsetAt(llUtc + llSign * d, llOther, iOtherDst) &&
            !bDstDiffers(sTime.tm_isdst, iOtherDst)) {
          llSeconds = llLocal - llOther;
          return true;
        }
      }
    }
    llSeconds = llUtc + (sTime.tm_isdst == 0 ? 3600 : -3600);
    return true;
  }
  llSeconds = llUtc;
  return true;
}

} // namespace vd_calendar
