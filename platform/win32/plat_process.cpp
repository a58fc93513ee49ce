// Process handles: identity, exit code, termination, and the suspended
// state of a process's threads. A process object lives until its last
// handle is closed, so there is nothing to reap: the launcher's handle
// keeps the exit code for as long as it is open, whoever else closes theirs.
#include "platform/plat_process.h"
#include "platform/win32/win32_internal.h"

#include "platform/plat_error.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <tlhelp32.h>

namespace {

bool bUsable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// What a kill leaves as exit code: the code the other backend reports for
// a child its kill ended (128 + SIGKILL), so callers read one value.
constexpr UINT kKilledExitCode = 128 + 9;

// Calls fnVisit(thread handle) for every thread of the process that can be
// opened for suspend and resume; the walk stops when it returns false.
// False with the last error when the threads cannot be listed or none
// could be opened.
template <typename Fn> bool bForEachThread(HANDLE hProcess, Fn fnVisit) {
  const DWORD dwPid = GetProcessId(hProcess);
  if (dwPid == 0) return bWin32Fail(GetLastError());
  HANDLE hSnap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (hSnap == INVALID_HANDLE_VALUE) return bWin32Fail(GetLastError());
  THREADENTRY32 te{};
  te.dwSize = sizeof te;
  bool bAny = false;
  DWORD dwError = ERROR_INVALID_PARAMETER;  // no thread at all: the process has ended
  for (BOOL b = Thread32First(hSnap, &te); b; b = Thread32Next(hSnap, &te)) {
    if (te.th32OwnerProcessID != dwPid) continue;
    HANDLE hThread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, te.th32ThreadID);
    if (hThread == nullptr) {
      dwError = GetLastError();  // ended meanwhile, or not ours to touch
      continue;
    }
    bAny = true;
    const bool bGoOn = fnVisit(hThread);
    CloseHandle(hThread);
    if (!bGoOn) break;
  }
  CloseHandle(hSnap);
  return bAny || bWin32Fail(dwError);
}

} // namespace

VdHandle hPlatOpenProcess(int iPid) {
  if (iPid <= 0) {
    bWin32Fail(ERROR_INVALID_PARAMETER);  // what the system answers for a pid nobody has
    return VD_NULL_HANDLE;
  }
  HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION,
                         FALSE, static_cast<DWORD>(iPid));
  if (h == nullptr) bWin32Fail(GetLastError());
  return h;
}

int iPlatProcessId(VdHandle hProcess) {
  const DWORD dwPid = GetProcessId(hProcess);
  if (dwPid == 0) {
    bWin32Fail(GetLastError());
    return -1;
  }
  return static_cast<int>(dwPid);
}

// Any process handle with query access reads the exit code here, a child
// or not: the system keeps it for every process while a handle is open, so
// there is no "not a child" case to refuse. Codes are the full 32 bits the
// process exited with (a kill through this layer leaves 137).
bool bPlatGetExitCode(VdHandle hProcess, int *ipCode) {
  DWORD dwCode = 0;
  if (!GetExitCodeProcess(hProcess, &dwCode)) return bWin32Fail(GetLastError());
  if (ipCode) *ipCode = static_cast<int>(dwCode);
  return true;
}

bool bPlatTerminateProcess(VdHandle hProcess) {
  if (!TerminateProcess(hProcess, kKilledExitCode)) return bWin32Fail(GetLastError());
  return true;
}

// A process is stopped when every thread of it is suspended. The suspend
// count can only be read by changing it: each thread is suspended and at
// once resumed, which gives the count it had.
bool bPlatProcessStopped(VdHandle hProcess) {
  DWORD dwCode = 0;
  if (!GetExitCodeProcess(hProcess, &dwCode)) return bWin32Fail(GetLastError());
  if (dwCode != STILL_ACTIVE) return false;
  bool bRunning = false;
  bool bSuspended = false;
  const bool bListed = bForEachThread(hProcess, [&](HANDLE hThread) {
    const DWORD dwBefore = SuspendThread(hThread);
    if (dwBefore == static_cast<DWORD>(-1)) return true;  // ending: it does not count
    ResumeThread(hThread);
    if (dwBefore == 0) bRunning = true;
    else bSuspended = true;
    return !bRunning;
  });
  return bListed && bSuspended && !bRunning;
}

// Every thread runs on, however often it was suspended, as a continued
// process does.
bool bPlatContinueProcess(VdHandle hProcess) {
  DWORD dwError = ERROR_SUCCESS;
  const bool bListed = bForEachThread(hProcess, [&](HANDLE hThread) {
    for (;;) {
      const DWORD dwBefore = ResumeThread(hThread);
      if (dwBefore == static_cast<DWORD>(-1)) {
        dwError = GetLastError();
        break;
      }
      if (dwBefore <= 1) break;
    }
    return true;
  });
  if (!bListed) return false;
  if (dwError != ERROR_SUCCESS) return bWin32Fail(dwError);
  return true;
}

// Each thread of the child is resumed until it runs; the holds released,
// summed over the threads, are the answer.
int iPlatResumeHeldChild(VdHandle hChild) {
  int iReleased = 0;
  DWORD dwError = ERROR_SUCCESS;
  const bool bListed = bForEachThread(hChild, [&](HANDLE hThread) {
    for (;;) {
      const DWORD dwBefore = ResumeThread(hThread);
      if (dwBefore == static_cast<DWORD>(-1)) {
        dwError = GetLastError();
        break;
      }
      if (dwBefore == 0) break;
      ++iReleased;
      if (dwBefore == 1) break;
    }
    return true;
  });
  if (!bListed) return -1;
  if (dwError != ERROR_SUCCESS && iReleased == 0) {
    bWin32Fail(dwError);
    return -1;
  }
  return iReleased;
}

// The entry points of process-thread attribute lists, looked up at run
// time as the system offers them.
int iPlatAttributeListEntries(void **ppInitialize, void **ppUpdate, void **ppDelete) {
  HMODULE hKernel = GetModuleHandleA("kernel32.dll");
  void *pvInit = nullptr, *pvUpdate = nullptr, *pvDelete = nullptr;
  if (hKernel != nullptr) {
    pvInit = reinterpret_cast<void *>(GetProcAddress(hKernel, "InitializeProcThreadAttributeList"));
    pvUpdate = reinterpret_cast<void *>(GetProcAddress(hKernel, "UpdateProcThreadAttribute"));
    pvDelete = reinterpret_cast<void *>(GetProcAddress(hKernel, "DeleteProcThreadAttributeList"));
  }
  const bool bAll = pvInit != nullptr && pvUpdate != nullptr && pvDelete != nullptr;
  if (ppInitialize) *ppInitialize = bAll ? pvInit : nullptr;
  if (ppUpdate) *ppUpdate = bAll ? pvUpdate : nullptr;
  if (ppDelete) *ppDelete = bAll ? pvDelete : nullptr;
  return bAll ? 1 : 0;
}

void vPlatCloseHandle(VdHandle h) {
  if (bUsable(h)) CloseHandle(h);
}
