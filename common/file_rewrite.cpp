#include "common/file_rewrite.h"

#include "common/text.h"
#include "platform/plat_error.h"
#include "platform/plat_fs.h"


int iRewriteBegin(FileRewrite *spRewrite, const char *cpPath) {
  spRewrite->fp = nullptr;
  spRewrite->bNew = false;
  spRewrite->szTemp[0] = '\0';
  if (iPlatResolvePath(cpPath, spRewrite->szTarget, sizeof spRewrite->szTarget) != 0)
    return -1;
  // Renaming would replace a device or a directory, and would let us change
  // a file whose permissions forbid writing it.
  VdFileInfo info;
  if (iPlatFileInfo(spRewrite->szTarget, &info) != 0 || info.iType != kVdFileRegular ||
      !bPlatCanWrite(spRewrite->szTarget))
    return -1;
  spRewrite->fp = fpPlatTakeTempNear(spRewrite->szTarget, false, spRewrite->szTemp,
                                     sizeof spRewrite->szTemp);
  return spRewrite->fp ? 0 : -1;
}

int iRewriteBeginOrCreate(FileRewrite *spRewrite, const char *cpPath) {
  VdFileInfo info;
  if (iPlatFileInfo(cpPath, &info) == 0 || !bPlatErrNotFound(iPlatLastError()))
    return iRewriteBegin(spRewrite, cpPath);
  spRewrite->fp = nullptr;
  spRewrite->bNew = true;
  spRewrite->szTemp[0] = '\0';
  if (iCopyText(spRewrite->szTarget, sizeof spRewrite->szTarget, cpPath) != 0) {
    vPlatSetLastError(kPlatErrNameTooLong, nullptr);
    return -1;
  }
  spRewrite->fp = fpPlatTakeTempNear(cpPath, true, spRewrite->szTemp, sizeof spRewrite->szTemp);
  return spRewrite->fp ? 0 : -1;
}

int iRewriteWrite(FileRewrite *spRewrite, const void *vpData, size_t iLen) {
  if (spRewrite->fp == nullptr) return -1;
  return fwrite(vpData, 1, iLen, spRewrite->fp) == iLen ? 0 : -1;
}

// The temporary is renamed or removed while still open: closing it lets the
// next writer take it over.
int iRewriteCommit(FileRewrite *spRewrite) {
  if (spRewrite->fp == nullptr) return -1;
  const bool bOk =
      (spRewrite->bNew || iPlatKeepFileMode(spRewrite->szTarget, spRewrite->fp) == 0) &&
      iPlatSyncFile(spRewrite->fp) == 0 &&
      iPlatReplaceFile(spRewrite->szTemp, spRewrite->szTarget) == 0;
  if (!bOk) iPlatRemoveFile(spRewrite->szTemp);
  // Everything was flushed: closing has nothing left to fail on.
  fclose(spRewrite->fp);
  spRewrite->fp = nullptr;
  return bOk ? 0 : -1;
}

void vRewriteAbort(FileRewrite *spRewrite) {
  if (spRewrite->fp == nullptr) return;
  iPlatRemoveFile(spRewrite->szTemp);
  fclose(spRewrite->fp);
  spRewrite->fp = nullptr;
}
