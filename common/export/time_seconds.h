// Seconds since the epoch of a broken-down time, by calendar arithmetic, so
// the answer does not depend on the range of the C runtime's conversions.
// Fields beyond their ranges carry into the next larger ones as the standard
// normalisation does (day 0 is the last day of the month before, month 12
// is January of the year after). Every int field fits: 64 bits never
// overflow here.
#pragma once

#include <ctime>

namespace vd_calendar {

// The fields read as UTC.
long long llUtcSecondsOfFields(const tm &sTime);
// The year of a count of seconds since the epoch (proleptic Gregorian).
long long llYearOfSeconds(long long llSeconds);
// The fields read as local time, with the zone's offsets of the platform's
// local conversion; tm_isdst 0 or 1 asks for that offset where the zone has
// it, as mktime does. False where the normalised year does not fit the
// broken-down time's int.
bool bLocalSecondsOfFields(const tm &sTime, long long &llSeconds);
// The local broken-down time of a count of seconds: the platform's
// conversion where it shows the time, else its conversion of the same moment
// whole 400-year cycles nearer the epoch (a cycle of the calendar: the same
// weekdays and daylight-saving days), the year moved back. Offsets of times
// the platform refuses come from there too. False where the year does not
// fit the broken-down time's int.
bool bLocalTimeOfSeconds(long long llSeconds, tm &sTime);

} // namespace vd_calendar
