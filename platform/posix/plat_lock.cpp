#include "platform/plat_lock.h"

#include "platform/plat_error.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *cpRunDir() {
  const char *cp = getenv("VD_RUNDIR");
  return (cp != nullptr && cp[0] != '\0') ? cp : "/run/varda";
}

bool bNameUsable(const char *cpName) {
  return cpName != nullptr && cpName[0] != '\0' && strchr(cpName, '/') == nullptr &&
         strcmp(cpName, ".") != 0 && strcmp(cpName, "..") != 0;
}

// The directory is shared by the installation's user and group only; the
// umask must not widen nor narrow that, so the mode is set explicitly when
// we made it.
int iMakeRunDir(const char *cpDir) {
  if (mkdir(cpDir, 0770) == 0) {
    chmod(cpDir, 0770);
    return 0;
  }
  if (errno == EEXIST) return 0;
  vPlatSetLastErrorFromSystem();
  return -1;
}

} // namespace

int iPlatTryLock(const char *cpName, int *ipLock) {
  if (ipLock != nullptr) *ipLock = -1;
  if (!bNameUsable(cpName) || ipLock == nullptr) {
    vPlatSetLastError(EINVAL, nullptr);
    return VD_LOCK_FAILED;
  }
  const char *cpDir = cpRunDir();
  if (iMakeRunDir(cpDir) != 0) return VD_LOCK_FAILED;
  char szPath[4096];
  int n = snprintf(szPath, sizeof szPath, "%s/%s.lock", cpDir, cpName);
  if (n < 0 || static_cast<size_t>(n) >= sizeof szPath) {
    vPlatSetLastError(ENAMETOOLONG, nullptr);
    return VD_LOCK_FAILED;
  }
  int fd = open(szPath, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660);
  if (fd < 0) {
    vPlatSetLastErrorFromSystem();
    return VD_LOCK_FAILED;
  }
  struct stat st{};
  if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 07777) != 0660) {
    fchmod(fd, 0660);
  }
  // flock belongs to the open description: a second open, also in this
  // process, is refused just as another process is.
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int iErr = errno;
    close(fd);
    if (iErr == EWOULDBLOCK) return VD_LOCK_BUSY;
    errno = iErr;
    vPlatSetLastErrorFromSystem();
    return VD_LOCK_FAILED;
  }
  *ipLock = fd;
  return VD_LOCK_TAKEN;
}

void vPlatReleaseLock(int iLock) {
  if (iLock < 0) return;
  flock(iLock, LOCK_UN);
  close(iLock);
}
