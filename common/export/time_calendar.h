// English names and Gregorian calendar arithmetic for the time texts of the
// library, independent of the process's locale.
#pragma once

#include <ctime>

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

// The system's date text "mm/dd/yy" and time text "hh:mm:ss" of a broken-down
// local time (fields kept to two digits).
void vDateTimeTexts(const tm &sTime, char szDate[16], char szTime[16]);
// The same texts of a count of local seconds since 1970-01-01, by calendar
// arithmetic, for times the broken-down conversions refuse.
void vDateTimeTextsOfSeconds(long long llLocal, char szDate[16], char szTime[16]);

} // namespace vd_calendar
