// File-system facts and the pieces of a whole-file replacement. Failures
// return -1 (or null) and record the platform's last error.
#pragma once

#include <cstddef>
#include <cstdio>

enum VdFileType {
  kVdFileOther = 0,
  kVdFileDirectory,
  kVdFileRegular,
  kVdFileCharDevice,
};

struct VdFileInfo {
  int iType;         // a VdFileType
  long long llSize;  // bytes
};

// fopen with the C modes ("r", "w", "a", ...), but the file is not
// inherited by programs the process starts.
FILE *fpPlatOpenFile(const char *cpPath, const char *cpMode);
// Appends iSize bytes to cpPath in one write, creating the file (read and
// write for all, less the umask) when it is missing: writers of other
// threads and processes never cut into each other's line. 0, or -1.
int iPlatAppendFile(const char *cpPath, const char *cpData, size_t iSize);
// Status of cpPath, links followed.
int iPlatFileInfo(const char *cpPath, VdFileInfo *spInfo);
// True when the calling process may write the existing file cpPath.
bool bPlatCanWrite(const char *cpPath);
// The absolute path of the file cpPath names, links resolved, into cpOut.
int iPlatResolvePath(const char *cpPath, char *cpOut, size_t iSize);
// The temporary of cpNear: the one file ".<name>.new" in its directory, open
// empty for binary writing and held by this writer alone until it is closed
// (another writer of cpNear waits meanwhile). A writer that dies half-way
// leaves at most this one file, which the next writer takes over, so left
// files never pile up. bNewFileMode: the permissions of any newly created
// file; otherwise readable by its owner only until it is given others. Its
// path goes to cpTempPath. Rename or remove it before closing it.
FILE *fpPlatTakeTempNear(const char *cpNear, bool bNewFileMode, char *cpTempPath, size_t iSize);
// Gives the open file fp the permissions of cpModel and, where the process
// is allowed to, its owner and group.
int iPlatKeepFileMode(const char *cpModel, FILE *fp);
// Flushes fp down to the storage device.
int iPlatSyncFile(FILE *fp);
// Puts cpFrom in the place of cpTo in one step: readers see the old or the
// new file, never a part.
int iPlatReplaceFile(const char *cpFrom, const char *cpTo);
int iPlatRemoveFile(const char *cpPath);
