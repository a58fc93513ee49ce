#include "vd_process.h"
#include "vd_registry.h"
#include "vd_trace.h"

#include "common/shell_quote.h"
#include "common/text.h"
#include "platform/plat_proc.h"
#include "platform/plat_shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kLineSize = 256; // lines of at most 255 characters

enum LastLineResult { kMissing = -1, kEmpty = -2, kFound = 0 };

// Runs vd_list for our own pid into a temporary file and gives its last line
// (cut to 255 characters). The file is always removed.
int iParentLastLine(char *cpLine) {
  cpLine[0] = '\0';
  char szDir[VD_GLBV_VALUE_SIZE];
  glbv('r', "gv_rw_tmp", szDir);
  if (strncmp(szDir, "???", 3) == 0) {
    vTraceDebug("get_parent: gv_rw_tmp has no value");
    return kMissing;
  }
  char szFile[512];
  char szQuoted[512];
  char szCmd[256];
  if (iFormatText(szFile, sizeof szFile, "%sget_ppid_%d.tmp", szDir, iPlatGetPid()) != 0 ||
      iQuoteShellWord(szQuoted, sizeof szQuoted, szFile) != 0) {
    vTraceDebug("get_parent: temporary file name too long");
    return kMissing;
  }
  // A cut command could write anywhere: it runs only whole.
  if (iFormatText(szCmd, sizeof szCmd, "vd_list %d > %s", iPlatGetPid(), szQuoted) == 0) {
    iPlatSystem(szCmd);
  } else {
    vTraceDebug("get_parent: command too long, vd_list not run");
  }
  FILE *fp = fopen(szFile, "r");
  if (fp == nullptr) {
    remove(szFile);
    return kMissing;
  }
  char szPiece[kLineSize];
  bool bAny = false;
  bool bLineStart = true;
  while (fgets(szPiece, sizeof szPiece, fp) != nullptr) {
    bAny = true;
    size_t n = strlen(szPiece);
    bool bEnds = n > 0 && szPiece[n - 1] == '\n';
    // Only the first 255 characters of a line count; the rest is skipped.
    if (bLineStart) iCopyText(cpLine, kLineSize, szPiece);
    bLineStart = bEnds;
  }
  fclose(fp);
  remove(szFile);
  if (!bAny) return kEmpty;
  size_t n = strlen(cpLine);
  while (n > 0 && (cpLine[n - 1] == '\n' || cpLine[n - 1] == '\r')) cpLine[--n] = '\0';
  return kFound;
}

} // namespace

int get_parent_info(char *cpOut, int iSize) {
  if (cpOut == nullptr || iSize <= 0) return -1;
  size_t iOutSize = static_cast<size_t>(iSize);
  iCopyText(cpOut, iOutSize, "no higher process found");
  char szLine[kLineSize];
  int rc = iParentLastLine(szLine);
  if (rc == kMissing) {
    iCopyText(cpOut, iOutSize, "vd_list output file missing");
    return -1;
  }
  if (rc == kEmpty) {
    iCopyText(cpOut, iOutSize, "vd_list output file is empty");
    return -1;
  }
  static const char kLabel[] = "parent process:";
  const char *cp = strstr(szLine, kLabel);
  if (cp != nullptr) {
    // Behind the label and its one blank; a line that ends at the label
    // gives the empty text.
    cp += sizeof kLabel - 1;
    if (*cp != '\0') ++cp;
    iCopyText(cpOut, iOutSize, cp);
  } else {
    iCopyText(cpOut, iOutSize, szLine);
  }
  return 1;
}

int get_parent_pid(void) {
  char szLine[kLineSize];
  if (iParentLastLine(szLine) != kFound) return -1;
  const char *cp = strstr(szLine, "(PPID=");
  if (cp == nullptr) return 0;
  cp += 6;
  // Digits up to the ")" or, without one, to the line's end; at most 9.
  int iPid = 0;
  for (int i = 0; i < 9 && cp[i] >= '0' && cp[i] <= '9'; ++i) iPid = iPid * 10 + (cp[i] - '0');
  return iPid;
}
