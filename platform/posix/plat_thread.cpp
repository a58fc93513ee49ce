// Threads whose handle is an eventfd that becomes readable when the thread
// ends, so the same wait serves processes, events and threads.
#include "platform/plat_process.h"
#include "platform/plat_thread.h"
#include "platform/posix/posix_internal.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <unordered_map>

namespace {

// Shared by the thread and its handle; the last of the two to let go frees it.
struct ThreadRec {
  VdThreadFn fnRoutine;
  void *pvArg;
  int iDone;        // the handle: readable once the routine has returned
  int iEndRequest;  // set by bPlatAskThreadToEnd
  std::atomic<int> iCode{VD_STILL_ACTIVE};
  std::atomic<int> iRefs{2};
};

std::mutex gMutex;
std::unordered_map<int, ThreadRec *> &table() {
  static auto *sp = new std::unordered_map<int, ThreadRec *>;
  return *sp;
}

thread_local VdHandle thEndRequest = VD_NULL_HANDLE;

void vRelease(ThreadRec *sp) {
  if (sp->iRefs.fetch_sub(1) != 1) return;
  close(sp->iDone);
  close(sp->iEndRequest);
  delete sp;
}

ThreadRec *spFind(VdHandle h) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = table().find(h);
  return it == table().end() ? nullptr : it->second;
}

void *pvThreadMain(void *pv) {
  ThreadRec *sp = static_cast<ThreadRec *>(pv);
  thEndRequest = sp->iEndRequest;
  sp->iCode = sp->fnRoutine(sp->pvArg);
  uint64_t u = 1;
  (void)!write(sp->iDone, &u, sizeof u);
  thEndRequest = VD_NULL_HANDLE;
  vRelease(sp);
  return nullptr;
}

} // namespace

VdHandle hPlatCreateThread(VdThreadFn fnRoutine, void *pvArg) {
  if (fnRoutine == nullptr) return hPosixFail(EINVAL);
  auto *sp = new (std::nothrow) ThreadRec;
  if (sp == nullptr) return hPosixFail(ENOMEM);
  sp->fnRoutine = fnRoutine;
  sp->pvArg = pvArg;
  sp->iDone = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  sp->iEndRequest = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (sp->iDone < 0 || sp->iEndRequest < 0) {
    int iErrno = errno;
    if (sp->iDone >= 0) close(sp->iDone);
    if (sp->iEndRequest >= 0) close(sp->iEndRequest);
    delete sp;
    return hPosixFail(iErrno);
  }
  try {
    std::lock_guard<std::mutex> lock(gMutex);
    table()[sp->iDone] = sp;
  } catch (...) {  // out of memory: a failure for the C callers, not an exception
    close(sp->iDone);
    close(sp->iEndRequest);
    delete sp;
    return hPosixFail(ENOMEM);
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int iErr = pthread_create(&thread, &attr, pvThreadMain, sp);
  pthread_attr_destroy(&attr);
  if (iErr != 0) {
    {
      std::lock_guard<std::mutex> lock(gMutex);
      table().erase(sp->iDone);
    }
    sp->iRefs = 1;
    vRelease(sp);
    return hPosixFail(iErr);
  }
  return sp->iDone;
}

bool bPlatGetThreadExitCode(VdHandle hThread, int *ipCode) {
  ThreadRec *sp = spFind(hThread);
  if (sp == nullptr) return bPosixFail(EBADF);
  if (ipCode) *ipCode = sp->iCode;
  return true;
}

bool bPlatAskThreadToEnd(VdHandle hThread) {
  ThreadRec *sp = spFind(hThread);
  if (sp == nullptr) return bPosixFail(EBADF);
  return bPlatSetEvent(sp->iEndRequest);
}

VdHandle hPlatThreadEndRequest() { return thEndRequest; }

void vPlatCloseThread(VdHandle hThread) {
  ThreadRec *sp = nullptr;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = table().find(hThread);
    if (it == table().end()) return;
    sp = it->second;
    table().erase(it);
  }
  vRelease(sp);
}
