/*
 * Writes the PID file through a FileRewrite. Each change builds the complete new contents,
 * optionally starting with a copy of the old bytes, and then commits them in one step or aborts
 * and leaves the file as it was. Create, append and halt go through iReplace; a key change is
 * formatted here as key=value and handed to the INI library. Every failure is traced with the
 * system's error text and returns -1.
 */
#include "daemon/supervision/pidfile.h"

#include "common/file_rewrite.h"
#include "common/text.h"
#include "platform/plat_error.h"
#include "platform/plat_fs.h"
#include "vd_inifile.h"
#include "vd_trace.h"

#include <cstring>

namespace {

// A PID file line is a short key and a pid or a state word; anything longer
// is refused rather than written cut.
constexpr size_t kLineWidth = 512;
constexpr size_t kCopyChunk = 4096;

// Refuses a null or empty key, a null value, or a line that does not fit kLineWidth, and traces
// the key, so a cut line is never written.
bool bFormatLine(char *cpLine, const char *cpKey, const char *cpValue) {
  if (cpKey == nullptr || cpKey[0] == '\0' || cpValue == nullptr ||
      iFormatText(cpLine, kLineWidth, "%s=%s", cpKey, cpValue) != 0) {
    vTrace(1, "iPidFile() LINE FOR KEY '%s' DOES NOT FIT", cpKey ? cpKey : "");
    return false;
  }
  return true;
}

void vPidText(char *cpOut, size_t iSize, long lPid) { iFormatText(cpOut, iSize, "%ld", lPid); }

int iWriteFailed(const char *cpPidFile) {
  vTrace(1, "iPidFile() COULD NOT WRITE '%s': %s", cpPidFile ? cpPidFile : "",
         cpPlatLastErrorText());
  return -1;
}

bool bWriteLine(FileRewrite *spRewrite, const char *cpLine) {
  return iRewriteWrite(spRewrite, cpLine, strlen(cpLine)) == 0 &&
         iRewriteWrite(spRewrite, "\n", 1) == 0;
}

// The present contents of the file that spRewrite replaces, as they are.
bool bCopyOld(FileRewrite *spRewrite, const char *cpPidFile) {
  // When bNew is set there is nothing to copy. Otherwise the old file is read in kCopyChunk
  // pieces, and a read error fails the whole rewrite.
  if (spRewrite->bNew) return true;
  FILE *fp = fpPlatOpenFile(cpPidFile, "rb");
  if (fp == nullptr) return false;
  char achChunk[kCopyChunk];
  bool bOk = true;
  size_t n;
  while (bOk && (n = fread(achChunk, 1, sizeof achChunk, fp)) > 0)
    bOk = iRewriteWrite(spRewrite, achChunk, n) == 0;
  bOk = bOk && !ferror(fp);
  fclose(fp);
  return bOk;
}

// The new file: the old contents when bKeepOld, then the lines.
int iReplace(const char *cpPidFile, bool bKeepOld, const char *const *cppLines, int iCount) {
  if (cpPidFile == nullptr || cpPidFile[0] == '\0' || iCount < 0 ||
      (iCount > 0 && cppLines == nullptr)) {
    // Bad arguments set an invalid-argument error first, so the trace line carries a reason.
    vPlatSetLastError(kPlatErrInvalid, nullptr);
    return iWriteFailed(cpPidFile);
  }
  FileRewrite sRewrite;
  if (iRewriteBeginOrCreate(&sRewrite, cpPidFile) != 0) return iWriteFailed(cpPidFile);
  // Any failed step, including a null entry in cppLines, aborts the rewrite so the old file
  // survives untouched.
  bool bOk = !bKeepOld || bCopyOld(&sRewrite, cpPidFile);
  for (int i = 0; bOk && i < iCount; ++i)
    bOk = cppLines[i] != nullptr && bWriteLine(&sRewrite, cppLines[i]);
  if (!bOk) {
    vRewriteAbort(&sRewrite);
    return iWriteFailed(cpPidFile);
  }
  return iRewriteCommit(&sRewrite) == 0 ? 0 : iWriteFailed(cpPidFile);
}

}  // namespace

int iPidFileCreate(const char *cpPidFile) {
  const char *cpLine = kPidSection;
  return iReplace(cpPidFile, false, &cpLine, 1);
}

int iPidFileAppend(const char *cpPidFile, const char *cpKey, const char *cpValue) {
  char szLine[kLineWidth];
  if (!bFormatLine(szLine, cpKey, cpValue)) return -1;
  const char *cpLine = szLine;
  // The new file is the old contents plus this one line; for a file that did not exist, no old
  // contents are copied, so it holds only this line.
  return iReplace(cpPidFile, true, &cpLine, 1);
}

int iPidFileAppendPid(const char *cpPidFile, const char *cpKey, long lPid) {
  char szPid[32];
  vPidText(szPid, sizeof szPid, lPid);
  return iPidFileAppend(cpPidFile, cpKey, szPid);
}

int iPidFileChange(const char *cpPidFile, const char *cpKey, const char *cpValue) {
  char szLine[kLineWidth];
  if (!bFormatLine(szLine, cpKey, cpValue)) return -1;
  // The file library's key change already replaces the file whole.
  return iChangeIniKey(cpPidFile, kPidSection, szLine);
}

int iPidFileChangePid(const char *cpPidFile, const char *cpKey, long lPid) {
  char szPid[32];
  vPidText(szPid, sizeof szPid, lPid);
  return iPidFileChange(cpPidFile, cpKey, szPid);
}

int iPidFileReplace(const char *cpPidFile, const char *const *cppLines, int iCount) {
  return iReplace(cpPidFile, false, cppLines, iCount);
}

int iPidFileHalt(const char *cpPidFile) {
  char szStatus[kLineWidth];
  if (!bFormatLine(szStatus, kPidStatusKey, kPidHalt)) return -1;
  const char *const cppLines[] = {kPidSection, szStatus};
  return iReplace(cpPidFile, false, cppLines, 2);
}
