#include "vd_registry.h"
#include "vd_string.h"

#include "common/text.h"
#include "platform/plat_fs.h"

#include <cstring>
#include <initializer_list>

namespace {

// One fgets piece: a longer line is read as several pieces.
constexpr int kLineSize = 512;
// A path is resolved in place; the buffer holds any value a global variable
// can have (255 characters) in front of the longest accepted rest.
constexpr size_t kPathMax = 1023;
constexpr size_t kResolvedSize = kPathMax + VD_GLBV_VALUE_SIZE + 1;

struct SearchPattern {
  const char *cpFirst;
  const char *cpSecond;
  char cMode;
  bool bReturnLine;
};

FILE *fpOpenResolved(const char *cpPath) {
  if (cpPath == nullptr || strlen(cpPath) > kPathMax) return nullptr;
  char szPath[kResolvedSize];
  iCopyText(szPath, sizeof szPath, cpPath);
  resolve_glbv(szPath);
  return fpPlatOpenFile(szPath, "r");
}

// Cuts the caller's pattern into its terms, in place.
SearchPattern tSplitPattern(char *cpPattern) {
  SearchPattern t{cpPattern, "", VD_SEEK_PLAIN, false};
  size_t n = strlen(cpPattern);
  if (n > 0 && cpPattern[n - 1] == '^') {
    cpPattern[n - 1] = '\0';
    t.bReturnLine = true;
  }
  struct Joiner {
    const char *cpText;
    char cMode;
  };
  for (const Joiner &j : {Joiner{"|AND|", VD_SEEK_AND}, Joiner{"|OR|", VD_SEEK_OR}}) {
    char *cp = strstr(cpPattern, j.cpText);
    if (cp == nullptr) continue;
    *cp = '\0';
    t.cpSecond = cp + strlen(j.cpText);
    t.cMode = j.cMode;
    break;
  }
  return t;
}

bool bMatches(const char *cpLine, const char *cpFirst, const char *cpSecond, char cMode) {
  const bool bFirst = strstr(cpLine, cpFirst) != nullptr;
  if (cMode == VD_SEEK_AND) return bFirst && strstr(cpLine, cpSecond) != nullptr;
  if (cMode == VD_SEEK_OR) return bFirst || strstr(cpLine, cpSecond) != nullptr;
  return bFirst;
}

// The matching line replaces the pattern. Only a line end is dropped: the
// last line of a file, or a piece of a long line, may have none.
void vReturnLine(char *cpPattern, const char *cpLine) {
  size_t n = strlen(cpLine);
  if (n > 0 && cpLine[n - 1] == '\n') --n;
  memcpy(cpPattern, cpLine, n);
  cpPattern[n] = '\0';
}

int iSearch(const char *cpPath, char *cpPattern, bool bLast) {
  if (cpPattern == nullptr) return 0;
  FILE *fp = fpOpenResolved(cpPath);
  if (fp == nullptr) return 0;
  const SearchPattern t = tSplitPattern(cpPattern);
  char szLine[kLineSize];
  char szFound[kLineSize];
  int iFound = 0;
  while (i_SEEK_STRING(fp, szLine, t.cpFirst, t.cpSecond, t.cMode)) {
    iFound = 1;
    iCopyText(szFound, sizeof szFound, szLine);
    if (!bLast) break;
  }
  fclose(fp);
  if (iFound && t.bReturnLine) vReturnLine(cpPattern, szFound);
  return iFound;
}

} // namespace

int i_SEEK_STRING(FILE *fp, char *cpLine, const char *cpFirst, const char *cpSecond,
                  char cMode) {
  if (fp == nullptr || cpLine == nullptr) return 0;
  if (cpFirst == nullptr) cpFirst = "";
  if (cpSecond == nullptr) cpSecond = "";
  while (fgets(cpLine, kLineSize, fp) != nullptr) {
    if (bMatches(cpLine, cpFirst, cpSecond, cMode)) return 1;
  }
  cpLine[0] = '\0';
  return 0;
}

int file_search(const char *cpPath, char *cpPattern) { return iSearch(cpPath, cpPattern, false); }

int file_rev_search(const char *cpPath, char *cpPattern) {
  return iSearch(cpPath, cpPattern, true);
}
