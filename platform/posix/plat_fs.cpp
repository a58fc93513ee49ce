#include "platform/plat_fs.h"

#include "platform/plat_error.h"
#include "platform/posix/posix_internal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FILE *fpPlatOpenFile(const char *cpPath, const char *cpMode) {
  char szMode[16];
  int n = snprintf(szMode, sizeof szMode, "%se", cpMode);
  if (n < 0 || static_cast<size_t>(n) >= sizeof szMode) {
    vPlatSetLastError(EINVAL, nullptr);
    return nullptr;
  }
  FILE *fp = fopen(cpPath, szMode);
  if (fp == nullptr) vPlatSetLastErrorFromSystem();
  return fp;
}

int iPlatAppendFile(const char *cpPath, const char *cpData, size_t iSize) {
  const int fd = open(cpPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return iPosixFail(errno);
  ssize_t n;
  do n = write(fd, cpData, iSize);
  while (n < 0 && errno == EINTR);
  const int iErrno = errno;
  close(fd);
  if (n < 0) return iPosixFail(iErrno);
  if (static_cast<size_t>(n) != iSize) return iPosixFail(ENOSPC);
  return 0;
}

int iPlatFileInfo(const char *cpPath, VdFileInfo *spInfo) {
  struct stat st;
  if (stat(cpPath, &st) != 0) return iPosixFail(errno);
  spInfo->iType = S_ISDIR(st.st_mode)    ? kVdFileDirectory
                  : S_ISREG(st.st_mode)  ? kVdFileRegular
                  : S_ISCHR(st.st_mode)  ? kVdFileCharDevice
                                         : kVdFileOther;
  spInfo->llSize = static_cast<long long>(st.st_size);
  return 0;
}

bool bPlatCanWrite(const char *cpPath) {
  if (access(cpPath, W_OK) == 0) return true;
  vPlatSetLastErrorFromSystem();
  return false;
}

int iPlatResolvePath(const char *cpPath, char *cpOut, size_t iSize) {
  char szReal[PATH_MAX];
  if (realpath(cpPath, szReal) == nullptr) return iPosixFail(errno);
  size_t n = strlen(szReal);
  if (n >= iSize) {
    vPlatSetLastError(ENAMETOOLONG, nullptr);
    return -1;
  }
  memcpy(cpOut, szReal, n + 1);
  return 0;
}

FILE *fpPlatCreateTempNear(const char *cpNear, char *cpTempPath, size_t iSize) {
  // ".<name>.XXXXXX" beside the file: same file system, so the rename is
  // atomic, and hidden from directory listings meanwhile.
  const char *cpSlash = strrchr(cpNear, '/');
  size_t iDirLen = cpSlash ? static_cast<size_t>(cpSlash - cpNear) + 1 : 0;
  const char *cpName = cpNear + iDirLen;
  int n = snprintf(cpTempPath, iSize, "%.*s.%s.XXXXXX", static_cast<int>(iDirLen), cpNear,
                   cpName);
  if (n < 0 || static_cast<size_t>(n) >= iSize) {
    if (iSize) cpTempPath[0] = '\0';
    vPlatSetLastError(ENAMETOOLONG, nullptr);
    return nullptr;
  }
  int fd = mkostemp(cpTempPath, O_CLOEXEC);
  if (fd < 0) {
    iPosixFail(errno);
    return nullptr;
  }
  FILE *fp = fdopen(fd, "wb");
  if (fp == nullptr) {
    iPosixFail(errno);
    close(fd);
    unlink(cpTempPath);
  }
  return fp;
}

int iPlatKeepFileMode(const char *cpModel, FILE *fp) {
  struct stat st;
  if (stat(cpModel, &st) != 0) return iPosixFail(errno);
  int fd = fileno(fp);
  // The owner is kept only where we may give it away (as root); otherwise
  // the file stays ours, as any file we create does, but keeps its group
  // where we belong to it, so the group's members do not lose access.
  if (fchown(fd, st.st_uid, st.st_gid) != 0) {
    if (errno != EPERM) return iPosixFail(errno);
    if (fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0 && errno != EPERM) return iPosixFail(errno);
  }
  if (fchmod(fd, st.st_mode & 07777) != 0) return iPosixFail(errno);
  return 0;
}

int iPlatSyncFile(FILE *fp) {
  if (fflush(fp) != 0) return iPosixFail(errno);
  if (fsync(fileno(fp)) != 0) return iPosixFail(errno);
  return 0;
}

int iPlatReplaceFile(const char *cpFrom, const char *cpTo) {
  return rename(cpFrom, cpTo) == 0 ? 0 : iPosixFail(errno);
}

int iPlatRemoveFile(const char *cpPath) { return unlink(cpPath) == 0 ? 0 : iPosixFail(errno); }
