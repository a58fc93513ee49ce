// cm_strftime: the standard strftime with English names, written here in
// whole, numbers included, so that every system gives the texts of the GNU C
// library in the C locale: its default widths and paddings, the flags _ - 0
// ^ #, field widths, fields out of their ranges, and conversions it does not
// know copied as they stand. The C runtimes of other systems lack many of
// these conversions or refuse such fields.
#include "vd_string.h"

#include "common/export/time_calendar.h"
#include "common/export/time_seconds.h"
#include "platform/plat_clock.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace {

using namespace vd_calendar;

// Where the text goes; with no destination it is only measured (the length
// of a composite form is known before its padding is written).
struct Output {
  char *cpDst;
  size_t iSize;
  size_t iUsed;
  bool bOverflow;
};

enum class Case { kAsIs, kUpper, kLower };

char cCased(char c, Case eCase) {
  if (eCase == Case::kUpper && c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (eCase == Case::kLower && c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}

// Room for n more characters, the terminator kept free.
bool bRoom(Output &o, size_t n) {
  if (o.bOverflow) return false;
  if (o.iSize == 0 || n > o.iSize - 1 - o.iUsed) {
    o.bOverflow = true;
    return false;
  }
  return true;
}

void vPut(Output &o, const char *cp, size_t n, Case eCase = Case::kAsIs) {
  if (!bRoom(o, n)) return;
  if (o.cpDst)
    for (size_t i = 0; i < n; ++i) o.cpDst[o.iUsed + i] = cCased(cp[i], eCase);
  o.iUsed += n;
}

void vRepeat(Output &o, char c, size_t n) {
  if (!bRoom(o, n)) return;
  if (o.cpDst) memset(o.cpDst + o.iUsed, c, n);
  o.iUsed += n;
}

struct Spec {
  char cPad;    // '_', '-' or '0'; 0: the conversion's own padding
  bool bUpper;  // '^'
  bool bSwap;   // '#': names in capitals, AM/PM and the zone in small letters
  int iWidth;   // -1: none
  char cModifier;  // 'E', 'O' or 0
  char cConv;
  const char *cpStart;  // the '%'
};

// A text padded on the left to the field width: with zeros under the '0'
// flag, else with spaces (also under '-', which only takes the padding off
// numbers).
void vPutPadded(Output &o, const Spec &s, const char *cp, size_t n, Case eCase) {
  if (s.iWidth > 0 && static_cast<size_t>(s.iWidth) > n)
    vRepeat(o, s.cPad == '0' ? '0' : ' ', static_cast<size_t>(s.iWidth) - n);
  vPut(o, cp, n, eCase);
}

// The letters' case of a conversion: '^' asks for capitals; '#' turns the
// case of names to capitals and of AM/PM and the zone to small letters. A
// conversion written as it stands takes its letter's case too.
Case eCaseOf(const Spec &s) {
  if (s.cConv == 'P') return Case::kLower;
  if (s.bSwap && strchr("aAbBh", s.cConv) != nullptr) return Case::kUpper;
  if (s.bSwap && (s.cConv == 'p' || s.cConv == 'Z')) return Case::kLower;
  return s.bUpper ? Case::kUpper : Case::kAsIs;
}

// The decimal text of llValue, ending at cpEnd; its first character.
char *cpDecimal(long long llValue, char *cpEnd) {
  char *cp = cpEnd;
  const bool bNegative = llValue < 0;
  unsigned long long u = bNegative ? 0ULL - static_cast<unsigned long long>(llValue)
                                   : static_cast<unsigned long long>(llValue);
  do {
    *--cp = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (bNegative) *--cp = '-';
  return cp;
}

// A number: at least iDigits characters (or the field width), the sign
// counted among them, padded with zeros after the sign, or with spaces under
// '_' and for the conversions that pad with spaces. '-' pads only to the
// field width, with spaces.
void vPutNumber(Output &o, Spec s, int iDigits, long long llValue, bool bSpacePad = false) {
  if (bSpacePad && s.cPad != '0' && s.cPad != '-') s.cPad = '_';
  char szDigits[24];
  char *cpEnd = szDigits + sizeof szDigits;
  char *cp = cpDecimal(llValue, cpEnd);
  const int iDigitsNow = iDigits > s.iWidth ? iDigits : s.iWidth;
  const int iLength = static_cast<int>(cpEnd - cp);
  if (s.cPad != '-' && iDigitsNow > iLength) {
    const int iPadding = iDigitsNow - iLength;
    if (s.cPad == '_') {
      vRepeat(o, ' ', static_cast<size_t>(iPadding));
      s.iWidth -= iPadding;
    } else {
      if (*cp == '-') {
        vPut(o, "-", 1);
        ++cp;
      }
      vRepeat(o, '0', static_cast<size_t>(iPadding));
      s.iWidth = 0;
    }
  }
  vPutPadded(o, s, cp, static_cast<size_t>(cpEnd - cp), Case::kAsIs);
}

// Sums of fields as a C library computes them in int: beyond its range they
// wrap around.
int iWrap(long long ll) { return static_cast<int>(static_cast<uint32_t>(ll)); }

// The conversion as it stands in the format, the flags and width included.
// The day names refuse a modifier before they look at '#'.
void vPutUnknown(Output &o, const Spec &s, const char *cpAfter) {
  const Case eCase =
      (s.cConv == 'a' || s.cConv == 'A') && s.bSwap && !s.bUpper ? Case::kAsIs : eCaseOf(s);
  vPutPadded(o, s, s.cpStart, static_cast<size_t>(cpAfter - s.cpStart), eCase);
}

const char *cpName(const char *const *apNames, int iCount, int iIndex) {
  return iIndex >= 0 && iIndex < iCount ? apNames[iIndex] : "?";
}

// A name, or its first three letters; the "?" of a field out of range is
// shorter than that.
void vPutName(Output &o, const Spec &s, const char *cpName, bool bShort) {
  const size_t n = bShort ? strnlen(cpName, 3) : strlen(cpName);
  vPutPadded(o, s, cpName, n, eCaseOf(s));
}

bool bLeapYearInt(int iYear) { return iYear % 4 == 0 && (iYear % 100 != 0 || iYear % 400 == 0); }

// Days from the first Monday of the ISO year of the day to the day (negative
// when the day lies before it).
int iIsoWeekDays(int iYday, int iWday) {
  const long long llBig = (366 / 7 + 2) * 7;  // makes the remainder's operand positive
  const int iBack = iWrap(static_cast<long long>(iYday) - iWday + 4 + llBig) % 7;
  return iWrap(static_cast<long long>(iYday) - iBack + 3);
}

// The ISO 8601 week-based year and week of the time.
void vIsoWeek(const tm *spTime, int &iYear, int &iWeek) {
  iYear = iWrap(spTime->tm_year + 1900LL);
  int iDays = iIsoWeekDays(spTime->tm_yday, spTime->tm_wday);
  if (iDays < 0) {
    iYear = iWrap(iYear - 1LL);
    iDays = iIsoWeekDays(iWrap(spTime->tm_yday + 365LL + bLeapYearInt(iYear)), spTime->tm_wday);
  } else {
    const int iNext =
        iIsoWeekDays(iWrap(spTime->tm_yday - 365LL - bLeapYearInt(iYear)), spTime->tm_wday);
    if (iNext >= 0) {
      iYear = iWrap(iYear + 1LL);
      iDays = iNext;
    }
  }
  iWeek = iDays / 7 + 1;
}

int iHour12(int iHour) {
  if (iHour > 12) return iHour - 12;
  return iHour == 0 ? 12 : iHour;
}

// The zone's offset and name: the broken-down time of some C libraries
// carries them. Without them, the offset is that of the fields read as local
// time, and the name the C runtime's name of the process's zone, chosen by
// the daylight-saving flag.
template <class Tm> bool bZoneOffset(const Tm &t, long long &llOffset) {
  if constexpr (requires { t.tm_gmtoff; }) {
    llOffset = static_cast<int>(t.tm_gmtoff);
    return true;
  } else {
    // The offset of the fields read as local time.
    long long llUtc = 0;
    if (!bLocalSecondsOfFields(t, llUtc)) return false;
    llOffset = llUtcSecondsOfFields(t) - llUtc;
    return true;
  }
}

template <class Tm> const char *cpZoneName(const Tm &t) {
  const char *cp = nullptr;
  if constexpr (requires { t.tm_zone; }) cp = t.tm_zone;
  if ((cp == nullptr || *cp == '\0') && t.tm_isdst >= 0) {
    vPlatRefreshTimeZone();
    cp = t.tm_isdst <= 1 ? tzname[t.tm_isdst] : "?";
  }
  return cp ? cp : "";
}

void vFormat(Output &o, const char *cpFormat, const tm *spTime, bool bUpper);

// A composite form: its parts written as a whole, padded to the field width.
void vPutComposite(Output &o, const Spec &s, const char *cpForm, const tm *spTime) {
  Output sMeasure{nullptr, SIZE_MAX, 0, false};
  vFormat(sMeasure, cpForm, spTime, s.bUpper);
  const size_t n = sMeasure.iUsed;
  if (s.iWidth > 0 && static_cast<size_t>(s.iWidth) > n)
    vRepeat(o, s.cPad == '0' ? '0' : ' ', static_cast<size_t>(s.iWidth) - n);
  vFormat(o, cpForm, spTime, s.bUpper);
}

// Which conversions take the E and O modifiers; the others are written as
// they stand with either.
bool bModifierTaken(const Spec &s) {
  if (s.cModifier == 'E') return strchr("%CPRTXYZcnprstuxyz", s.cConv) != nullptr;
  if (s.cModifier == 'O') return strchr("%BCGHIMPRSTUVWZbdeghjklmnprstuwyz", s.cConv) != nullptr;
  return true;
}

// Writes one conversion; false for one it does not know.
bool bConvert(Output &o, const Spec &s, const tm *t) {
  const Case eCase = eCaseOf(s);
  switch (s.cConv) {
  case '%': vPutPadded(o, s, "%", 1, eCase); return true;
  case 'n': vPutPadded(o, s, "\n", 1, eCase); return true;
  case 't': vPutPadded(o, s, "\t", 1, eCase); return true;
  case 'a': vPutName(o, s, cpName(kDayNames, 7, t->tm_wday), true); return true;
  case 'A': vPutName(o, s, cpName(kDayNames, 7, t->tm_wday), false); return true;
  case 'b':
  case 'h': vPutName(o, s, cpName(kMonthNames, 12, t->tm_mon), true); return true;
  case 'B': vPutName(o, s, cpName(kMonthNames, 12, t->tm_mon), false); return true;
  case 'p':
    vPutPadded(o, s, t->tm_hour > 11 ? "PM" : "AM", 2, eCase);
    return true;
  case 'P': vPutPadded(o, s, t->tm_hour > 11 ? "pm" : "am", 2, eCase); return true;
  case 'c': vPutComposite(o, s, "%a %b %e %H:%M:%S %Y", t); return true;
  case 'D':
  case 'x': vPutComposite(o, s, "%m/%d/%y", t); return true;
  case 'F': vPutComposite(o, s, "%Y-%m-%d", t); return true;
  case 'r': vPutComposite(o, s, "%I:%M:%S %p", t); return true;
  case 'R': vPutComposite(o, s, "%H:%M", t); return true;
  case 'T':
  case 'X': vPutComposite(o, s, "%H:%M:%S", t); return true;
  case 'C': {
    const int iYear = iWrap(t->tm_year + 1900LL);
    vPutNumber(o, s, 1, iYear / 100 - (iYear % 100 < 0 ? 1 : 0));
    return true;
  }
  case 'y': vPutNumber(o, s, 2, (t->tm_year % 100 + 100) % 100); return true;
  case 'Y': vPutNumber(o, s, 1, iWrap(t->tm_year + 1900LL)); return true;
  case 'G':
  case 'g':
  case 'V': {
    int iYear, iWeek;
    vIsoWeek(t, iYear, iWeek);
    if (s.cConv == 'G') vPutNumber(o, s, 1, iYear);
    else if (s.cConv == 'g') vPutNumber(o, s, 2, (iYear % 100 + 100) % 100);
    else vPutNumber(o, s, 2, iWeek);
    return true;
  }
  case 'm': vPutNumber(o, s, 2, iWrap(t->tm_mon + 1LL)); return true;
  case 'd': vPutNumber(o, s, 2, t->tm_mday); return true;
  case 'e': vPutNumber(o, s, 2, t->tm_mday, true); return true;
  case 'j': vPutNumber(o, s, 3, iWrap(t->tm_yday + 1LL)); return true;
  case 'H': vPutNumber(o, s, 2, t->tm_hour); return true;
  case 'k': vPutNumber(o, s, 2, t->tm_hour, true); return true;
  case 'I': vPutNumber(o, s, 2, iHour12(t->tm_hour)); return true;
  case 'l': vPutNumber(o, s, 2, iHour12(t->tm_hour), true); return true;
  case 'M': vPutNumber(o, s, 2, t->tm_min); return true;
  case 'S': vPutNumber(o, s, 2, t->tm_sec); return true;
  case 'u': vPutNumber(o, s, 1, (iWrap(t->tm_wday + 6LL)) % 7 + 1); return true;
  case 'w': vPutNumber(o, s, 1, t->tm_wday); return true;
  case 'U': vPutNumber(o, s, 2, iWrap(t->tm_yday - static_cast<long long>(t->tm_wday) + 7) / 7); return true;
  case 'W': {
    const int iMondays = iWrap(t->tm_wday + 6LL) % 7;
    vPutNumber(o, s, 2, iWrap(t->tm_yday - static_cast<long long>(iMondays) + 7) / 7);
    return true;
  }
  case 's': {
    // The fields as local time; -1 where they leave the calendar's range,
    // as mktime's failure shows.
    long long llSeconds = -1;
    if (!bLocalSecondsOfFields(*t, llSeconds)) llSeconds = -1;
    // Padded to the field width only, the sign first: "000-5" under '0'.
    char szDigits[24];
    char *cpEnd = szDigits + sizeof szDigits;
    const char *cp = cpDecimal(llSeconds, cpEnd);
    vPutPadded(o, s, cp, static_cast<size_t>(cpEnd - cp), Case::kAsIs);
    return true;
  }
  case 'z': {
    long long llOffset = 0;
    if (t->tm_isdst < 0 || !bZoneOffset(*t, llOffset)) return true;
    vPutPadded(o, s, llOffset < 0 ? "-" : "+", 1, Case::kAsIs);
    const long long llMinutes = (llOffset < 0 ? -llOffset : llOffset) / 60;
    vPutNumber(o, s, 4, llMinutes / 60 * 100 + llMinutes % 60);
    return true;
  }
  case 'Z': {
    const char *cp = cpZoneName(*t);
    vPutPadded(o, s, cp, strlen(cp), eCase);
    return true;
  }
  default: return false;
  }
}

// Reads "%[flags][width][E|O]c" at cp (on the '%'); returns where the
// conversion ends: after its letter, or at the format's end.
const char *cpReadSpec(const char *cp, Spec &s, bool bUpper) {
  s = Spec{0, bUpper, false, -1, 0, '\0', cp};
  ++cp;
  for (;; ++cp) {
    if (*cp == '_' || *cp == '-' || *cp == '0') s.cPad = *cp;
    else if (*cp == '^') s.bUpper = true;
    else if (*cp == '#') s.bSwap = true;
    else break;
  }
  if (*cp >= '0' && *cp <= '9') {
    s.iWidth = 0;
    for (; *cp >= '0' && *cp <= '9'; ++cp)
      s.iWidth = s.iWidth > (INT_MAX - 9) / 10 ? INT_MAX : s.iWidth * 10 + (*cp - '0');
  }
  if (*cp == 'E' || *cp == 'O') s.cModifier = *cp++;
  s.cConv = *cp;
  return *cp ? cp + 1 : cp;
}

void vFormat(Output &o, const char *cpFormat, const tm *spTime, bool bUpper) {
  const char *cp = cpFormat;
  while (*cp && !o.bOverflow) {
    if (*cp != '%') {
      const char *cpNext = strchr(cp, '%');
      const size_t n = cpNext ? static_cast<size_t>(cpNext - cp) : strlen(cp);
      vPut(o, cp, n);
      cp += n;
      continue;
    }
    Spec s;
    const char *cpNext = cpReadSpec(cp, s, bUpper);
    if (!bModifierTaken(s) || !bConvert(o, s, spTime)) vPutUnknown(o, s, cpNext);
    cp = cpNext;
  }
}

} // namespace

size_t cm_strftime(char *cpDst, size_t iSize, const char *cpFormat, const struct tm *spTime) {
  if (cpDst == nullptr || iSize == 0 || cpFormat == nullptr || spTime == nullptr) return 0;
  Output o{cpDst, iSize, 0, false};
  vFormat(o, cpFormat, spTime, false);
  if (o.bOverflow) {
    cpDst[0] = '\0';
    return 0;
  }
  cpDst[o.iUsed] = '\0';
  return o.iUsed;
}
