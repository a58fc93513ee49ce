// The service's side: the dispatcher that runs the service main routine on
// a thread of its own and serves controls on the calling thread, the
// handler registration, and the status reports.
//
// The calling thread's one blocking wait is a poll over a signalfd (SIGTERM
// and SIGINT, blocked in every thread the dispatcher's thread creates), the
// listening control socket, a wake-up eventfd (every status report and the
// end of the main routine) and the control clients still to be heard; it
// wakes for nothing else.
#include "platform/posix/plat_service_internal.h"

#include "platform/plat_error.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

struct VdServiceStatusRec {
  int iUnused;
};

using namespace vdsvc;

namespace {

// The service thread keeps records of about 130 KB on its stack and copies
// them by value.
constexpr size_t kServiceStackSize = 16u << 20;
constexpr int kMaxClients = 8;
constexpr int kHelloTimeoutMs = 5000;

// The one dispatcher of the process. The names and descriptors are set
// before the service thread starts and only read after; everything else is
// guarded by the mutex.
struct Dispatcher {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  bool bActive = false;
  char szName[VD_SC_NAME_MAX] = "";
  const char *cpTableName = nullptr;
  VdServiceMainFn fnMain = nullptr;
  VdServiceHandlerFn fnHandler = nullptr;
  StatusRecord record{};
  int iScmFd = -1;
  int iWakeFd = -1;
  bool bMainReturned = false;
};

Dispatcher gDispatcher;
VdServiceStatusRec gStatusHandle;
// Held for the life of the process once a dispatcher has started: no second
// service of the name can start meanwhile.
int giLockFd = -1;
// Control clients dropped for saying nothing or nothing sensible, or for
// being another user: the service is told through its notice routine.
std::atomic<VdServiceNoticeFn> gfnNotice{nullptr};

void vDropped(const char *cpWhy) {
  if (VdServiceNoticeFn fn = gfnNotice.load()) fn(cpWhy);
}

struct Client {
  int fd;
  long long llDeadlineMs;
};

long long llNowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The caller holds the mutex, so the descriptor cannot be closed meanwhile.
void vWakeLocked() {
  const int iErrno = errno;
  const uint64_t ullOne = 1;
  if (gDispatcher.iWakeFd >= 0 && write(gDispatcher.iWakeFd, &ullOne, sizeof ullOne) < 0) {
  }
  errno = iErrno;
}

// One message to the starter, as long as it listens; the caller holds the
// mutex. A starter that has gone is forgotten.
void vTellStarterLocked(const char *cpText) {
  const int iErrno = errno;
  if (gDispatcher.iScmFd >= 0 &&
      send(gDispatcher.iScmFd, cpText, strlen(cpText), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
      errno != EAGAIN && errno != EINTR) {
    close(gDispatcher.iScmFd);
    gDispatcher.iScmFd = -1;
  }
  errno = iErrno;
}

// Records and publishes a report; the caller holds the mutex.
bool bPublishLocked(const VdServiceStatus &status) {
  gDispatcher.record.status = status;
  const bool bWritten = bWriteStatusFile(gDispatcher.szName, &gDispatcher.record);
  char szText[512];
  if (bWritten && bFormatStatus(&gDispatcher.record, szText, sizeof szText))
    vTellStarterLocked(szText);
  vWakeLocked();
  return bWritten;
}

void *pvServiceThread(void *) {
  static char *sapArgv[2] = {gDispatcher.szName, nullptr};
  gDispatcher.fnMain(1, sapArgv);
  pthread_mutex_lock(&gDispatcher.mutex);
  gDispatcher.bMainReturned = true;
  vWakeLocked();
  pthread_mutex_unlock(&gDispatcher.mutex);
  return nullptr;
}

// The starter's socket named by VD_SCM_FD, made close-on-exec; -1 when
// there is none. The variable is gone afterwards either way, so no child
// ever sees it.
int iTakeScmFd() {
  const char *cpValue = getenv("VD_SCM_FD");
  char szValue[16] = "";
  const bool bFits = cpValue != nullptr && strlen(cpValue) < sizeof szValue;
  if (bFits) memcpy(szValue, cpValue, strlen(cpValue) + 1);
  unsetenv("VD_SCM_FD");
  if (!bFits || szValue[0] == '\0') return -1;
  long lFd = 0;
  for (const char *cp = szValue; *cp; ++cp) {
    if (*cp < '0' || *cp > '9' || lFd > INT_MAX / 10) return -1;
    lFd = lFd * 10 + (*cp - '0');
  }
  // Standard streams are never the channel; anything but a socket of the
  // kind the starter makes is left alone.
  if (lFd > INT_MAX) return -1;
  const int fd = static_cast<int>(lFd);
  int iType = 0, iDomain = 0;
  socklen_t iLen = sizeof iType;
  if (fd < 3 || fcntl(fd, F_GETFD) < 0 ||
      getsockopt(fd, SOL_SOCKET, SO_TYPE, &iType, &iLen) != 0 || iType != SOCK_SEQPACKET)
    return -1;
  iLen = sizeof iDomain;
  if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &iDomain, &iLen) != 0 || iDomain != AF_UNIX)
    return -1;
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

// The starter's first message names the service as installed.
bool bReadHello(int fd, char *cpName) {
  pollfd pfd{fd, POLLIN, 0};
  int iReady;
  do iReady = poll(&pfd, 1, kHelloTimeoutMs);
  while (iReady < 0 && errno == EINTR);
  if (iReady != 1) return false;
  char szText[512];
  const ssize_t n = recv(fd, szText, sizeof szText, MSG_DONTWAIT);
  Message message;
  if (n <= 0 || !bParseMessage(szText, static_cast<size_t>(n), &message) || !message.bHasName)
    return false;
  memcpy(cpName, message.szName, strlen(message.szName) + 1);
  return true;
}

// Takes the service's life-long lock: 1056 while another process of the
// name runs.
bool bTakeLock(const char *cpName) {
  char szPath[4200];
  if (!bRunFile(cpName, ".lock", szPath, sizeof szPath, true)) return false;
  const int fd = open(szPath, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return bFailFromSystem();
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int iErrno = errno;
    close(fd);
    if (iErrno == EWOULDBLOCK) return bFailWith(VD_ERROR_SERVICE_ALREADY_RUNNING);
    errno = iErrno;
    return bFailFromSystem();
  }
  giLockFd = fd;
  return true;
}

// The listening control socket, owner only. It is bound under a name of
// its own, restricted, then renamed over whatever a killed predecessor left.
int iListen(const char *cpName) {
  sockaddr_un addr{}, temp{};
  addr.sun_family = temp.sun_family = AF_UNIX;
  char szSuffix[32];
  if (!bFormat(szSuffix, sizeof szSuffix, ".ctl.%d", static_cast<int>(getpid())) ||
      !bRunFile(cpName, ".ctl", addr.sun_path, sizeof addr.sun_path, true) ||
      !bRunFile(cpName, szSuffix, temp.sun_path, sizeof temp.sun_path, true))
    return -1;
  unlink(temp.sun_path);
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return bFailFromSystem(), -1;
  if (bind(fd, reinterpret_cast<const sockaddr *>(&temp), sizeof temp) != 0 ||
      chmod(temp.sun_path, 0600) != 0 || listen(fd, 16) != 0 ||
      rename(temp.sun_path, addr.sun_path) != 0) {
    const int iErrno = errno;
    unlink(temp.sun_path);
    close(fd);
    errno = iErrno;
    return bFailFromSystem(), -1;
  }
  return fd;
}

bool bPeerAllowed(int fd) {
  ucred cred{};
  socklen_t iLen = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &iLen) != 0) return false;
  return cred.uid == 0 || cred.uid == geteuid();
}

// Whether the service takes dwControl in its present state: 0, or the
// error the client gets.
int iRefusal(uint32_t dwControl, const StatusRecord &record, bool bHandler) {
  const VdServiceStatus &st = record.status;
  if (st.dwCurrentState == VD_SERVICE_STOPPED) return VD_ERROR_SERVICE_NOT_ACTIVE;
  if (!bHandler || st.dwCurrentState == VD_SERVICE_START_PENDING ||
      st.dwCurrentState == VD_SERVICE_STOP_PENDING)
    return VD_ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
  const uint32_t dwPauseContinue = 2;
  if (dwControl == VD_SERVICE_CONTROL_INTERROGATE || (dwControl >= 128 && dwControl <= 255))
    return 0;
  if (dwControl == VD_SERVICE_CONTROL_STOP)
    return (st.dwControlsAccepted & VD_SERVICE_ACCEPT_STOP) ? 0 : kErrorInvalidServiceControl;
  if (dwControl == 2 || dwControl == 3)
    return (st.dwControlsAccepted & dwPauseContinue) ? 0 : kErrorInvalidServiceControl;
  return kErrorInvalidServiceControl;
}

void vSnapshot(StatusRecord *spRecord, VdServiceHandlerFn *fnpHandler, bool *bpMainReturned) {
  pthread_mutex_lock(&gDispatcher.mutex);
  *spRecord = gDispatcher.record;
  if (fnpHandler) *fnpHandler = gDispatcher.fnHandler;
  if (bpMainReturned) *bpMainReturned = gDispatcher.bMainReturned;
  pthread_mutex_unlock(&gDispatcher.mutex);
}

// Serves one request: the handler runs here, on the dispatcher's thread,
// then the client gets the status as it is after the handler.
void vServe(int fd, uint32_t dwControl) {
  StatusRecord record;
  VdServiceHandlerFn fnHandler = nullptr;
  vSnapshot(&record, &fnHandler, nullptr);
  const int iError = iRefusal(dwControl, record, fnHandler != nullptr);
  if (iError == 0) {
    fnHandler(dwControl);
    vSnapshot(&record, nullptr, nullptr);
  }
  char szAnswer[512];
  const int n = snprintf(szAnswer, sizeof szAnswer, "error=%d\n", iError);
  if (n > 0 && bFormatStatus(&record, szAnswer + n, sizeof szAnswer - static_cast<size_t>(n)))
    send(fd, szAnswer, strlen(szAnswer), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Reads the one request of a client that has something to say, and serves
// it. Anything but a well-formed control request is dropped unanswered.
void vHear(int fd) {
  char szText[256];
  const ssize_t n = recv(fd, szText, sizeof szText, MSG_DONTWAIT | MSG_TRUNC);
  uint32_t dwControl = 0;
  if (n <= 0 || !bParseControlRequest(szText, static_cast<size_t>(n), sizeof szText, &dwControl)) {
    vDropped("a control client sent no valid request: ignored");
    return;
  }
  vServe(fd, dwControl);
}

void vAcceptAll(int iListenFd, Client *spClients, int *ipCount) {
  for (;;) {
    const int fd = accept4(iListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    if (!bPeerAllowed(fd)) {
      vDropped("a control client of another user: refused");
      close(fd);
      continue;
    }
    // Too many silent callers at once: the oldest makes room.
    if (*ipCount == kMaxClients) {
      close(spClients[0].fd);
      vDropped("the oldest silent control client made room for a new one");
      memmove(spClients, spClients + 1, sizeof *spClients * (kMaxClients - 1));
      --*ipCount;
    }
    spClients[(*ipCount)++] = Client{fd, llNowMs() + kRequestTimeoutMs};
  }
}

// A stop by signal waits until the service accepts stop; one that comes
// while the service stops anyway is done with.
bool bDeliverSignalStop(bool *bpPending) {
  StatusRecord record;
  VdServiceHandlerFn fnHandler = nullptr;
  vSnapshot(&record, &fnHandler, nullptr);
  const uint32_t dwState = record.status.dwCurrentState;
  if (dwState == VD_SERVICE_STOP_PENDING || dwState == VD_SERVICE_STOPPED) *bpPending = false;
  if (!*bpPending || iRefusal(VD_SERVICE_CONTROL_STOP, record, fnHandler != nullptr) != 0)
    return false;
  *bpPending = false;
  fnHandler(VD_SERVICE_CONTROL_STOP);
  return true;
}

// True once the service has stopped and its main routine has returned. A
// main routine that returns without ever registering a handler can never be
// stopped by anyone: the service counts as ended abnormally.
bool bFinished() {
  pthread_mutex_lock(&gDispatcher.mutex);
  bool bDone = false;
  if (gDispatcher.bMainReturned) {
    if (gDispatcher.fnHandler == nullptr &&
        gDispatcher.record.status.dwCurrentState != VD_SERVICE_STOPPED) {
      VdServiceStatus status = gDispatcher.record.status;
      status.dwCurrentState = VD_SERVICE_STOPPED;
      status.dwControlsAccepted = 0;
      status.dwWin32ExitCode = kErrorProcessAborted;
      status.dwCheckPoint = status.dwWaitHint = 0;
      bPublishLocked(status);
    }
    bDone = gDispatcher.record.status.dwCurrentState == VD_SERVICE_STOPPED;
  }
  pthread_mutex_unlock(&gDispatcher.mutex);
  return bDone;
}

void vServeUntilStopped(int iSignalFd, int iListenFd) {
  Client aClients[kMaxClients];
  int iClients = 0;
  bool bSignalStop = false;
  for (;;) {
    if (bDeliverSignalStop(&bSignalStop)) continue;
    if (bFinished()) break;
    pollfd aPoll[3 + kMaxClients];
    aPoll[0] = pollfd{iSignalFd, POLLIN, 0};
    aPoll[1] = pollfd{gDispatcher.iWakeFd, POLLIN, 0};
    aPoll[2] = pollfd{iListenFd, POLLIN, 0};
    long long llTimeout = -1;
    const long long llNow = llNowMs();
    for (int i = 0; i < iClients; ++i) {
      aPoll[3 + i] = pollfd{aClients[i].fd, POLLIN, 0};
      const long long llLeft = aClients[i].llDeadlineMs > llNow ? aClients[i].llDeadlineMs - llNow : 0;
      if (llTimeout < 0 || llLeft < llTimeout) llTimeout = llLeft;
    }
    // A failed poll (interrupted, short of memory) is only tried again: the
    // service thread may still need its controls.
    if (poll(aPoll, static_cast<nfds_t>(3 + iClients), static_cast<int>(llTimeout)) < 0)
      continue;
    if (aPoll[0].revents & POLLIN) {
      signalfd_siginfo info[4];
      while (read(iSignalFd, info, sizeof info) > 0) bSignalStop = true;
    }
    if (aPoll[1].revents & POLLIN) {
      uint64_t ull = 0;
      if (read(gDispatcher.iWakeFd, &ull, sizeof ull) < 0) {
      }
    }
    // Each client is heard once: when it spoke, hung up or ran out of time.
    const long long llAfter = llNowMs();
    int iKept = 0;
    for (int i = 0; i < iClients; ++i) {
      const bool bReady = (aPoll[3 + i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
      if (bReady) vHear(aClients[i].fd);
      if (!bReady && aClients[i].llDeadlineMs > llAfter) {
        aClients[iKept++] = aClients[i];
        continue;
      }
      if (!bReady) vDropped("a control client sent nothing in time: dropped");
      close(aClients[i].fd);
    }
    iClients = iKept;
    if (aPoll[2].revents & POLLIN) vAcceptAll(iListenFd, aClients, &iClients);
  }
  for (int i = 0; i < iClients; ++i) close(aClients[i].fd);
}

// Blocks the stop signals in this thread and every thread it creates from
// now on, and makes a vanished socket peer, and a write past the file-size
// limit, an error instead of the end: the service keeps running as it does
// on a full disk.
int iSignalFd() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &sa, nullptr);
  sigaction(SIGXFSZ, &sa, nullptr);
  const int fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (fd < 0) bFailFromSystem();
  return fd;
}

bool bStartServiceThread(pthread_t *tpThread) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return (errno = ENOMEM), bFailFromSystem();
  int iRc = pthread_attr_setstacksize(&attr, kServiceStackSize);
  if (iRc == 0) iRc = pthread_create(tpThread, &attr, pvServiceThread, nullptr);
  pthread_attr_destroy(&attr);
  if (iRc != 0) return (errno = iRc), bFailFromSystem();
  return true;
}

// After the first steps a failure is told to the starter, so it can report
// it instead of waiting.
int iFailStart(int iScmFd) {
  const int iNumber = iPlatLastError();
  char szText[256];
  bFormat(szText, sizeof szText, "%s", cpPlatLastErrorText());
  char szMessage[32];
  if (iScmFd >= 0 && bFormat(szMessage, sizeof szMessage, "error=%d\n", iNumber))
    send(iScmFd, szMessage, strlen(szMessage), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (iScmFd >= 0) close(iScmFd);
  vPlatSetLastError(iNumber, szText);
  return -1;
}

int iDispatch(const VdServiceEntry *spTable) {
  const int iScmFd = iTakeScmFd();
  if (iScmFd < 0) return bFailWith(VD_ERROR_FAILED_SERVICE_CONTROLLER_CONNECT), -1;
  char szName[VD_SC_NAME_MAX];
  if (!bReadHello(iScmFd, szName)) {
    close(iScmFd);
    return bFailWith(VD_ERROR_FAILED_SERVICE_CONTROLLER_CONNECT), -1;
  }
  if (spTable == nullptr || spTable[0].cpName == nullptr || spTable[0].fnMain == nullptr)
    return bFailWith(kErrorInvalidParameter), iFailStart(iScmFd);
  if (!bTakeLock(szName)) return iFailStart(iScmFd);
  const int iSigFd = iSignalFd();
  const int iWakeFd = iSigFd < 0 ? -1 : eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (iWakeFd < 0 && iSigFd >= 0) bFailFromSystem();
  const int iListenFd = iWakeFd < 0 ? -1 : iListen(szName);
  StatusRecord record{};
  record.status.dwServiceType = VD_SERVICE_WIN32_OWN_PROCESS;
  record.status.dwCurrentState = VD_SERVICE_START_PENDING;
  record.iPid = static_cast<int>(getpid());
  const bool bReady = iListenFd >= 0 && bProcessStartTime(record.iPid, &record.ullStartTime);

  pthread_mutex_lock(&gDispatcher.mutex);
  memcpy(gDispatcher.szName, szName, sizeof szName);
  gDispatcher.cpTableName = spTable[0].cpName;
  gDispatcher.fnMain = spTable[0].fnMain;
  gDispatcher.fnHandler = nullptr;
  gDispatcher.record = record;
  gDispatcher.iScmFd = iScmFd;
  gDispatcher.iWakeFd = iWakeFd;
  gDispatcher.bMainReturned = false;
  // The process has connected: its first report, start pending.
  pthread_t thread{};
  const bool bStarted = bReady && bPublishLocked(record.status) && bStartServiceThread(&thread);
  gDispatcher.bActive = bStarted;
  if (!bStarted) gDispatcher.iScmFd = gDispatcher.iWakeFd = -1;
  pthread_mutex_unlock(&gDispatcher.mutex);

  if (bStarted) {
    vServeUntilStopped(iSigFd, iListenFd);
    pthread_join(thread, nullptr);
  }
  const int iNumber = iPlatLastError();
  char szText[256];
  bFormat(szText, sizeof szText, "%s", cpPlatLastErrorText());
  if (iListenFd >= 0) {
    char szPath[sizeof(sockaddr_un::sun_path)];
    if (bRunFile(szName, ".ctl", szPath, sizeof szPath, false)) unlink(szPath);
    close(iListenFd);
  }
  pthread_mutex_lock(&gDispatcher.mutex);
  gDispatcher.bActive = false;
  gDispatcher.fnHandler = nullptr;
  if (gDispatcher.iScmFd >= 0) close(gDispatcher.iScmFd);
  gDispatcher.iScmFd = gDispatcher.iWakeFd = -1;
  pthread_mutex_unlock(&gDispatcher.mutex);
  if (iWakeFd >= 0) close(iWakeFd);
  if (iSigFd >= 0) close(iSigFd);
  if (bStarted) return 0;
  if (giLockFd >= 0) close(giLockFd), giLockFd = -1;
  vPlatSetLastError(iNumber, szText);
  return iFailStart(iScmFd);
}

}  // namespace

int iPlatServiceDispatch(const VdServiceEntry *spTable) { return iDispatch(spTable); }

VdServiceStatusHandle hPlatRegisterServiceCtrlHandler(const char *cpName,
                                                      VdServiceHandlerFn fnHandler) {
  if (fnHandler == nullptr) return bFailWith(kErrorInvalidParameter), nullptr;
  pthread_mutex_lock(&gDispatcher.mutex);
  int iError = 0;
  if (!gDispatcher.bActive)
    iError = VD_ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
  else if (cpName == nullptr || (!bSameName(cpName, gDispatcher.cpTableName) &&
                                 !bSameName(cpName, gDispatcher.szName)))
    iError = kErrorServiceNotInExe;
  else
    gDispatcher.fnHandler = fnHandler;
  pthread_mutex_unlock(&gDispatcher.mutex);
  if (iError != 0) return bFailWith(iError), nullptr;
  return &gStatusHandle;
}

bool bPlatSetServiceStatus(VdServiceStatusHandle hStatus, const VdServiceStatus *spStatus) {
  if (hStatus != &gStatusHandle) return bFailWith(kErrorInvalidHandle);
  if (spStatus == nullptr) return bFailWith(kErrorInvalidParameter);
  if (spStatus->dwCurrentState < VD_SERVICE_STOPPED ||
      spStatus->dwCurrentState > VD_SERVICE_PAUSED)
    return bFailWith(kErrorInvalidData);
  pthread_mutex_lock(&gDispatcher.mutex);
  const bool bActive = gDispatcher.bActive;
  const bool bWritten = bActive && bPublishLocked(*spStatus);
  const int iErrno = errno;
  pthread_mutex_unlock(&gDispatcher.mutex);
  if (!bActive) return bFailWith(kErrorInvalidHandle);
  errno = iErrno;
  return bWritten;
}

void vPlatSetServiceNoticeHandler(VdServiceNoticeFn fnNotice) { gfnNotice.store(fnNotice); }
