#include "common/export/time_calendar.h"

namespace vd_calendar {

const char *const kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};
const char *const kMonthNames[12] = {"January", "February", "March",     "April",
                                     "May",     "June",     "July",      "August",
                                     "September", "October", "November", "December"};

bool bLeapYear(long long llYear) {
  return (llYear % 4 == 0 && llYear % 100 != 0) || llYear % 400 == 0;
}

int iDaysBeforeMonth(long long llYear, int iMonth) {
  static const int kBefore[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
  if (iMonth < 0) iMonth = 0;
  if (iMonth > 12) iMonth = 12;
  return kBefore[iMonth] + (iMonth >= 2 && bLeapYear(llYear) ? 1 : 0);
}

int iWeekDay(long long llYear, int iMonth, long long llDay) {
  // Days since 1970-01-01 (a Thursday) of the month's first day, by the
  // civil-date formula with the year starting in March.
  long long y = llYear - (iMonth < 2 ? 1 : 0);
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long mp = (static_cast<long long>(iMonth) + 10) % 12; // any int, no overflow
  const long long doy = (153 * mp + 2) / 5;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long long llDays = era * 146097 + doe - 719468 + (llDay - 1);
  long long w = (llDays + 4) % 7;
  if (w < 0) w += 7;
  return static_cast<int>(w);
}

} // namespace vd_calendar
