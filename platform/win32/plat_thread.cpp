// Threads whose handle is the system's thread handle: signalled when the
// thread ends and carrying its exit code. Each thread of this layer has an
// end-request event beside it, kept in a fixed table found by the handle.
#include "platform/plat_process.h"
#include "platform/win32/win32_internal.h"
#include "platform/plat_thread.h"

#include "platform/plat_error.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <mutex>
#include <process.h>

namespace {

// Shared by the thread and its handle; the last of the two to let go frees
// the event and the slot.
struct ThreadRec {
  HANDLE hThread;  // the handle callers hold; null while the slot is free
  VdThreadFn fnRoutine;
  void *pvArg;
  HANDLE hEndRequest;
  std::atomic<int> iRefs;
  bool bUsed;
};

constexpr int kThreads = 1024;
std::mutex gMutex;
ThreadRec gaThreads[kThreads];

thread_local HANDLE thEndRequest = nullptr;

ThreadRec *spFind(HANDLE h) {
  if (h == nullptr) return nullptr;
  for (ThreadRec &r : gaThreads) {
    if (r.bUsed && r.hThread == h) return &r;
  }
  return nullptr;
}

void vRelease(ThreadRec *sp) {
  if (sp->iRefs.fetch_sub(1) != 1) return;
  std::lock_guard<std::mutex> lock(gMutex);
  CloseHandle(sp->hEndRequest);
  sp->hEndRequest = nullptr;
  sp->hThread = nullptr;
  sp->bUsed = false;
}

unsigned __stdcall uThreadMain(void *pv) {
  ThreadRec *sp = static_cast<ThreadRec *>(pv);
  thEndRequest = sp->hEndRequest;
  const int iCode = sp->fnRoutine(sp->pvArg);
  thEndRequest = nullptr;
  vRelease(sp);
  return static_cast<unsigned>(iCode);
}

} // namespace

// Started suspended, so the slot carries the handle before the routine
// can run and end; a slot found full is refused before any thread exists.
VdHandle hPlatCreateThread(VdThreadFn fnRoutine, void *pvArg) {
  if (fnRoutine == nullptr) {
    bWin32Fail(ERROR_INVALID_PARAMETER);
    return VD_NULL_HANDLE;
  }
  ThreadRec *sp = nullptr;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    for (ThreadRec &r : gaThreads) {
      if (!r.bUsed) {
        sp = &r;
        break;
      }
    }
    if (sp == nullptr) {
      bWin32Fail(ERROR_TOO_MANY_TCBS);
      return VD_NULL_HANDLE;
    }
    sp->bUsed = true;
    sp->hThread = nullptr;
  }
  sp->fnRoutine = fnRoutine;
  sp->pvArg = pvArg;
  sp->iRefs = 2;
  sp->hEndRequest = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE hThread = nullptr;
  DWORD dwError = ERROR_SUCCESS;
  if (sp->hEndRequest == nullptr) {
    dwError = GetLastError();
  } else {
    hThread = reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, 0, uThreadMain, sp, CREATE_SUSPENDED, nullptr));
    if (hThread == nullptr) dwError = _doserrno != 0 ? static_cast<DWORD>(_doserrno) : ERROR_NOT_ENOUGH_MEMORY;
  }
  if (hThread == nullptr) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (sp->hEndRequest != nullptr) CloseHandle(sp->hEndRequest);
    sp->hEndRequest = nullptr;
    sp->bUsed = false;
    bWin32Fail(dwError);
    return VD_NULL_HANDLE;
  }
  {
    std::lock_guard<std::mutex> lock(gMutex);
    sp->hThread = hThread;
  }
  ResumeThread(hThread);
  return hThread;
}

bool bPlatGetThreadExitCode(VdHandle hThread, int *ipCode) {
  DWORD dwCode = 0;
  if (!GetExitCodeThread(hThread, &dwCode)) return bWin32Fail(GetLastError());
  if (ipCode) *ipCode = static_cast<int>(dwCode);
  return true;
}

bool bPlatAskThreadToEnd(VdHandle hThread) {
  HANDLE hEvent = nullptr;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    ThreadRec *sp = spFind(hThread);
    if (sp == nullptr) return bWin32Fail(ERROR_INVALID_HANDLE);
    hEvent = sp->hEndRequest;
    // Set under the lock: the record cannot be released meanwhile.
    if (!SetEvent(hEvent)) return bWin32Fail(GetLastError());
  }
  return true;
}

VdHandle hPlatThreadEndRequest() { return thEndRequest; }

void vPlatCloseThread(VdHandle hThread) {
  ThreadRec *sp = nullptr;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    sp = spFind(hThread);
    if (sp == nullptr) return;
    sp->hThread = nullptr;  // the slot stays in use until the thread lets go
  }
  CloseHandle(hThread);
  vRelease(sp);
}
