// A matcher written from the wildcard rules, to check the daemon's against:
// the pattern becomes a list of tokens and the match a table over (token,
// text position), slow but plainly right.
//
// The rules: "*" takes any run (none included) and "?" one character; an
// asterisk or question mark right after an asterisk takes exactly one
// character; a bracket expression ("!" or "^" negates, a first "]" is a
// member, "a-z" a range unless the "-" stands last, a backslash escapes a
// member) that the pattern ends inside matches nothing; a backslash escapes
// the next character and stands for itself at the very end. Flag 1: "/" in
// the text only matches "/" in the pattern. Flag 2: the backslash is an
// ordinary character. Flag 4: a dot at the start (or after "/" with flag 1)
// is only matched by a dot written in the pattern, up to the first asterisk;
// after it the rule is off. Flag 8: the pattern may match a leading part
// followed by "/". Flag 16: letters without case.
#pragma once

#include "daemon/supervision/fnmatch.h"

#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace vd_fnmatch_reference {

using vd_daemon::kFnmCaseFold;
using vd_daemon::kFnmLeadingDir;
using vd_daemon::kFnmNoEscape;
using vd_daemon::kFnmPathname;
using vd_daemon::kFnmPeriod;

enum TokenKind { kLiteral, kAnyOne, kSet, kStar, kOpenSet };

struct Token {
  TokenKind eKind;
  unsigned char uc;                                         // kLiteral
  bool bNegate;                                             // kSet
  std::vector<std::pair<unsigned char, unsigned char>> vecRanges;  // kSet
  bool bGuardsDot;  // the leading-dot rule still holds here
};

inline unsigned char ucFold(unsigned char uc, int iFlags) {
  return (iFlags & kFnmCaseFold) ? static_cast<unsigned char>(tolower(uc)) : uc;
}

// One member character of a bracket expression at *ip; false at the end.
inline bool bMember(const std::string &s, size_t *ip, int iFlags, unsigned char *ucp) {
  size_t i = *ip;
  if (i < s.size() && s[i] == '\\' && !(iFlags & kFnmNoEscape)) ++i;
  if (i >= s.size()) return false;
  *ucp = static_cast<unsigned char>(s[i]);
  *ip = i + 1;
  return true;
}

inline std::vector<Token> vecTokens(const std::string &sPattern, int iFlags) {
  std::vector<Token> vec;
  bool bAfterStar = false;
  bool bGuard = (iFlags & kFnmPeriod) != 0;
  size_t i = 0;
  while (i < sPattern.size()) {
    Token t{kLiteral, 0, false, {}, bGuard};
    const char c = sPattern[i];
    if (c == '*' || c == '?') {
      ++i;
      t.eKind = (c == '*' && !bAfterStar) ? kStar : kAnyOne;
      if (t.eKind == kStar) bGuard = false;
      bAfterStar = bAfterStar || c == '*';
      vec.push_back(t);
      continue;
    }
    bAfterStar = false;
    if (c == '[') {
      size_t j = i + 1;
      t.eKind = kSet;
      if (j < sPattern.size() && (sPattern[j] == '!' || sPattern[j] == '^')) {
        t.bNegate = true;
        ++j;
      }
      bool bClosed = false;
      for (bool bFirst = true; j < sPattern.size(); bFirst = false) {
        if (sPattern[j] == ']' && !bFirst) {
          ++j;
          bClosed = true;
          break;
        }
        unsigned char ucLow = 0, ucHigh = 0;
        if (!bMember(sPattern, &j, iFlags, &ucLow)) break;
        ucHigh = ucLow;
        if (j + 1 < sPattern.size() && sPattern[j] == '-' && sPattern[j + 1] != ']') {
          ++j;
          if (!bMember(sPattern, &j, iFlags, &ucHigh)) break;
        }
        t.vecRanges.emplace_back(ucLow, ucHigh);
      }
      if (!bClosed) {
        t.eKind = kOpenSet;  // nothing after it can matter
        vec.push_back(t);
        return vec;
      }
      i = j;
    } else if (c == '\\' && !(iFlags & kFnmNoEscape) && i + 1 < sPattern.size()) {
      t.uc = static_cast<unsigned char>(sPattern[i + 1]);
      i += 2;
    } else {
      t.uc = static_cast<unsigned char>(c);
      ++i;
    }
    vec.push_back(t);
  }
  return vec;
}

// Whether the whole text matches, by a table over (token, text position).
inline bool bReferenceMatch(const std::vector<Token> &vecTok, const std::string &sText, int iFlags) {
  const size_t K = vecTok.size(), n = sText.size();
  const bool bPath = (iFlags & kFnmPathname) != 0;
  std::vector<char> vecM((K + 1) * (n + 1)), vecS((K + 1) * (n + 2));
  auto M = [&](size_t k, size_t t) -> char & { return vecM[k * (n + 1) + t]; };
  auto S = [&](size_t k, size_t t) -> char & { return vecS[k * (n + 2) + t]; };
  auto bDot = [&](size_t t) {
    return t < n && sText[t] == '.' && (t == 0 || (bPath && sText[t - 1] == '/'));
  };
  for (size_t t = n + 1; t-- > 0;) {
    const bool bChar = t < n;
    const unsigned char uc = bChar ? static_cast<unsigned char>(sText[t]) : 0;
    const bool bTakable = bChar && !(bPath && uc == '/');
    for (size_t k = K + 1; k-- > 0;) {
      if (k == K) {
        M(k, t) = !bChar || ((iFlags & kFnmLeadingDir) && uc == '/');
        continue;
      }
      const Token &tok = vecTok[k];
      const bool bGuarded = tok.bGuardsDot && bDot(t);
      bool b = false;
      switch (tok.eKind) {
        case kLiteral:
          b = bChar && ucFold(tok.uc, iFlags) == ucFold(uc, iFlags) && M(k + 1, t + 1);
          break;
        case kAnyOne:
          b = bTakable && !bGuarded && M(k + 1, t + 1);
          break;
        case kSet: {
          bool bIn = false;
          for (const auto &r : tok.vecRanges)
            if (ucFold(r.first, iFlags) <= ucFold(uc, iFlags) &&
                ucFold(uc, iFlags) <= ucFold(r.second, iFlags))
              bIn = true;
          b = bTakable && !bGuarded && bIn != tok.bNegate && M(k + 1, t + 1);
          break;
        }
        case kStar:
          S(k, t) = M(k + 1, t) || (bTakable && S(k, t + 1));
          b = !bGuarded && S(k, t);
          break;
        case kOpenSet:
          b = false;
          break;
      }
      M(k, t) = b;
    }
  }
  return M(0, 0) != 0;
}

// Whether the whole text matches the pattern under the flags.
inline bool bMatches(const std::string &sPattern, const std::string &sText, int iFlags) {
  return bReferenceMatch(vecTokens(sPattern, iFlags), sText, iFlags);
}

}  // namespace vd_fnmatch_reference
