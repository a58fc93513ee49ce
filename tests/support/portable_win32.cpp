// The test helpers' operating-system side on Windows.
#include "portable.h"

#include <windows.h>

#include <cstdlib>
#include <stdexcept>

namespace vdtest {

void SetEnv(const std::string &name, const std::string &value) {
  // Both the C runtime's copy (getenv) and the process's own block
  // (GetEnvironmentVariable, what children inherit): _putenv_s keeps both.
  _putenv_s(name.c_str(), value.c_str());
  if (value.empty()) SetEnvironmentVariableA(name.c_str(), "");  // _putenv_s("") unsets
}
void UnsetEnv(const std::string &name) {
  _putenv_s(name.c_str(), "");
  SetEnvironmentVariableA(name.c_str(), nullptr);
}
bool HasEnv(const std::string &name) {
  return GetEnvironmentVariableA(name.c_str(), nullptr, 0) > 0 ||
         GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}
std::string GetEnv(const std::string &name) {
  const DWORD dw = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
  if (dw == 0) return "";
  std::string s(dw, '\0');
  const DWORD dwGot = GetEnvironmentVariableA(name.c_str(), s.data(), dw);
  s.resize(dwGot < dw ? dwGot : 0);
  return s;
}

int OwnPid() { return static_cast<int>(GetCurrentProcessId()); }

std::string TempBase() {
  char sz[MAX_PATH + 1];
  DWORD dw = GetTempPathA(sizeof sz, sz);
  if (dw == 0 || dw >= sizeof sz) return "C:\\Windows\\Temp";
  while (dw > 3 && (sz[dw - 1] == '\\' || sz[dw - 1] == '/')) sz[--dw] = '\0';
  return sz;
}

std::string MakeUniqueDir(const std::string &base, const std::string &prefix) {
  static unsigned uSeq = 0;
  const unsigned uSeed = GetCurrentProcessId() * 2654435761u ^ GetTickCount();
  for (int i = 0; i < 1000; ++i) {
    char szSuffix[16];
    snprintf(szSuffix, sizeof szSuffix, "%06x", (uSeed + ++uSeq * 7919u) & 0xffffffu);
    const std::string path = base + "\\" + prefix + szSuffix;
    if (CreateDirectoryA(path.c_str(), nullptr)) return path;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot make a directory below " + base);
}

void MakeExecutable(const std::string &) {}

int FileMode(const std::string &) { return -1; }
bool SetFileMode(const std::string &, int) { return false; }
int SetUmask(int) { return 0; }

namespace {

// One argument as CommandLineToArgvW and the C runtime read it back.
std::string Quoted(const std::string &arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t nSlashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++nSlashes;
      continue;
    }
    out.append(c == '"' ? nSlashes * 2 + 1 : nSlashes, '\\');
    nSlashes = 0;
    out += c;
  }
  out.append(nSlashes * 2, '\\');
  return out + "\"";
}

// Our environment block with the "K=V" entries of extra in place (names
// compare without regard to case, as Windows does).
std::string EnvBlock(const std::vector<std::string> &extra) {
  std::vector<std::string> env;
  if (char *cpBlock = GetEnvironmentStringsA()) {
    for (const char *cp = cpBlock; *cp; cp += strlen(cp) + 1) env.push_back(cp);
    FreeEnvironmentStringsA(cpBlock);
  }
  for (const std::string &kv : extra) {
    const std::string key = kv.substr(0, kv.find('=') + 1);
    bool bReplaced = false;
    for (std::string &e : env)
      if (e.size() >= key.size() && _strnicmp(e.c_str(), key.c_str(), key.size()) == 0) {
        e = kv;
        bReplaced = true;
      }
    if (!bReplaced) env.push_back(kv);
  }
  std::string block;
  for (const std::string &e : env) block += e + '\0';
  return block + '\0';
}

HANDLE OpenInheritable(const std::string &path, bool bWrite) {
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  return CreateFileA(path.empty() ? "NUL" : path.c_str(), bWrite ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                     bWrite ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

Process StartProcess(const std::vector<std::string> &argv, const StartOptions &opts) {
  Process p;
  if (argv.empty()) return p;
  std::string cmd;
  for (const std::string &a : argv) cmd += (cmd.empty() ? "" : " ") + Quoted(a);
  std::string env = EnvBlock(opts.env);
  HANDLE hIn = OpenInheritable("", false);
  HANDLE hOut = OpenInheritable(opts.stdoutPath, true);
  HANDLE hErr = OpenInheritable(opts.stderrPath, true);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = hIn;
  si.hStdOutput = hOut;
  si.hStdError = hErr;
  PROCESS_INFORMATION pi = {};
  // No console: its streams are the files above. Under Wine a child with a
  // console of its own has a console host process beside it, and one whose
  // child was killed as it started may stay behind, holding the test
  // runner's output open (measured: CTest then waits out the time-out).
  const bool bOk = hIn != INVALID_HANDLE_VALUE && hOut != INVALID_HANDLE_VALUE &&
                   hErr != INVALID_HANDLE_VALUE &&
                   CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                                  env.data(), opts.cwd.empty() ? nullptr : opts.cwd.c_str(), &si,
                                  &pi);
  for (HANDLE h : {hIn, hOut, hErr})
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!bOk) return p;
  CloseHandle(pi.hThread);
  p.pid = static_cast<int>(pi.dwProcessId);
  p.handle = reinterpret_cast<std::intptr_t>(pi.hProcess);
  return p;
}

int WaitProcess(Process &p, int timeoutMs) {
  if (!p.Started() || p.handle == -1) return kReapedElsewhere;
  HANDLE h = reinterpret_cast<HANDLE>(p.handle);
  if (WaitForSingleObject(h, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return kStillRunning;
  DWORD dwCode = 0;
  GetExitCodeProcess(h, &dwCode);
  return static_cast<int>(dwCode);
}

void KillProcess(const Process &p) {
  if (p.Started() && p.handle != -1)
    TerminateProcess(reinterpret_cast<HANDLE>(p.handle), kKilledStatus);
}

void ReleaseProcess(Process &p) {
  if (p.handle != -1) CloseHandle(reinterpret_cast<HANDLE>(p.handle));
  p.handle = -1;
  p.pid = -1;
}

bool ProcessExists(int pid) {
  // As on POSIX, an ended process whose handle someone still holds exists.
  if (pid <= 0) return false;
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  CloseHandle(h);
  return true;
}

void CollectChild(int) {}

}  // namespace vdtest

#include <fcntl.h>
#include <io.h>

namespace vdtest {

int SystemError() { return static_cast<int>(GetLastError()); }
void RestoreSystemError(int saved) { SetLastError(static_cast<DWORD>(saved)); }

// The C runtime's descriptors: _dup2 onto 1 or 2 also makes the file the
// process's standard handle, so the platform layer's own writes land there.
int RedirectStdStream(int fd, const std::string &path) {
  const int fdFile = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
  if (fdFile < 0) return -1;
  const int saved = _dup(fd);
  if (saved < 0 || _dup2(fdFile, fd) < 0) {
    if (saved >= 0) _close(saved);
    _close(fdFile);
    return -1;
  }
  _close(fdFile);
  return saved;
}

void RestoreStdStream(int fd, int saved) {
  if (saved < 0) return;
  _dup2(saved, fd);
  _close(saved);
}

}  // namespace vdtest

namespace vdtest {

// A running process always holds some handles: a count of 0 is no answer
// (Wine's GetProcessHandleCount gives 0 whatever is open, measured).
int OpenHandleCount() {
  DWORD dwCount = 0;
  if (!GetProcessHandleCount(GetCurrentProcess(), &dwCount) || dwCount == 0) return -1;
  return static_cast<int>(dwCount);
}

bool HandleInherited(std::intptr_t h) {
  DWORD dwFlags = 0;
  return GetHandleInformation(reinterpret_cast<HANDLE>(h), &dwFlags) &&
         (dwFlags & HANDLE_FLAG_INHERIT) != 0;
}

}  // namespace vdtest
