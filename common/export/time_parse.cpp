// cm_strptime: the standard strptime with English names, whatever the
// locale, and the composite conversions of the C locale.
#include "vd_string.h"

#include "common/export/time_calendar.h"
#include "platform/plat_clock.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace {

using namespace vd_calendar;

// What the conversions have seen, for the fields worked out at the end.
struct ParseState {
  bool bHaveI = false, bPm = false;
  bool bHaveWday = false, bHaveYday = false, bHaveMon = false, bHaveMday = false;
  bool bHaveUweek = false, bHaveWweek = false;
  bool bWantXday = false, bWantCentury = false;
  int iCentury = -1;
  int iWeek = 0;
};

bool bSpace(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

const char *cpSkipSpace(const char *cp) {
  while (bSpace(*cp)) ++cp;
  return cp;
}

// Reads a number of at most iDigits digits that lies within [iMin, iMax];
// reading stops early once one more digit would leave the range.
const char *cpNumber(const char *cp, int iMin, int iMax, int iDigits, int &iValue) {
  cp = cpSkipSpace(cp);
  if (*cp < '0' || *cp > '9') return nullptr;
  int v = 0;
  do {
    v = v * 10 + (*cp++ - '0');
  } while (--iDigits > 0 && v * 10 <= iMax && *cp >= '0' && *cp <= '9');
  if (v < iMin || v > iMax) return nullptr;
  iValue = v;
  return cp;
}

char cLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first n characters of cpText are cpWord's, in either case (English
// letters only, whatever the locale says about others).
bool bStartsWith(const char *cpText, const char *cpWord, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (cpText[i] == '\0' || cLower(cpText[i]) != cLower(cpWord[i])) return false;
  return true;
}

// Matches a full or an abbreviated name, without regard to case; the index
// of the name, or -1.
const char *cpName(const char *cp, const char *const *apNames, int iCount, int &iIndex) {
  for (int i = 0; i < iCount; ++i) {
    const size_t iFull = strlen(apNames[i]);
    if (bStartsWith(cp, apNames[i], iFull)) {
      iIndex = i;
      return cp + iFull;
    }
    if (bStartsWith(cp, apNames[i], 3)) {
      iIndex = i;
      return cp + 3;
    }
  }
  return nullptr;
}

const char *cpParse(const char *cp, const char *cpFormat, tm *spTime, ParseState &s);

// Seconds since the epoch, as local time.
const char *cpEpochSeconds(const char *cp, tm *spTime) {
  if (*cp < '0' || *cp > '9') return nullptr;
  long long llSeconds = 0;
  for (; *cp >= '0' && *cp <= '9'; ++cp) {
    if (llSeconds > (LLONG_MAX - 9) / 10) return nullptr;
    llSeconds = llSeconds * 10 + (*cp - '0');
  }
  return bPlatLocalTime(llSeconds, spTime) ? cp : nullptr;
}

// "Z", or a sign and hh, hhmm or hh:mm. The offset is checked only: the
// broken-down time of the standard has no field for it.
const char *cpZoneOffset(const char *cp) {
  cp = cpSkipSpace(cp);
  if (*cp == 'Z') return cp + 1;
  if (*cp != '+' && *cp != '-') return nullptr;
  ++cp;
  int iDigits = 0, v = 0;
  while (iDigits < 4 && *cp >= '0' && *cp <= '9') {
    v = v * 10 + (*cp++ - '0');
    ++iDigits;
    if (iDigits == 2 && *cp == ':' && cp[1] >= '0' && cp[1] <= '9') ++cp;
  }
  if (iDigits != 2 && (iDigits != 4 || v % 100 >= 60)) return nullptr;
  return cp;
}

// One conversion (the character after '%' and any modifier); the input
// after it, or null.
const char *cpConvert(const char *cp, char c, tm *spTime, ParseState &s) {
  int v = 0;
  switch (c) {
  case '%': return *cp == '%' ? cp + 1 : nullptr;
  case 'a':
  case 'A':
    cp = cpName(cp, kDayNames, 7, v);
    if (cp) spTime->tm_wday = v, s.bHaveWday = true;
    return cp;
  case 'b':
  case 'B':
  case 'h':
    cp = cpName(cp, kMonthNames, 12, v);
    if (cp) spTime->tm_mon = v, s.bHaveMon = true, s.bWantXday = true;
    return cp;
  case 'c': s.bWantXday = true; return cpParse(cp, "%a %b %e %H:%M:%S %Y", spTime, s);
  case 'C':
    cp = cpNumber(cp, 0, 99, 2, v);
    if (cp) s.iCentury = v, s.bWantXday = true;
    return cp;
  case 'd':
  case 'e':
    cp = cpNumber(cp, 1, 31, 2, v);
    if (cp) spTime->tm_mday = v, s.bHaveMday = true, s.bWantXday = true;
    return cp;
  case 'F': s.bWantXday = true; return cpParse(cp, "%Y-%m-%d", spTime, s);
  case 'D':
  case 'x': s.bWantXday = true; return cpParse(cp, "%m/%d/%y", spTime, s);
  case 'H':
  case 'k':
    cp = cpNumber(cp, 0, 23, 2, v);
    if (cp) spTime->tm_hour = v, s.bHaveI = false;
    return cp;
  case 'I':
  case 'l':
    cp = cpNumber(cp, 1, 12, 2, v);
    if (cp) spTime->tm_hour = v % 12, s.bHaveI = true;
    return cp;
  case 'j':
    cp = cpNumber(cp, 1, 366, 3, v);
    if (cp) spTime->tm_yday = v - 1, s.bHaveYday = true;
    return cp;
  case 'm':
    cp = cpNumber(cp, 1, 12, 2, v);
    if (cp) spTime->tm_mon = v - 1, s.bHaveMon = true, s.bWantXday = true;
    return cp;
  case 'M':
    cp = cpNumber(cp, 0, 59, 2, v);
    if (cp) spTime->tm_min = v;
    return cp;
  case 'n':
  case 't': return cpSkipSpace(cp);
  case 'p':
    if (bStartsWith(cp, "AM", 2)) s.bPm = false;
    else if (bStartsWith(cp, "PM", 2)) s.bPm = true;
    else return nullptr;
    return cp + 2;
  case 'r': return cpParse(cp, "%I:%M:%S %p", spTime, s);
  case 'R': return cpParse(cp, "%H:%M", spTime, s);
  case 's': return cpEpochSeconds(cp, spTime);
  case 'S':
    cp = cpNumber(cp, 0, 61, 2, v);
    if (cp) spTime->tm_sec = v;
    return cp;
  case 'T':
  case 'X': return cpParse(cp, "%H:%M:%S", spTime, s);
  case 'u':
    cp = cpNumber(cp, 1, 7, 1, v);
    if (cp) spTime->tm_wday = v % 7, s.bHaveWday = true;
    return cp;
  case 'w':
    cp = cpNumber(cp, 0, 6, 1, v);
    if (cp) spTime->tm_wday = v, s.bHaveWday = true;
    return cp;
  case 'U':
  case 'W':
    cp = cpNumber(cp, 0, 53, 2, v);
    if (cp) s.iWeek = v, (c == 'U' ? s.bHaveUweek : s.bHaveWweek) = true;
    return cp;
  case 'g': return cpNumber(cp, 0, 99, 2, v);
  case 'V': return cpNumber(cp, 0, 53, 2, v);
  case 'G':
    if (*cp < '0' || *cp > '9') return nullptr;
    while (*cp >= '0' && *cp <= '9') ++cp;
    return cp;
  case 'y':
    cp = cpNumber(cp, 0, 99, 2, v);
    if (cp) spTime->tm_year = v >= 69 ? v : v + 100, s.bWantCentury = true, s.bWantXday = true;
    return cp;
  case 'Y':
    cp = cpNumber(cp, 0, 9999, 4, v);
    if (cp) spTime->tm_year = v - 1900, s.bWantCentury = false, s.bWantXday = true;
    return cp;
  case 'z': return cpZoneOffset(cp);
  case 'Z':
    cp = cpSkipSpace(cp);
    while (*cp && !bSpace(*cp)) ++cp;
    return cp;
  default: return nullptr;
  }
}

// The modifiers E and O have no alternative forms in English; they are
// accepted before the conversions that allow them.
bool bModifierAllowed(char cModifier, char c) {
  if (cModifier == 'E') return strchr("cCyYxX", c) != nullptr;
  if (cModifier == 'O') return strchr("bBhdeHImMSUWVwy", c) != nullptr;
  return true;
}

const char *cpParse(const char *cp, const char *cpFormat, tm *spTime, ParseState &s) {
  const char *f = cpFormat;
  while (*f && cp) {
    if (bSpace(*f)) {
      cp = cpSkipSpace(cp);
      ++f;
      continue;
    }
    if (*f != '%') {
      if (*cp != *f) return nullptr;
      ++cp, ++f;
      continue;
    }
    ++f;
    // Flags and field width of strftime are allowed and mean nothing here.
    while (*f && strchr("-_0^#", *f)) ++f;
    while (*f >= '0' && *f <= '9') ++f;
    char cModifier = 0;
    if (*f == 'E' || *f == 'O') cModifier = *f++;
    const char c = *f;
    if (c == '\0' || !bModifierAllowed(cModifier, c)) return nullptr;
    ++f;
    cp = cpConvert(cp, c, spTime, s);
  }
  return cp;
}

// Month and day of the month from the day of the year.
void vDateFromYday(tm *spTime, const ParseState &s) {
  const long long llYear = 1900LL + spTime->tm_year;
  int iMonth = 1;
  while (iMonth < 12 && iDaysBeforeMonth(llYear, iMonth) <= spTime->tm_yday) ++iMonth;
  if (!s.bHaveMon) spTime->tm_mon = iMonth - 1;
  if (!s.bHaveMday) spTime->tm_mday = spTime->tm_yday - iDaysBeforeMonth(llYear, iMonth - 1) + 1;
}

// The fields not read are the caller's and may hold anything: what is worked
// out from them is reckoned wide and kept within an int.
int iClampToInt(long long ll) {
  return ll < INT_MIN ? INT_MIN : ll > INT_MAX ? INT_MAX : static_cast<int>(ll);
}

// Fills the fields that follow from the ones read, as the C library does.
void vComplete(tm *spTime, ParseState &s) {
  if (s.bHaveI && s.bPm) spTime->tm_hour += 12;
  if (s.iCentury != -1)
    spTime->tm_year = s.bWantCentury ? spTime->tm_year % 100 + (s.iCentury - 19) * 100
                                     : (s.iCentury - 19) * 100;
  const long long llYear = 1900LL + spTime->tm_year;
  if (s.bWantXday && !s.bHaveWday) {
    if (!(s.bHaveMon && s.bHaveMday) && s.bHaveYday) {
      vDateFromYday(spTime, s);
      s.bHaveMon = s.bHaveMday = true;
    }
    if (spTime->tm_year >= -1900) spTime->tm_wday = iWeekDay(llYear, spTime->tm_mon, spTime->tm_mday);
  }
  if (s.bWantXday && !s.bHaveYday)
    spTime->tm_yday = iClampToInt(iDaysBeforeMonth(llYear, spTime->tm_mon) +
                                  static_cast<long long>(spTime->tm_mday) - 1);
  if ((s.bHaveUweek || s.bHaveWweek) && s.bHaveWday) {
    const int iWday = spTime->tm_wday;
    const int iOffset = s.bHaveUweek ? 0 : 1;
    const int iFirstWday = iWeekDay(llYear, 0, 1);
    if (!s.bHaveYday)
      spTime->tm_yday = (7 - (iFirstWday - iOffset)) % 7 + (s.iWeek - 1) * 7 +
                        (iWday - iOffset + 7) % 7;
    if (!s.bHaveMday || !s.bHaveMon) vDateFromYday(spTime, s);
    spTime->tm_wday = iWday;
  }
}

} // namespace

char *cm_strptime(const char *cpText, const char *cpFormat, struct tm *spTime) {
  if (cpText == nullptr || cpFormat == nullptr || spTime == nullptr) return nullptr;
  ParseState s;
  const char *cp = cpParse(cpText, cpFormat, spTime, s);
  if (cp == nullptr) return nullptr;
  vComplete(spTime, s);
  return const_cast<char *>(cp);
}
