// cm_strftime: the standard strftime with English names. The conversions
// that carry names or the locale's composite forms are written here; every
// other conversion is numeric and goes to the C library's strftime, which
// gives the same text in every locale.
#include "vd_string.h"

#include "common/export/time_calendar.h"

#include <cctype>
#include <cstring>
#include <ctime>

namespace {

using namespace vd_calendar;

// Room for one converted piece. A field width beyond this is not honoured:
// the whole result then counts as not fitting.
constexpr size_t kPieceSize = 4096;

struct Output {
  char *cpDst;
  size_t iSize;
  size_t iUsed;
  bool bOverflow;
};

void vPut(Output &o, const char *cp, size_t n) {
  if (o.bOverflow) return;
  if (o.iSize == 0 || n > o.iSize - 1 - o.iUsed) {
    o.bOverflow = true;
    return;
  }
  memcpy(o.cpDst + o.iUsed, cp, n);
  o.iUsed += n;
}

struct Spec {
  bool bUpper;   // '^'
  bool bSwap;    // '#'
  char cPad;     // '_', '-', '0' or '+'; 0: the conversion's own padding
  size_t iWidth;
  char cConv;
};

void vFormat(Output &o, const char *cpFormat, const tm *spTime);

const char *cpName(const char *const *apNames, int iCount, int iIndex) {
  return iIndex >= 0 && iIndex < iCount ? apNames[iIndex] : "?";
}

// The abbreviation is the name's first three letters; the "?" of a field out
// of range is shorter than that.
void vPutAbbreviation(Output &o, const char *cpText) { vPut(o, cpText, strnlen(cpText, 3)); }

// The text of a conversion that this file writes itself; false for the
// numeric ones.
bool bOwnPiece(const Spec &s, const tm *spTime, Output &o) {
  const char *cpComposite = nullptr;
  switch (s.cConv) {
  case 'a': vPutAbbreviation(o, cpName(kDayNames, 7, spTime->tm_wday)); return true;
  case 'A': {
    const char *cp = cpName(kDayNames, 7, spTime->tm_wday);
    vPut(o, cp, strlen(cp));
    return true;
  }
  case 'b':
  case 'h': vPutAbbreviation(o, cpName(kMonthNames, 12, spTime->tm_mon)); return true;
  case 'B': {
    const char *cp = cpName(kMonthNames, 12, spTime->tm_mon);
    vPut(o, cp, strlen(cp));
    return true;
  }
  case 'p': vPut(o, spTime->tm_hour >= 12 ? "PM" : "AM", 2); return true;
  case 'P': vPut(o, spTime->tm_hour >= 12 ? "pm" : "am", 2); return true;
  case 'c': cpComposite = "%a %b %e %H:%M:%S %Y"; break;
  case 'x': cpComposite = "%m/%d/%y"; break;
  case 'X': cpComposite = "%H:%M:%S"; break;
  case 'r': cpComposite = "%I:%M:%S %p"; break;
  default: return false;
  }
  vFormat(o, cpComposite, spTime);
  return true;
}

void vApplyCase(const Spec &s, char *cp, size_t n) {
  const bool bNames = strchr("aAbBh", s.cConv) != nullptr;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(cp[i]);
    if (s.bSwap && s.cConv == 'p')
      cp[i] = static_cast<char>(tolower(c));
    else if (s.bUpper || (s.bSwap && bNames))
      cp[i] = static_cast<char>(toupper(c));
  }
}

// Writes a named or composite conversion with the flags and width applied.
bool bWriteOwn(Output &o, const Spec &s, const tm *spTime) {
  char szPiece[kPieceSize];
  Output p{szPiece, sizeof szPiece, 0, false};
  if (!bOwnPiece(s, spTime, p)) return false;
  if (p.bOverflow || s.iWidth >= kPieceSize) {
    o.bOverflow = true;
    return true;
  }
  vApplyCase(s, szPiece, p.iUsed);
  // Texts are padded to the width also under '-', which only takes the
  // padding off numbers.
  const char cPad = s.cPad == '0' || s.cPad == '+' ? '0' : ' ';
  for (size_t i = p.iUsed; i < s.iWidth; ++i) vPut(o, &cPad, 1);
  vPut(o, szPiece, p.iUsed);
  return true;
}

// Hands one numeric conversion, written as in the format but without the E
// and O modifiers, to the C library.
void vWriteNumeric(Output &o, const char *cpStart, const char *cpEnd, const Spec &s,
                   const tm *spTime) {
  char szSpec[64];
  size_t n = 0;
  for (const char *cp = cpStart; cp < cpEnd && n < sizeof szSpec - 2; ++cp)
    if (*cp != 'E' && *cp != 'O') szSpec[n++] = *cp;
  szSpec[n] = '\0';
  if (s.iWidth >= kPieceSize || static_cast<size_t>(cpEnd - cpStart) >= sizeof szSpec - 2) {
    o.bOverflow = true;
    return;
  }
  char szPiece[kPieceSize];
  // A result of 0 is an empty conversion: the piece is larger than any
  // output the width allows.
  size_t iLength = strftime(szPiece, sizeof szPiece, szSpec, spTime);
  vPut(o, szPiece, iLength);
}

// Reads "%[flags][width][E|O]c" at cp (on the '%'); returns the character
// after it.
const char *cpReadSpec(const char *cp, Spec &s) {
  s = Spec{false, false, 0, 0, '\0'};
  ++cp;
  for (;; ++cp) {
    if (*cp == '^') s.bUpper = true;
    else if (*cp == '#') s.bSwap = true;
    else if (*cp == '_' || *cp == '0' || *cp == '+' || *cp == '-') s.cPad = *cp;
    else break;
  }
  for (; *cp >= '0' && *cp <= '9'; ++cp)
    if (s.iWidth < kPieceSize) s.iWidth = s.iWidth * 10 + static_cast<size_t>(*cp - '0');
  if (*cp == 'E' || *cp == 'O') ++cp;
  s.cConv = *cp;
  return *cp ? cp + 1 : cp;
}

void vFormat(Output &o, const char *cpFormat, const tm *spTime) {
  const char *cp = cpFormat;
  while (*cp && !o.bOverflow) {
    if (*cp != '%') {
      const char *cpNext = strchr(cp, '%');
      size_t n = cpNext ? static_cast<size_t>(cpNext - cp) : strlen(cp);
      vPut(o, cp, n);
      cp += n;
      continue;
    }
    Spec s;
    const char *cpNext = cpReadSpec(cp, s);
    if (!bWriteOwn(o, s, spTime)) vWriteNumeric(o, cp, cpNext, s, spTime);
    cp = cpNext;
  }
}

} // namespace

size_t cm_strftime(char *cpDst, size_t iSize, const char *cpFormat, const struct tm *spTime) {
  if (cpDst == nullptr || iSize == 0 || cpFormat == nullptr || spTime == nullptr) return 0;
  Output o{cpDst, iSize, 0, false};
  vFormat(o, cpFormat, spTime);
  if (o.bOverflow) {
    cpDst[0] = '\0';
    return 0;
  }
  cpDst[o.iUsed] = '\0';
  return o.iUsed;
}
