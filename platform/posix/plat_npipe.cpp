// Named pipes as local sockets in the pipe directory ($VD_PIPEDIR, else
// /run/varda/pipes): byte pipes are stream sockets, message pipes
// sequenced-packet sockets. A server holds an open-file-description lock on
// ".<name>.lock" beside its socket for its whole life, so a second server on
// the name is refused and a socket file left by a dead server never blocks a
// new one. The socket file exists only while the server waits for a client:
// it is removed when a client is taken and made again when that client is
// dropped, so a client that finds the lock held but no socket is told the
// pipe is busy, as with a one-instance pipe.
#include "platform/plat_npipe.h"

#include "common/text.h"
#include "platform/posix/posix_internal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <strings.h>

namespace {

constexpr const char *kPrefix = "\\\\.\\pipe\\";
constexpr size_t kPrefixLen = 9;
constexpr int kServers = 64;

struct Server {
  VdHandle hLock = VD_NULL_HANDLE;  // the handle callers hold
  int iListen = -1;
  int iConn = -1;
  int iConnTimeoutMs = -1;  // the receive time-out set on iConn
  int iType = SOCK_STREAM;
  char szSocket[sizeof(sockaddr_un::sun_path)] = {};
};

std::mutex gMutex;
Server gaServers[kServers];

Server *spFind(VdHandle h) {
  if (h == VD_NULL_HANDLE) return nullptr;
  for (Server &s : gaServers) {
    if (s.hLock == h) return &s;
  }
  return nullptr;
}

// The descriptor a read or write of h goes to: a server's client, or h.
// With iTimeoutMs of 0 or more, a server's client gets that receive
// time-out (kept while it stays the same), so a read waits in one call;
// *bpTimed tells whether it did.
int iDataFd(VdHandle h, bool *bpServerWithoutClient, int iTimeoutMs = -2, bool *bpTimed = nullptr) {
  std::lock_guard<std::mutex> lock(gMutex);
  *bpServerWithoutClient = false;
  if (bpTimed != nullptr) *bpTimed = false;
  Server *sp = spFind(h);
  if (sp == nullptr) return h;
  if (sp->iConn < 0) {
    *bpServerWithoutClient = true;
  } else if (iTimeoutMs != -2 && iTimeoutMs != sp->iConnTimeoutMs) {
    timeval tv = {};
    if (iTimeoutMs > 0) {
      tv.tv_sec = iTimeoutMs / 1000;
      tv.tv_usec = (iTimeoutMs % 1000) * 1000;
    }
    if (iTimeoutMs != 0 && setsockopt(sp->iConn, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0) {
      sp->iConnTimeoutMs = iTimeoutMs;
    }
  }
  if (bpTimed != nullptr && iTimeoutMs > 0) *bpTimed = sp->iConnTimeoutMs == iTimeoutMs;
  return sp->iConn;
}

int iSocketType(VdNpipeKind eKind) {
  return eKind == VD_NPIPE_MESSAGES ? SOCK_SEQPACKET : SOCK_STREAM;
}

// The socket and lock paths of a pipe name. The name must stay one entry of
// the pipe directory: not empty, no "/", not beginning with "." (which also
// keeps "." and ".." and the lock files apart from pipe names), short enough
// for a socket address.
bool bPaths(const char *cpFullName, char *cpSocket, size_t iSocketSize, char *cpLock,
            size_t iLockSize) {
  if (cpFullName == nullptr) return bPosixFail(EINVAL);
  const char *cpName = cpFullName;
  if (strncasecmp(cpName, kPrefix, kPrefixLen) == 0) cpName += kPrefixLen;
  if (*cpName == '\0' || *cpName == '.' || strchr(cpName, '/') != nullptr) {
    return bPosixFail(EINVAL);
  }
  const char *cpDir = getenv("VD_PIPEDIR");
  if (cpDir == nullptr || *cpDir == '\0') cpDir = "/run/varda/pipes";
  if (iFormatText(cpSocket, iSocketSize, "%s/%s", cpDir, cpName) != 0 ||
      iFormatText(cpLock, iLockSize, "%s/.%s.lock", cpDir, cpName) != 0) {
    return bPosixFail(ENAMETOOLONG);
  }
  return true;
}

// Whether a live server holds the lock file cpLock.
bool bLockHeld(const char *cpLock) {
  int fd = open(cpLock, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  const bool bHeld = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  close(fd);
  return bHeld;
}

bool bSetBusy() {
  vPlatSetLastError(VD_NPIPE_ERR_BUSY, "All pipe instances are busy.");
  return false;
}

bool bSetTimeout() {
  vPlatSetLastError(VD_NPIPE_ERR_TIMEOUT, "This operation returned because the timeout period expired.");
  return false;
}

// Binds and listens the server's socket afresh, owner and group only. The
// queue holds one client: any further one is told the pipe is busy.
bool bListen(Server *sp) {
  int fd = socket(AF_UNIX, sp->iType | SOCK_CLOEXEC, 0);
  if (fd < 0) return bPosixFail(errno);
  sockaddr_un sAddr = {};
  sAddr.sun_family = AF_UNIX;
  memcpy(sAddr.sun_path, sp->szSocket, sizeof sAddr.sun_path);
  unlink(sp->szSocket);  // ours or a dead server's: we hold the lock
  if (bind(fd, reinterpret_cast<sockaddr *>(&sAddr), sizeof sAddr) != 0 ||
      chmod(sp->szSocket, 0660) != 0 || listen(fd, 0) != 0) {
    const int iErr = errno;
    close(fd);
    unlink(sp->szSocket);
    return bPosixFail(iErr);
  }
  sp->iListen = fd;
  return true;
}

long long llNowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// poll for POLLIN with a time-out in ms (-1: none), across interruptions.
// 1 ready, 0 time-out, -1 with errno.
int iPollIn(int fd, int iTimeoutMs) {
  const long long llEnd = iTimeoutMs < 0 ? 0 : llNowMs() + iTimeoutMs;
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    int iLeft = iTimeoutMs < 0 ? -1 : static_cast<int>(llEnd - llNowMs());
    if (iTimeoutMs >= 0 && iLeft < 0) iLeft = 0;
    const int rc = poll(&p, 1, iLeft);
    if (rc >= 0) return rc;
    if (errno != EINTR) return -1;
  }
}

} // namespace

VdHandle hPlatNpipeCreate(const char *cpFullName, VdNpipeKind eKind) {
  char szLock[4096];
  Server s;
  s.iType = iSocketType(eKind);
  if (!bPaths(cpFullName, s.szSocket, sizeof s.szSocket, szLock, sizeof szLock)) {
    return VD_NULL_HANDLE;
  }
  const char *cpDir = getenv("VD_PIPEDIR");
  if (cpDir == nullptr || *cpDir == '\0') cpDir = "/run/varda/pipes";
  // Owner and group only, whatever the umask: a directory we make is 0770,
  // the lock file and the socket 0660.
  if (mkdir(cpDir, 0770) == 0) {
    chmod(cpDir, 0770);
  } else if (errno != EEXIST) {
    return hPosixFail(errno);
  }
  int fd = open(szLock, O_RDWR | O_CREAT | O_CLOEXEC, 0660);
  if (fd < 0) return hPosixFail(errno);
  fchmod(fd, 0660);
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    const int iErr = errno;
    close(fd);
    if (iErr == EAGAIN || iErr == EACCES) {
      bSetBusy();
      return VD_NULL_HANDLE;
    }
    return hPosixFail(iErr);
  }
  s.hLock = fd;
  if (!bListen(&s)) {
    const int iErr = errno;
    close(fd);
    return hPosixFail(iErr);
  }
  std::lock_guard<std::mutex> lock(gMutex);
  Server *sp = nullptr;
  for (Server &r : gaServers) {
    if (sp == nullptr && r.hLock == VD_NULL_HANDLE) sp = &r;
  }
  if (sp == nullptr) {
    close(s.iListen);
    unlink(s.szSocket);
    close(fd);
    return hPosixFail(EMFILE);
  }
  *sp = s;
  return fd;
}

bool bPlatNpipeAccept(VdHandle hServer, int iTimeoutMs) {
  int iListen;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    Server *sp = spFind(hServer);
    if (sp == nullptr) return bPosixFail(EBADF);
    if (sp->iConn >= 0) {
      vPlatSetLastError(VD_NPIPE_ERR_CONNECTED, "There is a process on other end of the pipe.");
      return true;
    }
    iListen = sp->iListen;
  }
  if (iListen < 0) return bPosixFail(EBADF);
  const int rc = iPollIn(iListen, iTimeoutMs);
  if (rc < 0) return bPosixFail(errno);
  if (rc == 0) return bSetTimeout();
  const int iConn = accept4(iListen, nullptr, nullptr, SOCK_CLOEXEC);
  if (iConn < 0) return bPosixFail(errno);
  std::lock_guard<std::mutex> lock(gMutex);
  Server *sp = spFind(hServer);
  if (sp == nullptr) {
    close(iConn);
    return bPosixFail(EBADF);
  }
  // One client at a time: while it is served, no socket takes another.
  sp->iConn = iConn;
  sp->iConnTimeoutMs = -1;
  close(sp->iListen);
  sp->iListen = -1;
  unlink(sp->szSocket);
  return true;
}

bool bPlatNpipeDisconnect(VdHandle hServer) {
  std::lock_guard<std::mutex> lock(gMutex);
  Server *sp = spFind(hServer);
  if (sp == nullptr) return bPosixFail(EBADF);
  if (sp->iConn >= 0) {
    close(sp->iConn);
    sp->iConn = -1;
  }
  if (sp->iListen >= 0) return true;
  return bListen(sp);
}

VdHandle hPlatNpipeOpen(const char *cpFullName, VdNpipeKind eKind) {
  char szLock[4096];
  sockaddr_un sAddr = {};
  sAddr.sun_family = AF_UNIX;
  if (!bPaths(cpFullName, sAddr.sun_path, sizeof sAddr.sun_path, szLock, sizeof szLock)) {
    return VD_NULL_HANDLE;
  }
  int fd = socket(AF_UNIX, iSocketType(eKind) | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return hPosixFail(errno);
  if (connect(fd, reinterpret_cast<sockaddr *>(&sAddr), sizeof sAddr) == 0) {
    const int iFlags = fcntl(fd, F_GETFL);
    if (iFlags >= 0 && fcntl(fd, F_SETFL, iFlags & ~O_NONBLOCK) == 0) return fd;
  }
  const int iErr = errno;
  close(fd);
  if (iErr == ENOENT || iErr == ECONNREFUSED || iErr == EAGAIN) {
    // A held lock is a live server that is serving another client; without
    // it, a socket file is what a dead server left.
    if (bLockHeld(szLock)) {
      bSetBusy();
      return VD_NULL_HANDLE;
    }
    return hPosixFail(ENOENT);
  }
  return hPosixFail(iErr);
}

bool bPlatNpipeWaitFree(const char *cpFullName, int iTimeoutMs) {
  char szSocket[sizeof(sockaddr_un::sun_path)];
  char szLock[4096];
  if (!bPaths(cpFullName, szSocket, sizeof szSocket, szLock, sizeof szLock)) return false;
  const long long llEnd = llNowMs() + (iTimeoutMs < 0 ? 0 : iTimeoutMs);
  for (;;) {
    if (!bLockHeld(szLock)) return bPosixFail(ENOENT);
    struct stat st;
    if (stat(szSocket, &st) == 0) return true;
    if (llNowMs() >= llEnd) return bSetTimeout();
    const timespec ts = {0, 10 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
}

int iPlatNpipeRead(VdHandle h, void *pvBuffer, int iSize) {
  return iPlatNpipeReadWait(h, pvBuffer, iSize, -1);
}

int iPlatNpipeReadWait(VdHandle h, void *pvBuffer, int iSize, int iTimeoutMs) {
  bool bListening = false;
  bool bTimed = false;
  const int fd = iDataFd(h, &bListening, iTimeoutMs, &bTimed);
  if (bListening) {
    vPlatSetLastError(VD_NPIPE_ERR_LISTENING, "Waiting for a process to open the other end of the pipe.");
    return -1;
  }
  if (iSize < 0) return iPosixFail(EINVAL);
  // A server's client waits in the read itself (its receive time-out);
  // any other end takes what is there and waits in poll.
  const int iFlags = iTimeoutMs < 0 || bTimed ? 0 : MSG_DONTWAIT;
  for (;;) {
    const ssize_t n = recv(fd, pvBuffer, static_cast<size_t>(iSize), iFlags);
    if (n >= 0) return static_cast<int>(n);
    if (errno == ECONNRESET) return 0;  // the writer went away
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && bTimed) {
      bSetTimeout();
      return -1;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      const int rc = iPollIn(fd, iTimeoutMs);
      if (rc < 0) return iPosixFail(errno);
      if (rc == 0) {
        bSetTimeout();
        return -1;
      }
      continue;
    }
    if (errno != EINTR) return iPosixFail(errno);
  }
}

int iPlatNpipeWrite(VdHandle h, const void *pvBuffer, int iSize) {
  bool bListening = false;
  const int fd = iDataFd(h, &bListening);
  if (bListening) {
    vPlatSetLastError(VD_NPIPE_ERR_LISTENING, "Waiting for a process to open the other end of the pipe.");
    return -1;
  }
  if (iSize < 0) return iPosixFail(EINVAL);
  for (;;) {
    const ssize_t n = send(fd, pvBuffer, static_cast<size_t>(iSize), MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR) return iPosixFail(errno);
  }
}

bool bPlatNpipeClose(VdHandle h) {
  if (h == VD_NULL_HANDLE) return bPosixFail(EBADF);
  {
    std::lock_guard<std::mutex> lock(gMutex);
    Server *sp = spFind(h);
    if (sp != nullptr) {
      if (sp->iConn >= 0) close(sp->iConn);
      if (sp->iListen >= 0) {
        close(sp->iListen);
        unlink(sp->szSocket);
      }
      *sp = Server();
    }
  }
  if (close(h) != 0) return bPosixFail(errno);
  return true;
}
