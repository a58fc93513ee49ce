// The command interpreter of the system directory (never the one $ComSpec
// names: the environment must not choose what runs the daemon's commands),
// as "cmd.exe /s /c "command"": /s makes the interpreter take the text
// between the outer quotes exactly as given, whatever quotes it holds.
#include "platform/plat_shell.h"
#include "platform/win32/win32_internal.h"

#include "common/text.h"
#include "platform/plat_error.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>
#include <vector>

// plat_launch.cpp.
bool bWin32CreateChild(const char *cpApp, char *cpCommandLine, const char *cpWorkDir,
                       const HANDLE ahStd[3], const bool abRequired[3], DWORD dwFlags,
                       PROCESS_INFORMATION *spInfo);

// The exit code is the interpreter's, all 32 bits of it; a program it runs
// that ends with a negative code reads as -1 here too, as with system().
int iPlatSystem(const char *cpCommand) {
  if (cpCommand == nullptr) return iWin32Fail(ERROR_INVALID_PARAMETER);
  char szShell[MAX_PATH + 16];
  const UINT n = GetSystemDirectoryA(szShell, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return iWin32Fail(n == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE);
  if (iAppendText(szShell, sizeof szShell, "\\cmd.exe") != 0) {
    return iWin32Fail(ERROR_FILENAME_EXCED_RANGE);
  }
  static const char kHead[] = "cmd.exe /s /c \"";
  std::vector<char> aLine;
  try {
    aLine.reserve(sizeof kHead + strlen(cpCommand) + 2);
    aLine.assign(kHead, kHead + sizeof kHead - 1);
    aLine.insert(aLine.end(), cpCommand, cpCommand + strlen(cpCommand));
    aLine.push_back('"');
    aLine.push_back('\0');
  } catch (...) {
    return iWin32Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  const HANDLE ahStd[3] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                           GetStdHandle(STD_ERROR_HANDLE)};
  const bool abRequired[3] = {false, false, false};
  PROCESS_INFORMATION pi{};
  if (!bWin32CreateChild(szShell, aLine.data(), nullptr, ahStd, abRequired, 0, &pi)) return -1;
  CloseHandle(pi.hThread);
  DWORD dwCode = 0;
  const bool bOk = WaitForSingleObject(pi.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                   GetExitCodeProcess(pi.hProcess, &dwCode);
  const DWORD dwError = GetLastError();
  CloseHandle(pi.hProcess);
  if (!bOk) return iWin32Fail(dwError);
  return static_cast<int>(dwCode);
}
