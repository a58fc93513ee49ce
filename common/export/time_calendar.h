// English names and Gregorian calendar arithmetic for the time texts of the
// library, independent of the process's locale.
#pragma once

namespace vd_calendar {

extern const char *const kDayNames[7];    // "Sunday" ... "Saturday"
extern const char *const kMonthNames[12]; // "January" ... "December"

bool bLeapYear(long long llYear);
// Days of the year before the first of month iMonth (0-11; 12 gives the
// length of the year).
int iDaysBeforeMonth(long long llYear, int iMonth);
// Day of the week (0 Sunday) of day iDay of month iMonth (0-11) in llYear.
// iDay may lie outside the month; it counts on from the month's first day.
int iWeekDay(long long llYear, int iMonth, long long llDay);

} // namespace vd_calendar
