/*
 * Splits a Windows-style command line into words, copying each word with a closing zero into the
 * one buffer cpOut and pointing cppWords at it. The first word follows the program-name rule,
 * where quotes only delimit, and every later word follows the argument rule for backslashes and
 * quotes. Out tracks how much is filled and keeps a failure flag that stays set, so the splitter
 * checks it once after each word and on overflow empties the results and returns -1.
 */
#include "common/cmdline_split.h"

namespace {

struct Out {
  char *cpOut;
  size_t iSize;
  size_t n;
  bool bOk;
  // Once n reaches iSize every later put also fails, so the flag stays false until the caller
  // checks it.
  void put(char c) {
    if (n >= iSize) {
      bOk = false;
      return;
    }
    cpOut[n++] = c;
  }
};

bool bBlank(char c) { return c == ' ' || c == '\t'; }

// The program name: quoted up to the next quote, or up to the first blank.
const char *cpProgramWord(const char *cp, Out &o) {
  if (*cp == '"') {
    for (++cp; *cp && *cp != '"'; ++cp) o.put(*cp);
    if (*cp == '"') ++cp;
  } else {
    for (; *cp && !bBlank(*cp); ++cp) o.put(*cp);
  }
  return cp;
}

// One argument word after the program name.
const char *cpArgumentWord(const char *cp, Out &o) {
  bool bQuoted = false;
  while (*cp && (bQuoted || !bBlank(*cp))) {
    if (*cp == '\\') {
      size_t iSlashes = 0;
      while (*cp == '\\') ++iSlashes, ++cp;
      if (*cp == '"') {
        for (size_t i = 0; i < iSlashes / 2; ++i) o.put('\\');
        if (iSlashes % 2) {
          o.put('"');
          ++cp;
        }
      } else {
        for (size_t i = 0; i < iSlashes; ++i) o.put('\\');
      }
    } else if (*cp == '"') {
      // Inside quotes a doubled quote gives one literal quote and quoting goes on.
      if (bQuoted && cp[1] == '"') {
        o.put('"');
        cp += 2;
      } else {
        bQuoted = !bQuoted;
        ++cp;
      }
    } else {
      o.put(*cp++);
    }
  }
  return cp;
}

} // namespace

int iSplitCommandWords(const char *cpCommand, char *cpOut, size_t iSize, char **cppWords,
                       const char **cppRaw, int iMaxWords) {
  if (cpOut == nullptr || iSize == 0 || cppWords == nullptr || iMaxWords < 1) return -1;
  cpOut[0] = '\0';
  cppWords[0] = nullptr;
  if (cpCommand == nullptr) return 0;
  Out o{cpOut, iSize, 0, true};
  const char *cp = cpCommand;
  while (bBlank(*cp)) ++cp;
  int iWords = 0;
  bool bFirst = true;
  while (*cp) {
    // One slot is kept for the closing null, so at most iMaxWords - 1 words fit; with iMaxWords 1
    // any nonblank command returns -1.
    if (iWords + 1 >= iMaxWords) return -1;
    char *cpWord = cpOut + o.n;
    if (cppRaw != nullptr) cppRaw[iWords] = cp;
    cp = bFirst ? cpProgramWord(cp, o) : cpArgumentWord(cp, o);
    o.put('\0');
    if (!o.bOk) {
      cpOut[0] = '\0';
      cppWords[0] = nullptr;
      return -1;
    }
    cppWords[iWords++] = cpWord;
    bFirst = false;
    while (bBlank(*cp)) ++cp;
  }
  cppWords[iWords] = nullptr;
  if (cppRaw != nullptr) cppRaw[iWords] = nullptr;
  return iWords;
}
