#include "common/file_rewrite.h"

#include "common/text.h"
#include "platform/plat_error.h"
#include "platform/plat_fs.h"
#include "platform/plat_proc.h"

#include <atomic>
#include <cstring>

namespace {

constexpr int kNewTempTries = 100;

std::atomic<unsigned> guTempCounter{0};

// A temporary beside cpPath, created exclusively: unlike the private
// temporary of a replacement, it gets the permissions of any newly created
// file, because no old file lends it its own.
FILE *fpCreateNewTemp(const char *cpPath, char *cpTemp, size_t iSize) {
  int iDirLen = 0;
  for (int i = 0; cpPath[i] != '\0'; ++i)
    if (cpPath[i] == '/' || cpPath[i] == '\\') iDirLen = i + 1;
  for (int i = 0; i < kNewTempTries; ++i) {
    if (iFormatText(cpTemp, iSize, "%.*s.%s.%d.%u", iDirLen, cpPath, cpPath + iDirLen,
                    iPlatGetPid(), guTempCounter.fetch_add(1)) != 0) {
      vPlatSetLastError(kPlatErrNameTooLong, nullptr);
      return nullptr;
    }
    FILE *fp = fpPlatOpenFile(cpTemp, "wbx");
    if (fp != nullptr || iPlatLastError() != kPlatErrExists) return fp;
  }
  return nullptr;
}

} // namespace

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
  spRewrite->fp =
      fpPlatCreateTempNear(spRewrite->szTarget, spRewrite->szTemp, sizeof spRewrite->szTemp);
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
  spRewrite->fp = fpCreateNewTemp(cpPath, spRewrite->szTemp, sizeof spRewrite->szTemp);
  return spRewrite->fp ? 0 : -1;
}

int iRewriteWrite(FileRewrite *spRewrite, const void *vpData, size_t iLen) {
  if (spRewrite->fp == nullptr) return -1;
  return fwrite(vpData, 1, iLen, spRewrite->fp) == iLen ? 0 : -1;
}

int iRewriteCommit(FileRewrite *spRewrite) {
  if (spRewrite->fp == nullptr) return -1;
  bool bOk = (spRewrite->bNew || iPlatKeepFileMode(spRewrite->szTarget, spRewrite->fp) == 0) &&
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
