// Starting children with CreateProcessA. The command line reaches the
// program exactly as given (the redirection words of the Unix command forms
// are argument text here, as they always are to process creation), and the
// child inherits its three standard streams and nothing else: the handles
// go through a handle-list attribute, so no other inheritable handle of this
// process, opened meanwhile by another thread, ever reaches it.
#include "platform/plat_process.h"
#include "platform/win32/win32_internal.h"

#include "common/text.h"
#include "platform/plat_error.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

// Shared with plat_shell.cpp.
bool bWin32CreateChild(const char *cpApp, char *cpCommandLine, const char *cpWorkDir,
                       const HANDLE ahStd[3], const bool abRequired[3], DWORD dwFlags,
                       PROCESS_INFORMATION *spInfo);

namespace {

bool bUsable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// An inheritable copy of h for one child; the caller's own handle keeps its
// flags, so launches on other threads never see it inheritable.
bool bInheritableCopy(HANDLE h, HANDLE *hpCopy) {
  return DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), hpCopy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS) != 0;
}

bool bHasPathPart(const char *cp) { return strpbrk(cp, "\\/:") != nullptr; }

// True when the last component of cpPath has an ending.
bool bHasEnding(const char *cpPath) {
  const char *cpBase = cpPath;
  for (const char *cp = cpPath; *cp; ++cp) {
    if (*cp == '\\' || *cp == '/' || *cp == ':') cpBase = cp + 1;
  }
  return strchr(cpBase, '.') != nullptr;
}

// A file that process creation can be given: it exists and is no directory.
bool bProgramFile(const char *cpPath, DWORD *dwpError) {
  const DWORD dwAttr = GetFileAttributesA(cpPath);
  if (dwAttr == INVALID_FILE_ATTRIBUTES) {
    *dwpError = GetLastError();
    return false;
  }
  if (dwAttr & FILE_ATTRIBUTE_DIRECTORY) {
    *dwpError = ERROR_ACCESS_DENIED;  // what process creation answers for a directory
    return false;
  }
  return true;
}

// The program's full path. A name with a path part is taken from the
// current directory; a bare name only from PATH, never from the current
// directory or the program's own, which process creation would search
// first (a service's current directory must not choose what it runs). As
// process creation does, ".exe" is tried when the name has no ending. The
// caller hands the path over as the application name, so a path with blanks
// is never guessed at piece by piece either.
bool bResolveProgram(const char *cpName, char *cpOut, DWORD dwSize) {
  if (cpName == nullptr || *cpName == '\0') return bWin32Fail(ERROR_FILE_NOT_FOUND);
  if (!bHasPathPart(cpName)) {
    char szPath[32767];
    const DWORD n = GetEnvironmentVariableA("PATH", szPath, sizeof szPath);
    if (n == 0 || n >= sizeof szPath) return bWin32Fail(ERROR_FILE_NOT_FOUND);
    const DWORD iFound = SearchPathA(szPath, cpName, ".exe", dwSize, cpOut, nullptr);
    if (iFound == 0) return bWin32Fail(ERROR_FILE_NOT_FOUND);
    if (iFound >= dwSize) return bWin32Fail(ERROR_FILENAME_EXCED_RANGE);
    DWORD dwError = 0;
    return bProgramFile(cpOut, &dwError) || bWin32Fail(dwError);
  }
  const DWORD n = GetFullPathNameA(cpName, dwSize, cpOut, nullptr);
  if (n == 0) return bWin32Fail(GetLastError());
  if (n >= dwSize) return bWin32Fail(ERROR_FILENAME_EXCED_RANGE);
  DWORD dwError = 0;
  if (bProgramFile(cpOut, &dwError)) return true;
  if (bHasEnding(cpOut) || (dwError != ERROR_FILE_NOT_FOUND && dwError != ERROR_PATH_NOT_FOUND)) {
    return bWin32Fail(dwError);
  }
  if (iAppendText(cpOut, dwSize, ".exe") != 0) return bWin32Fail(ERROR_FILENAME_EXCED_RANGE);
  DWORD dwExeError = 0;
  if (bProgramFile(cpOut, &dwExeError)) return true;
  return bWin32Fail(dwExeError == ERROR_FILE_NOT_FOUND ? dwError : dwExeError);
}

// The program word of a command line: quoted up to the next quote, else up
// to the first blank (the rule of process creation and the runtime).
bool bProgramWord(const char *cpCommand, char *cpOut, size_t iSize) {
  const char *cp = cpCommand;
  while (*cp == ' ' || *cp == '\t') ++cp;
  size_t n = 0;
  const bool bQuoted = *cp == '"';
  if (bQuoted) ++cp;
  for (; *cp && (bQuoted ? *cp != '"' : (*cp != ' ' && *cp != '\t')); ++cp) {
    if (n + 1 >= iSize) return false;
    cpOut[n++] = *cp;
  }
  cpOut[n] = '\0';
  return true;
}

HANDLE hNullDevice() {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
  return CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                     OPEN_EXISTING, 0, nullptr);
}

const DWORD kStdIds[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

VdHandle hLaunch(const VdLaunchSpec *spSpec, int *ipPid) {
  if (spSpec == nullptr || spSpec->cpCommand == nullptr) {
    bWin32Fail(ERROR_FILE_NOT_FOUND);
    return VD_NULL_HANDLE;
  }
  char szWord[MAX_PATH * 4];
  if (!bProgramWord(spSpec->cpCommand, szWord, sizeof szWord)) {
    bWin32Fail(ERROR_FILENAME_EXCED_RANGE);
    return VD_NULL_HANDLE;
  }
  if (szWord[0] == '\0') {
    bWin32Fail(ERROR_FILE_NOT_FOUND);
    return VD_NULL_HANDLE;
  }
  char szApp[MAX_PATH * 4];
  if (!bResolveProgram(spSpec->cpProgram ? spSpec->cpProgram : szWord, szApp, sizeof szApp)) {
    return VD_NULL_HANDLE;
  }
  const int aiModes[3] = {spSpec->iStdinMode, spSpec->iStdoutMode, spSpec->iStderrMode};
  const VdHandle ahGiven[3] = {spSpec->hStdin, spSpec->hStdout, spSpec->hStderr};
  HANDLE ahStd[3] = {nullptr, nullptr, nullptr};
  HANDLE ahNull[3] = {nullptr, nullptr, nullptr};
  bool abRequired[3] = {false, false, false};
  bool bOk = true;
  for (int i = 0; i < 3 && bOk; ++i) {
    if (aiModes[i] == VD_STD_HANDLE) {
      if (!bUsable(ahGiven[i])) bOk = bWin32Fail(ERROR_INVALID_HANDLE);
      ahStd[i] = ahGiven[i];
      abRequired[i] = true;
    } else if (aiModes[i] == VD_STD_NULL) {
      ahNull[i] = hNullDevice();
      if (!bUsable(ahNull[i])) bOk = bWin32Fail(GetLastError());
      ahStd[i] = ahNull[i];
      abRequired[i] = true;
    } else {
      // The caller's own stream, if it has one (a service has none).
      ahStd[i] = GetStdHandle(kStdIds[i]);
    }
  }
  PROCESS_INFORMATION pi{};
  if (bOk) {
    // Process creation may write into the command line: it gets a copy.
    std::vector<char> aLine;
    try {
      aLine.assign(spSpec->cpCommand, spSpec->cpCommand + strlen(spSpec->cpCommand) + 1);
    } catch (...) {
      bOk = bWin32Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    const char *cpDir = spSpec->cpWorkDir && *spSpec->cpWorkDir ? spSpec->cpWorkDir : nullptr;
    if (bOk) {
      // A group of its own: a Ctrl+C or Ctrl+Break at the daemon's console
      // does not reach the child, which the daemon ends itself.
      bOk = bWin32CreateChild(szApp, aLine.data(), cpDir, ahStd, abRequired,
                              CREATE_NEW_PROCESS_GROUP, &pi);
    }
  }
  const DWORD dwError = GetLastError();
  for (HANDLE h : ahNull) {
    if (bUsable(h)) CloseHandle(h);
  }
  if (!bOk) {
    bWin32Fail(dwError);
    return VD_NULL_HANDLE;
  }
  CloseHandle(pi.hThread);
  if (ipPid) *ipPid = static_cast<int>(pi.dwProcessId);
  return pi.hProcess;
}

} // namespace

bool bWin32CreateChild(const char *cpApp, char *cpCommandLine, const char *cpWorkDir,
                       const HANDLE ahStd[3], const bool abRequired[3], DWORD dwFlags,
                       PROCESS_INFORMATION *spInfo) {
  HANDLE ahCopy[3] = {nullptr, nullptr, nullptr};
  HANDLE ahList[3];
  DWORD iList = 0;
  bool bOk = true;
  for (int i = 0; i < 3 && bOk; ++i) {
    if (!bUsable(ahStd[i])) continue;
    if (bInheritableCopy(ahStd[i], &ahCopy[i])) {
      ahList[iList++] = ahCopy[i];
    } else if (abRequired[i]) {
      bOk = false;
    } else {
      ahCopy[i] = nullptr;  // an inherited stream that is no longer open stays closed
    }
  }
  LPPROC_THREAD_ATTRIBUTE_LIST spList = nullptr;
  std::vector<char> aList;
  if (bOk && iList > 0) {
    SIZE_T iListSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &iListSize);
    try {
      aList.resize(iListSize);
    } catch (...) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      bOk = false;
    }
    if (bOk) {
      spList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(aList.data());
      bOk = InitializeProcThreadAttributeList(spList, 1, 0, &iListSize) != 0;
      if (!bOk) spList = nullptr;
    }
    if (bOk) {
      bOk = UpdateProcThreadAttribute(spList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, ahList,
                                      iList * sizeof(HANDLE), nullptr, nullptr) != 0;
    }
  }
  if (bOk) {
    STARTUPINFOEXA si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = ahCopy[0];
    si.StartupInfo.hStdOutput = ahCopy[1];
    si.StartupInfo.hStdError = ahCopy[2];
    si.lpAttributeList = spList;
    bOk = CreateProcessA(cpApp, cpCommandLine, nullptr, nullptr, iList > 0 ? TRUE : FALSE,
                         dwFlags | EXTENDED_STARTUPINFO_PRESENT, nullptr, cpWorkDir,
                         &si.StartupInfo, spInfo) != 0;
  }
  const DWORD dwError = GetLastError();
  if (spList != nullptr) DeleteProcThreadAttributeList(spList);
  for (HANDLE h : ahCopy) {
    if (h != nullptr) CloseHandle(h);
  }
  if (!bOk) return bWin32Fail(dwError);
  return true;
}

int iPlatFindProgram(const char *cpName, char *cpOut, size_t iSize) {
  char szPath[MAX_PATH * 4];
  if (!bResolveProgram(cpName, szPath, sizeof szPath)) return -1;
  if (cpOut == nullptr || iCopyText(cpOut, iSize, szPath) != 0) {
    bWin32Fail(ERROR_FILENAME_EXCED_RANGE);
    return -1;
  }
  return 0;
}

void vPlatInitLaunch(VdLaunchSpec *spSpec, const char *cpCommand) {
  if (spSpec == nullptr) return;
  *spSpec = VdLaunchSpec{};
  spSpec->cpCommand = cpCommand;
  spSpec->iStdinMode = spSpec->iStdoutMode = spSpec->iStderrMode = VD_STD_INHERIT;
  spSpec->hStdin = spSpec->hStdout = spSpec->hStderr = VD_NULL_HANDLE;
}

VdHandle hPlatLaunch(const VdLaunchSpec *spSpec, int *ipPid) {
  if (ipPid) *ipPid = -1;
  return hLaunch(spSpec, ipPid);
}
