// Where the program of a piped command lives: the programs directory first,
// then the search path, without ever changing the current directory (other
// threads may use relative paths meanwhile).
#include "common/pipe_internal.h"
#include "vd_registry.h"

#include "common/path_rules.h"
#include "common/text.h"
#include "platform/plat_env.h"
#include "platform/plat_error.h"
#include "platform/plat_fs.h"
#include "platform/plat_process.h"

#include <cstring>

namespace {

bool bIsType(const char *cpPath, int iType) {
  VdFileInfo info;
  return iPlatFileInfo(cpPath, &info) == 0 && info.iType == iType;
}

// Base directory of relative names: gv_ro_bin when it names a directory,
// else the current directory (as a failed change of directory leaves it).
int iBaseDir(char *cpOut, size_t iSize) {
  char szValue[VD_GLBV_VALUE_SIZE] = "";
  const char *cpValue = glbv('r', "gv_ro_bin", szValue);
  if (cpValue != nullptr && strncmp(cpValue, "???", 3) != 0 && *cpValue != '\0' &&
      bIsType(cpValue, kVdFileDirectory)) {
    return iCopyText(cpOut, iSize, cpValue);
  }
  return iPlatGetCwd(cpOut, iSize);
}

} // namespace

int iPipeResolveProgram(const char *cpExe, const char *cpRest, char *cpApp, size_t iAppSize,
                        char *cpName, size_t iNameSize) {
  cpApp[0] = cpName[0] = '\0';
  if (cpRest == nullptr) cpRest = "";
  if (cpExe == nullptr || *cpExe == '\0') {
    vPlatSetLastError(kPlatErrNotFound, nullptr);
    return -1;
  }
  char szBase[4096];
  char szFull[4096];
  if (iBaseDir(szBase, sizeof szBase) != 0) return -1;
  if (iPathJoinFold(szBase, cpExe, szFull, sizeof szFull) != 0) {
    vPlatSetLastError(kPlatErrNameTooLong, nullptr);
    return -1;
  }
  const size_t iFileName = static_cast<size_t>(cpPathBaseName(szFull) - szFull);
  if (szFull[iFileName] == '\0') {
    vPlatSetLastError(kPlatErrIsDirectory, nullptr);
    return -1;
  }
  // The unresolved rest belongs to the path and to the name alike.
  if (iAppendText(szFull, sizeof szFull, cpRest) != 0 ||
      iCopyText(cpName, iNameSize, szFull + iFileName) != 0 ||
      iCopyText(cpApp, iAppSize, szFull) != 0) {
    vPlatSetLastError(kPlatErrNameTooLong, nullptr);
    return -1;
  }
  // The ending goes by the file's own name: a dot in a directory of the
  // installation ("/opt/varda-1.2/") must not hide "vd_kill.exe" from the
  // daemon. A program that exists only without the ending still runs.
  if (strchr(cpPathBaseName(szFull), '.') == nullptr &&
      iAppendText(cpApp, iAppSize, ".exe") != 0) {
    vPlatSetLastError(kPlatErrNameTooLong, nullptr);
    return -1;
  }
  if (bPathHasDirectory(cpExe) && !bIsType(cpApp, kVdFileRegular) &&
      bIsType(szFull, kVdFileRegular)) {
    iCopyText(cpApp, iAppSize, szFull);  // shorter than what fitted above
  }
  // The installation's own programs keep their ending; tools of the system
  // (ps) have none and live on the search path.
  if (!bPathHasDirectory(cpExe) && *cpRest == '\0' && !bIsType(cpApp, kVdFileRegular)) {
    char szFound[4096];
    if (bIsType(szFull, kVdFileRegular)) {
      iCopyText(cpApp, iAppSize, szFull);  // shorter than what fitted above
    } else if (iPlatFindProgram(cpExe, szFound, sizeof szFound) == 0 &&
               iCopyText(cpApp, iAppSize, szFound) != 0) {
      vPlatSetLastError(kPlatErrNameTooLong, nullptr);
      return -1;
    }
  }
  return 0;
}
