/*
 * Calendar arithmetic behind the library's time texts: leap years, month offsets, weekdays, and
 * the mm/dd/yy and hh:mm:ss texts. The weekday and the seconds-based texts count days from
 * 1970-01-01 with the civil-date formulas on a year starting in March. They therefore hold for
 * negative and far-off years without the C library's conversions.
 */
#include "common/export/time_calendar.h"

#include <cstdio>
#include <ctime>

namespace vd_calendar {

const char *const kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};
const char *const kMonthNames[12] = {"January", "February", "March",     "April",
                                     "May",     "June",     "July",      "August",
                                     "September", "October", "November", "December"};

bool bLeapYear(long long llYear) {
  // 1900 is not a leap year; 2000 and 2024 are.
  return (llYear % 4 == 0 && llYear % 100 != 0) || llYear % 400 == 0;
}

int iDaysBeforeMonth(long long llYear, int iMonth) {
  static const int kBefore[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
  if (iMonth < 0) iMonth = 0;
  if (iMonth > 12) iMonth = 12;
  // The leap day counts only from March on: iDaysBeforeMonth(2024, 2) is 59 + 1 = 60.
  return kBefore[iMonth] + (iMonth >= 2 && bLeapYear(llYear) ? 1 : 0);
}

int iWeekDay(long long llYear, int iMonth, long long llDay) {
  // Days since 1970-01-01 (a Thursday) of the month's first day, by the
  // civil-date formula with the year starting in March.
  long long y = llYear - (iMonth < 2 ? 1 : 0);
  // Floor division, so year -1 falls in era -1.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  // March is 0 and January 10, so February's length ends the counted year.
  const long long mp = (static_cast<long long>(iMonth) + 10) % 12; // any int, no overflow
  const long long doy = (153 * mp + 2) / 5;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long long llDays = era * 146097 + doe - 719468 + (llDay - 1);
  // Day 0 is a Thursday, so adding 4 puts Sunday at 0: 1970-01-01 gives llDays 0 and w 4.
  long long w = (llDays + 4) % 7;
  if (w < 0) w += 7;
  return static_cast<int>(w);
}

namespace {
// Days since 1970-01-01 to a civil date (proleptic Gregorian), valid far
// beyond the range of the broken-down conversions.
void vCivilFromDays(long long z, long long &y, unsigned &m, unsigned &d) {
  // Shifts day 0 to 0000-03-01, the start of an era.
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}
} // namespace

void vDateTimeTexts(const tm &sTime, char szDate[16], char szTime[16]) {
  // Keeps the last two digits even of negative fields: -5 gives 95.
  auto two = [](int i) { return static_cast<unsigned>((i % 100 + 100) % 100); };
  snprintf(szDate, 16, "%02u/%02u/%02u", two(sTime.tm_mon + 1), two(sTime.tm_mday),
           two(sTime.tm_year + 1900));
  snprintf(szTime, 16, "%02u:%02u:%02u", two(sTime.tm_hour), two(sTime.tm_min),
           two(sTime.tm_sec));
}

void vDateTimeTextsOfSeconds(long long llLocal, char szDate[16], char szTime[16]) {
  // Rounds toward minus infinity: -1 gives day -1 and rest 86399, which is 1969-12-31 23:59:59.
  const long long llDays = llLocal >= 0 ? llLocal / 86400 : -((-llLocal + 86399) / 86400);
  const long long llRest = llLocal - llDays * 86400;
  long long y;
  unsigned m, d;
  vCivilFromDays(llDays, y, m, d);
  snprintf(szDate, 16, "%02u/%02u/%02d", m, d, static_cast<int>(((y % 100) + 100) % 100));
  snprintf(szTime, 16, "%02d:%02d:%02d", static_cast<int>(llRest / 3600),
           static_cast<int>(llRest % 3600 / 60), static_cast<int>(llRest % 60));
}

} // namespace vd_calendar
