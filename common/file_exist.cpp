/*
 * Tells whether a path exists (0) or not (-1); a positive mode also reports what it is: 101 writes
 * its type word and 102 its size back into the path buffer, modes up to 100 print both, and modes
 * above 102 print nothing.
 */
#include "vd_inifile.h"

#include "common/text.h"
#include "platform/plat_fs.h"

#include <cstdio>

namespace {

// A type with no word gives an empty string, which mode 101 then writes back.
const char *cpTypeWord(int iType) {
  switch (iType) {
  case kVdFileDirectory: return "IS_DIR";
  case kVdFileRegular: return "IS_FILE";
  case kVdFileCharDevice: return "IS_CHAR";
  default: return "";
  }
}

} // namespace

int iFileExist(char *cpPath, int iMode) {
  if (cpPath == nullptr) {
    printf("iFileExist() GOT NULL AS FILE NAME.\n");
    return -1;
  }
  VdFileInfo info;
  if (iPlatFileInfo(cpPath, &info) != 0) {
    // Modes 0, 101 and 102 fail silently.
    if (iMode != 0 && iMode != 101 && iMode != 102)
      printf("iFileExist() FILE NOT EXIST '%s'\n", cpPath);
    return -1;
  }
  if (iMode <= 0) return 0;
  const char *cpType = cpTypeWord(info.iType);
  if (iMode == 101) {
    // This overwrites the caller's path, which must have room for VD_FILE_EXIST_PATH_MIN bytes.
    iCopyText(cpPath, VD_FILE_EXIST_PATH_MIN, cpType);
  } else if (iMode == 102) {
    iFormatText(cpPath, VD_FILE_EXIST_PATH_MIN, "%ld", static_cast<long>(info.llSize));
  } else if (iMode <= 100) {
    printf("iFileExist()\n");
    printf("RETURN_VALUE_fstat=%d\n", 0);
    printf("FILE=%s\n", cpPath);
    printf("SIZE=%ld\n", static_cast<long>(info.llSize));
    printf("MODE=%s\n", cpType);
  }
  return 0;
}
