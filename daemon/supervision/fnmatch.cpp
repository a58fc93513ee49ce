#include "daemon/supervision/fnmatch.h"

#include <cctype>
#include <cstring>

namespace vd_daemon {
namespace {

constexpr int kBracketNoMatch = 0;
constexpr int kBracketMatch = 1;
constexpr int kBracketOpen = -1;  // the pattern ended inside the expression

unsigned char cFold(char c, int iFlags) {
  unsigned char uc = static_cast<unsigned char>(c);
  return (iFlags & kFnmCaseFold) ? static_cast<unsigned char>(tolower(uc)) : uc;
}

// A dot at the start of the text, or after a slash when slashes are special,
// is only ever matched by a dot written in the pattern.
bool bProtectedDot(const char *cpText, const char *cpStart, int iFlags) {
  if (!(iFlags & kFnmPeriod) || *cpText != '.') return false;
  return cpText == cpStart || ((iFlags & kFnmPathname) && cpText[-1] == '/');
}

// Takes one character of a bracket expression at *cppPattern, honouring an
// escape. False when the pattern ends there.
bool bTakeSetChar(const char **cppPattern, int iFlags, char *cpOut) {
  const char *cp = *cppPattern;
  if (*cp == '\0') return false;
  if (*cp == '\\' && !(iFlags & kFnmNoEscape)) {
    ++cp;
    if (*cp == '\0') return false;
  }
  *cpOut = *cp;
  *cppPattern = cp + 1;
  return true;
}

// Matches cText against the bracket expression that starts right after its
// "[" at cpPattern; *cppEnd gets the position after the closing "]". The
// whole expression is always scanned, so an unterminated one is seen even
// when an earlier member matched.
int iMatchBracket(const char *cpPattern, char cText, int iFlags, const char **cppEnd) {
  const char *cp = cpPattern;
  const bool bNegate = *cp == '!' || *cp == '^';
  if (bNegate) ++cp;
  const unsigned char uText = cFold(cText, iFlags);
  bool bMatched = false;
  bool bFirst = true;
  for (;;) {
    if (*cp == '\0') return kBracketOpen;
    // The first member may be "]" itself; any later "]" closes the set.
    if (*cp == ']' && !bFirst) {
      ++cp;
      break;
    }
    bFirst = false;
    char cLow = 0;
    if (!bTakeSetChar(&cp, iFlags, &cLow)) return kBracketOpen;
    char cHigh = cLow;
    // "-" before the closing "]" (or the end) is an ordinary member.
    if (cp[0] == '-' && cp[1] != ']' && cp[1] != '\0') {
      ++cp;
      if (!bTakeSetChar(&cp, iFlags, &cHigh)) return kBracketOpen;
    }
    if (cFold(cLow, iFlags) <= uText && uText <= cFold(cHigh, iFlags)) bMatched = true;
  }
  *cppEnd = cp;
  return bMatched != bNegate ? kBracketMatch : kBracketNoMatch;
}

// Whether the text character could start a match of the pattern that
// follows an asterisk; a bracket expression is always worth a try.
bool bMayStartAt(const char *cpPattern, char cText, int iFlags) {
  char c = *cpPattern;
  if (c == '[') return true;
  if (c == '\\' && !(iFlags & kFnmNoEscape) && cpPattern[1] != '\0') c = cpPattern[1];
  return cFold(c, iFlags) == cFold(cText, iFlags);
}

int iMatchFrom(const char *cpPattern, const char *cpText, const char *cpStart, int iFlags);

// An asterisk at cpPattern (already passed) against the text at cpText.
int iMatchStar(const char *cpPattern, const char *cpText, const char *cpStart, int iFlags) {
  if (bProtectedDot(cpText, cpStart, iFlags)) return kFnmNoMatch;
  const bool bPathname = (iFlags & kFnmPathname) != 0;
  // Asterisks and question marks right after an asterisk take one character
  // each, so "**" needs a non-empty text.
  while (*cpPattern == '*' || *cpPattern == '?') {
    if (*cpText == '\0' || (bPathname && *cpText == '/')) return kFnmNoMatch;
    ++cpPattern;
    ++cpText;
  }
  if (*cpPattern == '\0') {
    if (bPathname && !(iFlags & kFnmLeadingDir) && strchr(cpText, '/') != nullptr)
      return kFnmNoMatch;
    return kFnmMatch;
  }
  const int iRestFlags = iFlags & ~kFnmPeriod;
  for (const char *cp = cpText; *cp != '\0'; ++cp) {
    if (bMayStartAt(cpPattern, *cp, iFlags) &&
        iMatchFrom(cpPattern, cp, cpStart, iRestFlags) == kFnmMatch)
      return kFnmMatch;
    // The asterisk itself never spans a slash when slashes are special.
    if (bPathname && *cp == '/') break;
  }
  return kFnmNoMatch;
}

int iMatchFrom(const char *cpPattern, const char *cpText, const char *cpStart, int iFlags) {
  const bool bPathname = (iFlags & kFnmPathname) != 0;
  for (;;) {
    char c = *cpPattern++;
    switch (c) {
      case '\0':
        if (*cpText == '\0') return kFnmMatch;
        return ((iFlags & kFnmLeadingDir) && *cpText == '/') ? kFnmMatch : kFnmNoMatch;
      case '?':
        if (*cpText == '\0' || (bPathname && *cpText == '/')) return kFnmNoMatch;
        if (bProtectedDot(cpText, cpStart, iFlags)) return kFnmNoMatch;
        ++cpText;
        break;
      case '*':
        return iMatchStar(cpPattern, cpText, cpStart, iFlags);
      case '[': {
        if (*cpText == '\0' || (bPathname && *cpText == '/')) return kFnmNoMatch;
        if (bProtectedDot(cpText, cpStart, iFlags)) return kFnmNoMatch;
        const char *cpEnd = nullptr;
        if (iMatchBracket(cpPattern, *cpText, iFlags, &cpEnd) != kBracketMatch)
          return kFnmNoMatch;
        cpPattern = cpEnd;
        ++cpText;
        break;
      }
      case '\\':
        // A backslash at the very end stands for itself.
        if (!(iFlags & kFnmNoEscape) && *cpPattern != '\0') c = *cpPattern++;
        [[fallthrough]];
      default:
        if (*cpText == '\0' || cFold(c, iFlags) != cFold(*cpText, iFlags)) return kFnmNoMatch;
        ++cpText;
        break;
    }
  }
}

}  // namespace

int fnmatch(const char *cpPattern, const char *cpText, int iFlags) {
  if (cpPattern == nullptr || cpText == nullptr) return kFnmNoMatch;
  return iMatchFrom(cpPattern, cpText, cpText, iFlags);
}

}  // namespace vd_daemon
