#include "common/file_rewrite.h"

#include "platform/plat_fs.h"

int iRewriteBegin(FileRewrite *spRewrite, const char *cpPath) {
  spRewrite->fp = nullptr;
  spRewrite->szTemp[0] = '\0';
  if (iPlatResolvePath(cpPath, spRewrite->szTarget, sizeof spRewrite->szTarget) != 0)
    return -1;
  // Renaming would replace a device or a directory, and would let us change
  // a file whose permissions forbid writing it.
  VdFileInfo info;
  if (iPlatFileInfo(spRewrite->szTarget, &info) != 0 || info.iType != kVdFileRegular ||
      !bPlatCanWrite(spRewrite->szTarget))
    return -1;
  spRewrite->fp =
      fpPlatCreateTempNear(spRewrite->szTarget, spRewrite->szTemp, sizeof spRewrite->szTemp);
  return spRewrite->fp ? 0 : -1;
}

int iRewriteWrite(FileRewrite *spRewrite, const void *vpData, size_t iLen) {
  if (spRewrite->fp == nullptr) return -1;
  return fwrite(vpData, 1, iLen, spRewrite->fp) == iLen ? 0 : -1;
}

int iRewriteCommit(FileRewrite *spRewrite) {
  if (spRewrite->fp == nullptr) return -1;
  bool bOk = iPlatKeepFileMode(spRewrite->szTarget, spRewrite->fp) == 0 &&
             iPlatSyncFile(spRewrite->fp) == 0;
  bOk = fclose(spRewrite->fp) == 0 && bOk;
  spRewrite->fp = nullptr;
  if (bOk && iPlatReplaceFile(spRewrite->szTemp, spRewrite->szTarget) == 0) return 0;
  iPlatRemoveFile(spRewrite->szTemp);
  return -1;
}

void vRewriteAbort(FileRewrite *spRewrite) {
  if (spRewrite->fp == nullptr) return;
  fclose(spRewrite->fp);
  spRewrite->fp = nullptr;
  iPlatRemoveFile(spRewrite->szTemp);
}
