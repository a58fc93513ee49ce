/*
 * Writes one line of text to a file, either appending or truncating it. The mode name is looked up
 * in a fixed table that gives the fopen mode, and the two _NO_NL modes leave out the line feed.
 */
#include "vd_inifile.h"

#include "common/inifile_diag.h"
#include "platform/plat_fs.h"

#include <cstdio>
#include <cstring>

namespace {

struct WriteMode {
  const char *cpMode;
  const char *cpOpen;
  bool bLineEnd;
};

constexpr WriteMode kWriteModes[] = {
    {"a", "a", true},
    {"w", "w", true},
    {"a_NO_NL", "a", false},
    {"w_NO_NL", "w", false},
};

// Matches the name exactly and with case; an unknown mode gives nullptr.
const WriteMode *spFindMode(const char *cpMode) {
  for (const WriteMode &m : kWriteModes)
    if (strcmp(cpMode, m.cpMode) == 0) return &m;
  return nullptr;
}

} // namespace

int iWriteLine(const char *cpPath, const char *cpMode, const char *cpLine) {
  if (cpPath == nullptr || cpMode == nullptr || cpLine == nullptr) return -1;
  const WriteMode *spMode = spFindMode(cpMode);
  if (spMode == nullptr) {
    printf("Wrong mode %s. Try a or w\n", cpMode);
    return -1;
  }
  const size_t iLen = strlen(cpLine);
  if (iLen > VD_WRITE_LINE_MAX) {
    printf("LINE TOO LONG %d (ONLY 2047 bytes)\n", iPrintLength(iLen));
    return -1;
  }
  FILE *fp = fpPlatOpenFile(cpPath, spMode->cpOpen);
  if (fp == nullptr) {
    printf("Could not open %s\n", cpPath);
    return -1;
  }
  // Each write runs even after an earlier one failed, and fclose always runs, so the file is
  // closed before any failure is reported.
  bool bOk = fwrite(cpLine, 1, iLen, fp) == iLen;
  if (spMode->bLineEnd) bOk = fputc('\n', fp) != EOF && bOk;
  bOk = fclose(fp) == 0 && bOk;
  if (!bOk) {
    printf("Could not write %s\n", cpPath);
    return -1;
  }
  return 0;
}
