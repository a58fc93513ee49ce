#include "platform/plat_fs.h"

#include "platform/plat_error.h"
#include "platform/posix/posix_internal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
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
  // A write would stop at the process's file-size limit and leave a cut
  // line: a line that does not fit below it is not begun.
  struct rlimit rl;
  struct stat st;
  if (getrlimit(RLIMIT_FSIZE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY &&
      fstat(fd, &st) == 0 && static_cast<unsigned long long>(st.st_size) + iSize > rl.rlim_cur) {
    close(fd);
    return iPosixFail(EFBIG);
  }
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

namespace {

// Each retry follows another writer's finished replacement, so this bounds
// only a pathological crowd of writers.
constexpr int kTakeTempTries = 1000;

// Opens the temporary, making it when missing; *bpMade says which. A thing
// at that path that is no regular file we may write is left by a writer we
// cannot trust: it is removed and the path tried again (-2).
int iOpenTemp(const char *cpTemp, bool bNewFileMode, bool *bpMade) {
  *bpMade = true;
  int fd = open(cpTemp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, bNewFileMode ? 0666 : 0600);
  if (fd >= 0 || errno != EEXIST) return fd >= 0 ? fd : iPosixFail(errno);
  *bpMade = false;
  // Not following a link, and not waiting on a FIFO for a reader.
  fd = open(cpTemp, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) return fd;
  if (errno == ENOENT) return -2;  // taken away meanwhile: try again
  if (errno != ELOOP && errno != ENXIO && errno != EACCES && errno != EISDIR)
    return iPosixFail(errno);
  return unlink(cpTemp) == 0 || errno == ENOENT ? -2 : iPosixFail(errno);
}

// Holds fd's file, then checks it is still the one at cpTemp: a writer
// that held it before may have renamed it into place or removed it
// meanwhile. 0 ours, -2 to try again, -1 failure.
int iHoldTemp(int fd, const char *cpTemp, bool bNewFileMode, bool bMade) {
  int iRc;
  do iRc = flock(fd, LOCK_EX);
  while (iRc != 0 && errno == EINTR);
  struct stat stHeld, stPath;
  if (iRc != 0 || fstat(fd, &stHeld) != 0) return iPosixFail(errno);
  if (lstat(cpTemp, &stPath) != 0 || stPath.st_dev != stHeld.st_dev ||
      stPath.st_ino != stHeld.st_ino)
    return -2;
  // A left file is reused as it is only for a replacement, whose mode and
  // owner are set before it goes into place; a second link would let the
  // emptying reach another file.
  if (!S_ISREG(stHeld.st_mode) || stHeld.st_nlink != 1 || (bNewFileMode && !bMade))
    return unlink(cpTemp) == 0 ? -2 : iPosixFail(errno);
  if (fcntl(fd, F_SETFL, 0) != 0 || ftruncate(fd, 0) != 0) return iPosixFail(errno);
  return 0;
}

}  // namespace

FILE *fpPlatTakeTempNear(const char *cpNear, bool bNewFileMode, char *cpTempPath, size_t iSize) {
  // Beside the file: same file system, so the rename is atomic, and hidden
  // from directory listings.
  const char *cpSlash = strrchr(cpNear, '/');
  size_t iDirLen = cpSlash ? static_cast<size_t>(cpSlash - cpNear) + 1 : 0;
  const char *cpName = cpNear + iDirLen;
  int n = snprintf(cpTempPath, iSize, "%.*s.%s.new", static_cast<int>(iDirLen), cpNear, cpName);
  if (n < 0 || static_cast<size_t>(n) >= iSize) {
    if (iSize) cpTempPath[0] = '\0';
    vPlatSetLastError(ENAMETOOLONG, nullptr);
    return nullptr;
  }
  for (int iTry = 0; iTry < kTakeTempTries; ++iTry) {
    bool bMade = false;
    const int fd = iOpenTemp(cpTempPath, bNewFileMode, &bMade);
    if (fd == -2) continue;
    if (fd < 0) return nullptr;
    const int iRc = iHoldTemp(fd, cpTempPath, bNewFileMode, bMade);
    FILE *fp = iRc == 0 ? fdopen(fd, "wb") : nullptr;
    if (fp != nullptr) return fp;
    if (iRc == 0) {
      iPosixFail(errno);
      unlink(cpTempPath);
    }
    close(fd);
    if (iRc != -2) return nullptr;
  }
  vPlatSetLastError(EAGAIN, nullptr);
  return nullptr;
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
