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

// Takes the run of asterisks and question marks that follows an asterisk:
// each takes one character of the text, so "**" needs a non-empty text.
// False when the text runs out or, with slashes special, reaches one.
bool bTakeStarRun(const char **cppPattern, const char **cppText, int iFlags) {
  const char *cp = *cppPattern;
  const char *cpText = *cppText;
  for (; *cp == '*' || *cp == '?'; ++cp, ++cpText)
    if (*cpText == '\0' || ((iFlags & kFnmPathname) && *cpText == '/')) return false;
  *cppPattern = cp;
  *cppText = cpText;
  return true;
}

// How one pattern element (not an asterisk) at *cppPattern fares against
// the text at *cppText; on a match both move past what they took.
enum class Step { kMatched, kFailed, kNeverMatches };

Step eMatchElement(const char **cppPattern, const char **cppText, const char *cpStart,
                   int iFlags) {
  const char *cp = *cppPattern;
  const char *cpText = *cppText;
  const bool bPathname = (iFlags & kFnmPathname) != 0;
  char c = *cp++;
  switch (c) {
    case '?':
      if (*cpText == '\0' || (bPathname && *cpText == '/')) return Step::kFailed;
      if (bProtectedDot(cpText, cpStart, iFlags)) return Step::kFailed;
      break;
    case '[': {
      if (*cpText == '\0' || (bPathname && *cpText == '/')) return Step::kFailed;
      if (bProtectedDot(cpText, cpStart, iFlags)) return Step::kFailed;
      const char *cpEnd = nullptr;
      const int iResult = iMatchBracket(cp, *cpText, iFlags, &cpEnd);
      // Every match has to pass this element, so none is possible.
      if (iResult == kBracketOpen) return Step::kNeverMatches;
      if (iResult != kBracketMatch) return Step::kFailed;
      cp = cpEnd;
      break;
    }
    case '\\':
      // A backslash at the very end stands for itself.
      if (!(iFlags & kFnmNoEscape) && *cp != '\0') c = *cp++;
      [[fallthrough]];
    default:
      if (*cpText == '\0' || cFold(c, iFlags) != cFold(*cpText, iFlags)) return Step::kFailed;
      break;
  }
  *cppPattern = cp;
  *cppText = cpText + 1;
  return Step::kMatched;
}

// The end of the pattern reached at cpText.
bool bAtEnd(const char *cpText, int iFlags) {
  return *cpText == '\0' || ((iFlags & kFnmLeadingDir) && *cpText == '/');
}

}  // namespace

// Greedy matching with one pending asterisk: a mismatch lets the latest
// asterisk take one more character and retries what follows it, and never
// goes back to an earlier one. Whatever an earlier asterisk could take
// instead, the latest one can take as well (with slashes special, a slash
// bounds both alike), so this finds every match, in at most pattern times
// text steps where trying each position of each asterisk in turn takes
// exponential time. The leading-dot rule holds up to the first asterisk,
// which also never starts on a protected dot.
int fnmatch(const char *cpPattern, const char *cpText, int iFlags) {
  if (cpPattern == nullptr || cpText == nullptr) return kFnmNoMatch;
  const char *cpStart = cpText;
  const char *cpStarPattern = nullptr;  // the pattern after the latest asterisk
  const char *cpStarText = nullptr;     // where the text after it begins now
  for (;;) {
    bool bFailed = false;
    if (*cpPattern == '*') {
      ++cpPattern;
      if (bProtectedDot(cpText, cpStart, iFlags) ||
          !bTakeStarRun(&cpPattern, &cpText, iFlags)) {
        bFailed = true;
      } else {
        iFlags &= ~kFnmPeriod;
        if (*cpPattern == '\0') {
          // At the end it takes the rest, which a slash may end early.
          if ((iFlags & kFnmPathname) && !(iFlags & kFnmLeadingDir) &&
              strchr(cpText, '/') != nullptr)
            return kFnmNoMatch;
          return kFnmMatch;
        }
        cpStarPattern = cpPattern;
        cpStarText = cpText;
        continue;
      }
    } else if (*cpPattern == '\0') {
      if (bAtEnd(cpText, iFlags)) return kFnmMatch;
      bFailed = true;
    } else {
      const Step eStep = eMatchElement(&cpPattern, &cpText, cpStart, iFlags);
      if (eStep == Step::kNeverMatches) return kFnmNoMatch;
      bFailed = eStep == Step::kFailed;
    }
    if (!bFailed) continue;
    // The latest asterisk takes one more character, never a slash when
    // slashes are special.
    if (cpStarPattern == nullptr || *cpStarText == '\0' ||
        ((iFlags & kFnmPathname) && *cpStarText == '/'))
      return kFnmNoMatch;
    cpPattern = cpStarPattern;
    cpText = ++cpStarText;
  }
}

}  // namespace vd_daemon
