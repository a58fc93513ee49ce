// The process list from a Toolhelp snapshot, each process's command line
// read from the process itself. Every process may end between the snapshot
// and the reads: one that cannot be opened any more drops from the walk,
// one that may not be read (another user's, a protected one) is listed
// without its command line.
#include "platform/plat_proclist.h"
#include "platform/win32/win32_internal.h"

#include "common/text.h"
#include "platform/plat_error.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <sddl.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// The owner's SID as text ("S-1-5-18") into sp->szOwner; empty when the
// process's token may not be read.
void vProcessOwner(HANDLE hProcess, VdProcInfo *sp) {
  sp->szOwner[0] = '\0';
  HANDLE hToken = nullptr;
  if (!OpenProcessToken(hProcess, TOKEN_QUERY, &hToken)) return;
  alignas(TOKEN_USER) BYTE abUser[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD dwLen = 0;
  char *cpSid = nullptr;
  if (GetTokenInformation(hToken, TokenUser, abUser, sizeof abUser, &dwLen) &&
      ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER *>(abUser)->User.Sid, &cpSid)) {
    // A SID's text has at most 184 characters: it always fits.
    iCopyText(sp->szOwner, sizeof sp->szOwner, cpSid);
    LocalFree(cpSid);
  }
  CloseHandle(hToken);
}

typedef NTSTATUS(NTAPI *NtQueryInformationProcessFn)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG,
                                                      PULONG);

NtQueryInformationProcessFn fnQueryProcess() {
  static const NtQueryInformationProcessFn fn = reinterpret_cast<NtQueryInformationProcessFn>(
      reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
  return fn;
}

constexpr PROCESSINFOCLASS kProcessCommandLineInformation = static_cast<PROCESSINFOCLASS>(60);
constexpr size_t kMaxWide = VD_PROC_LINE_MAX;  // characters of a command line kept

// The command line as the process holds it, at most kMaxWide characters,
// into wpOut; the count, or -1.
int iCommandLineFromSystem(HANDLE hProcess, std::vector<BYTE> &aBuf, WCHAR *wpOut) {
  NtQueryInformationProcessFn fn = fnQueryProcess();
  if (fn == nullptr) return -1;
  ULONG ulLen = 0;
  if (fn(hProcess, kProcessCommandLineInformation, aBuf.data(), static_cast<ULONG>(aBuf.size()),
         &ulLen) < 0) {
    return -1;
  }
  const UNICODE_STRING *sp = reinterpret_cast<const UNICODE_STRING *>(aBuf.data());
  size_t n = sp->Length / sizeof(WCHAR);
  if (n > kMaxWide) n = kMaxWide;
  if (n > 0) memcpy(wpOut, sp->Buffer, n * sizeof(WCHAR));
  return static_cast<int>(n);
}

bool bReadMemory(HANDLE hProcess, const void *pvFrom, void *pvTo, size_t iSize) {
  SIZE_T iRead = 0;
  return ReadProcessMemory(hProcess, pvFrom, pvTo, iSize, &iRead) && iRead == iSize;
}

// Wine knows no ProcessCommandLineInformation (class 60, from Windows 8.1
// on): there, and on older systems, the command line is read where the
// process keeps it, in its process parameters behind its PEB.
int iCommandLineFromPeb(HANDLE hProcess, WCHAR *wpOut) {
  NtQueryInformationProcessFn fn = fnQueryProcess();
  if (fn == nullptr) return -1;
  PROCESS_BASIC_INFORMATION pbi{};
  ULONG ulLen = 0;
  if (fn(hProcess, ProcessBasicInformation, &pbi, sizeof pbi, &ulLen) < 0 ||
      pbi.PebBaseAddress == nullptr) {
    return -1;
  }
  PRTL_USER_PROCESS_PARAMETERS spParams = nullptr;
  const BYTE *cpPeb = reinterpret_cast<const BYTE *>(pbi.PebBaseAddress);
  if (!bReadMemory(hProcess, cpPeb + offsetof(PEB, ProcessParameters), &spParams, sizeof spParams) ||
      spParams == nullptr) {
    return -1;
  }
  UNICODE_STRING us{};
  const BYTE *cpParams = reinterpret_cast<const BYTE *>(spParams);
  if (!bReadMemory(hProcess, cpParams + offsetof(RTL_USER_PROCESS_PARAMETERS, CommandLine), &us,
                   sizeof us)) {
    return -1;
  }
  size_t n = us.Length / sizeof(WCHAR);
  if (n > kMaxWide) n = kMaxWide;
  if (n > 0 && !bReadMemory(hProcess, us.Buffer, wpOut, n * sizeof(WCHAR))) return -1;
  return static_cast<int>(n);
}

// Control characters would let a process forge listing lines: shown as '?'.
void vMaskControls(char *cp) {
  for (; *cp; ++cp) {
    const unsigned char c = static_cast<unsigned char>(*cp);
    if (c < 0x20 || c == 0x7f) *cp = '?';
  }
}

// The wide command line in the ANSI code page, cut to what a listing line
// holds (never inside a surrogate pair).
void vStoreCommandLine(const WCHAR *wp, int n, VdProcInfo *sp) {
  sp->szCmdLine[0] = '\0';
  const int iMax = static_cast<int>(sizeof sp->szCmdLine) - 1;
  while (n > 0) {
    const int iNeed = WideCharToMultiByte(CP_ACP, 0, wp, n, nullptr, 0, nullptr, nullptr);
    if (iNeed <= 0) return;
    if (iNeed <= iMax) break;
    n -= iNeed - iMax;
    if (n > 0 && wp[n - 1] >= 0xD800 && wp[n - 1] <= 0xDBFF) --n;
  }
  if (n <= 0) return;
  const int iOut = WideCharToMultiByte(CP_ACP, 0, wp, n, sp->szCmdLine, iMax, nullptr, nullptr);
  sp->szCmdLine[iOut > 0 ? iOut : 0] = '\0';
  vMaskControls(sp->szCmdLine);
}

// Owner and command line of an open process; false when it has ended (its
// object may outlive it while others hold handles).
bool bReadProcess(HANDLE hProcess, std::vector<BYTE> &aBuf, WCHAR *wpLine, VdProcInfo *sp) {
  if (WaitForSingleObject(hProcess, 0) == WAIT_OBJECT_0) return false;
  vProcessOwner(hProcess, sp);
  int n = iCommandLineFromSystem(hProcess, aBuf, wpLine);
  if (n < 0) n = iCommandLineFromPeb(hProcess, wpLine);
  if (n > 0) vStoreCommandLine(wpLine, n, sp);
  return true;
}

} // namespace

// The image name Toolhelp gives ("vd_main.exe") is the name processes are
// looked up by; the listing's command line is the one the process was
// started with.
int iPlatListProcesses(VdProcVisitFn fnVisit, void *pvArg) {
  std::vector<BYTE> aBuf;
  std::vector<WCHAR> aLine;
  try {
    aBuf.resize(sizeof(UNICODE_STRING) + 65536);
    aLine.resize(kMaxWide + 1);
  } catch (...) {
    bWin32Fail(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
  HANDLE hSnap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (hSnap == INVALID_HANDLE_VALUE) {
    bWin32Fail(GetLastError());
    return -1;
  }
  PROCESSENTRY32 pe{};
  pe.dwSize = sizeof pe;
  VdProcInfo info;
  for (BOOL b = Process32First(hSnap, &pe); b; b = Process32Next(hSnap, &pe)) {
    if (pe.cntThreads == 0) continue;  // ended, its object still held open
    info.iPid = static_cast<int>(pe.th32ProcessID);
    info.iPpid = static_cast<int>(pe.th32ParentProcessID);
    info.szOwner[0] = '\0';
    info.szCmdLine[0] = '\0';
    // A file name has at most 255 characters: it always fits.
    iCopyText(info.szImage, sizeof info.szImage, pe.szExeFile);
    vMaskControls(info.szImage);
    HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE,
                           pe.th32ProcessID);
    if (h == nullptr && GetLastError() == ERROR_ACCESS_DENIED) {
      h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pe.th32ProcessID);
    }
    if (h != nullptr) {
      const bool bLive = bReadProcess(h, aBuf, aLine.data(), &info);
      CloseHandle(h);
      if (!bLive) continue;
    } else if (GetLastError() != ERROR_ACCESS_DENIED && pe.th32ProcessID != 0) {
      continue;  // gone since the snapshot
    }
    if (!fnVisit(&info, pvArg)) break;
  }
  CloseHandle(hSnap);
  return 0;
}

int iPlatUserName(const char *cpOwner, char *cpOut, size_t iSize) {
  if (cpOut == nullptr || iSize == 0) return -1;
  if (cpOwner == nullptr) cpOwner = "";
  PSID spSid = nullptr;
  if (cpOwner[0] != '\0' && ConvertStringSidToSidA(cpOwner, &spSid)) {
    char szName[256];
    char szDomain[256];
    DWORD dwName = sizeof szName;
    DWORD dwDomain = sizeof szDomain;
    SID_NAME_USE eUse;
    const bool bNamed =
        LookupAccountSidA(nullptr, spSid, szName, &dwName, szDomain, &dwDomain, &eUse) != 0;
    LocalFree(spSid);
    if (bNamed) {
      return szDomain[0] != '\0' ? iFormatText(cpOut, iSize, "%s\\%s", szDomain, szName)
                                 : iCopyText(cpOut, iSize, szName);
    }
  }
  return iCopyText(cpOut, iSize, cpOwner);
}

int iPlatKillProcess(int iPid, int iWaitMs) {
  if (iPid <= 0) return bWin32Fail(ERROR_INVALID_PARAMETER), -1;
  // Through one handle: the pid cannot be reused between the kill and the
  // wait.
  HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(iPid));
  if (h == nullptr) return bWin32Fail(GetLastError()), -1;
  // A process that has ended already refuses the kill: it is gone all the same.
  const bool bKilled = TerminateProcess(h, 128 + 9) != 0;
  const DWORD dwKillError = GetLastError();
  const DWORD dwWait = WaitForSingleObject(h, bKilled ? (iWaitMs < 0 ? INFINITE : static_cast<DWORD>(iWaitMs)) : 0);
  const DWORD dwError = dwWait == WAIT_TIMEOUT ? (bKilled ? ERROR_TIMEOUT : dwKillError) : GetLastError();
  CloseHandle(h);
  if (dwWait == WAIT_OBJECT_0) return 0;
  return bWin32Fail(dwError), -1;
}
