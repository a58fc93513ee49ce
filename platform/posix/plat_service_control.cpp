// Sending a control to a running service: one request on its control
// socket, one status answer back.
#include "platform/posix/plat_service_internal.h"

#include "platform/plat_error.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vdsvc;

namespace {

// Connected to the control socket of cpName; -1 with the last error (1062
// when nothing listens there).
int iConnect(const char *cpName) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (!bRunFile(cpName, ".ctl", addr.sun_path, sizeof addr.sun_path, false)) return -1;
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return bFailFromSystem(), -1;
  // A connect waits while the service's queue of callers is full: bounded.
  const timeval tv{kConnectTimeoutMs / 1000, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0) return fd;
  const int iErrno = errno;
  close(fd);
  if (iErrno == ENOENT || iErrno == ECONNREFUSED) return bFailWith(VD_ERROR_SERVICE_NOT_ACTIVE), -1;
  if (iErrno == EAGAIN) return bFailWith(kErrorRequestTimeout), -1;
  errno = iErrno;
  return bFailFromSystem(), -1;
}

// Sends the request and reads the answer into *spAnswer.
bool bAsk(int fd, uint32_t dwControl, Message *spAnswer) {
  char szRequest[32];
  if (!bFormat(szRequest, sizeof szRequest, "control=%u\n", dwControl)) return false;
  ssize_t n;
  do n = send(fd, szRequest, strlen(szRequest), MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  if (n < 0) return errno == EPIPE ? bFailWith(VD_ERROR_SERVICE_NOT_ACTIVE) : bFailFromSystem();
  if (!bAwaitReadable(fd, kConnectTimeoutMs)) return false;
  char szAnswer[512];
  do n = recv(fd, szAnswer, sizeof szAnswer, 0);
  while (n < 0 && errno == EINTR);
  if (n < 0) return bFailFromSystem();
  // Closed without an answer: the service ended meanwhile.
  if (n == 0) return bFailWith(VD_ERROR_SERVICE_NOT_ACTIVE);
  if (!bParseMessage(szAnswer, static_cast<size_t>(n), spAnswer) || !spAnswer->bHasError)
    return bFailWith(kErrorInvalidData);
  return true;
}

}  // namespace

bool bPlatControlService(VdScHandle hService, uint32_t dwControl, VdServiceStatus *spStatus) {
  VdScRec *sp = spCheckHandle(hService, VD_SC_SERVICE);
  if (sp == nullptr) return false;
  if (spStatus == nullptr) return bFailWith(kErrorInvalidParameter);
  StatusRecord record;
  vReadStatus(sp->szName, &record);
  *spStatus = record.status;
  if (!bRunning(record)) return bFailWith(VD_ERROR_SERVICE_NOT_ACTIVE);
  const int fd = iConnect(sp->szName);
  if (fd < 0) return false;
  Message answer;
  const bool bAnswered = bAsk(fd, dwControl, &answer);
  const int iErrno = errno;
  close(fd);
  errno = iErrno;
  if (!bAnswered) return false;
  if (answer.bHasStatus) *spStatus = answer.record.status;
  if (answer.iError != 0) return bFailWith(answer.iError);
  return true;
}
