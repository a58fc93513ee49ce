// File-system facts and the pieces of a whole-file replacement. Failures
// return -1 (or null) and record the platform's last error.
#pragma once

#include <cstddef>
#include <cstdio>

// How paths of the platform's file system are written (common/path_rules.h
// reads them). POSIX: '/' separates, a leading '/' makes a path absolute.
// Windows: backslash and '/' separate, a backslash is written; a drive
// ("C:" and a separator), a UNC share (two separators, server, share) or a
// leading separator roots a path.
enum VdPathStyle {
  kVdPathPosix = 0,
  kVdPathWindows = 1,
};
#if defined(_WIN32)
constexpr VdPathStyle kPlatPathStyle = kVdPathWindows;
#else
constexpr VdPathStyle kPlatPathStyle = kVdPathPosix;
#endif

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
