// The test helpers' operating-system side on Windows.
#include "portable.h"

#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace vdtest {

void SetEnv(const std::string &name, const std::string &value) {
  // Both the C runtime's copy (getenv) and the process's own block
  // (GetEnvironmentVariable, what children inherit): _putenv_s keeps both.
  _putenv_s(name.c_str(), value.c_str());
  if (value.empty()) SetEnvironmentVariableA(name.c_str(), "");  // _putenv_s("") unsets
}
// The second call deletes the name from the process's own block, which children inherit, besides
// the runtime's copy.
void UnsetEnv(const std::string &name) {
  _putenv_s(name.c_str(), "");
  SetEnvironmentVariableA(name.c_str(), nullptr);
}
// Asked with no buffer, the call returns the size needed including the terminator, so a variable
// set to "" still gives 1; only 0 with ERROR_ENVVAR_NOT_FOUND means unset.
bool HasEnv(const std::string &name) {
  return GetEnvironmentVariableA(name.c_str(), nullptr, 0) > 0 ||
         GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}
std::string GetEnv(const std::string &name) {
  // The first call gives the size with the terminator, e.g. 5 for "abcd"; the second returns the
  // length copied without it, 4, so resize drops the NUL. A value that grew between the calls
  // returns a larger number and yields "".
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
  // GetTempPathA ends its path with a backslash; trailing separators are cut so tests join with
  // kDirSep as on POSIX, while dw > 3 keeps a drive root such as "C:\" intact.
  DWORD dw = GetTempPathA(sizeof sz, sz);
  if (dw == 0 || dw >= sizeof sz) return "C:\\Windows\\Temp";
  while (dw > 3 && (sz[dw - 1] == '\\' || sz[dw - 1] == '/')) sz[--dw] = '\0';
  return sz;
}

// Names are tried until CreateDirectoryA makes a new one. The seed mixes process id and tick
// count, and uSeq advances on every try, so test processes running side by side and repeated calls
// try different suffixes; only ERROR_ALREADY_EXISTS leads to another try.
std::string MakeUniqueDir(const std::string &base, const std::string &prefix) {
  static unsigned uSeq = 0;
  const unsigned uSeed = GetCurrentProcessId() * 2654435761u ^ GetTickCount();
  for (int i = 0; i < 1000; ++i) {
    char szSuffix[16];
    // Six hex digits from the low 24 bits. Example: seed 0x1000 and uSeq 1 give 4096 + 7919 =
    // 12015 = 0x2eef, so the suffix "002eef".
    snprintf(szSuffix, sizeof szSuffix, "%06x", (uSeed + ++uSeq * 7919u) & 0xffffffu);
    const std::string path = base + "\\" + prefix + szSuffix;
    if (CreateDirectoryA(path.c_str(), nullptr)) return path;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot make a directory below " + base);
}

// Windows decides by name suffix whether a file runs, so nothing changes here.
void MakeExecutable(const std::string &) {}

// There are no mode bits: FileMode reports -1 and SetFileMode failure, and SetUmask's 0 means
// nothing to restore, in line with kHasFileModes false.
int FileMode(const std::string &) { return -1; }
bool SetFileMode(const std::string &, int) { return false; }
int SetUmask(int) { return 0; }

namespace {

// One argument as CommandLineToArgvW and the C runtime read it back.
std::string Quoted(const std::string &arg) {
  // An argument without blanks, tabs, newlines or quotes goes unchanged; an empty one must be
  // quoted to arrive as an empty argument.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t nSlashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++nSlashes;
      continue;
    }
    // Backslashes matter only before a quote: there each is doubled and one more escapes the
    // quote, so a\"b becomes "a\\\"b"; elsewhere they pass as they are.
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
    // The block is NUL-separated entries ended by an empty one, where the loop stops.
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
  // Appending a char keeps the NULs inside the string, and the final one ends the block as
  // CreateProcessA expects.
  return block + '\0';
}

// The handle is inheritable so the child can take it as a standard stream; an empty path opens
// NUL, the null device. Writes create or truncate, and the sharing flags let a test read the file
// while a child still writes it.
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
  // With no application name, CreateProcessA takes the program from the first token of cmd and may
  // change the buffer in place, hence the mutable cmd.data().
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
  // The child inherits its three streams and nothing else: the test's own
  // output is the test runner's pipe, and a child, or a program it starts,
  // that outlived the test would hold it open (measured under Wine: CTest
  // then waits out the time-out after every case passed).
  HANDLE ahInherit[3] = {hIn, hOut, hErr};
  SIZE_T iListSize = 0;
  // This first call only reports the size one attribute needs and fails by design; the second
  // initialises the buffer.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &iListSize);
  std::vector<char> attributes(iListSize);
  STARTUPINFOEXA six = {};
  six.StartupInfo = si;
  six.StartupInfo.cb = sizeof six;
  six.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  // bList also records whether the attribute list must be deleted afterwards; without it
  // CreateProcessA is never called.
  const bool bList =
      InitializeProcThreadAttributeList(six.lpAttributeList, 1, 0, &iListSize) &&
      UpdateProcThreadAttribute(six.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                ahInherit, sizeof ahInherit, nullptr, nullptr);
  // No console: its streams are the files above. Under Wine a child with a
  // console of its own has a console host process beside it, and one whose
  // child was killed as it started may stay behind.
  const bool bOk = bList && hIn != INVALID_HANDLE_VALUE && hOut != INVALID_HANDLE_VALUE &&
                   hErr != INVALID_HANDLE_VALUE &&
                   CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE,
                                  DETACHED_PROCESS | EXTENDED_STARTUPINFO_PRESENT, env.data(),
                                  opts.cwd.empty() ? nullptr : opts.cwd.c_str(),
                                  &six.StartupInfo, &pi);
  // The three stream handles are closed whether or not the child started, since a started child
  // holds its own inherited copies.
  if (bList) DeleteProcThreadAttributeList(six.lpAttributeList);
  for (HANDLE h : {hIn, hOut, hErr})
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!bOk) return p;
  // Only the process handle is kept; it keeps the exit code readable until ReleaseProcess closes
  // it.
  CloseHandle(pi.hThread);
  p.pid = static_cast<int>(pi.dwProcessId);
  p.handle = reinterpret_cast<std::intptr_t>(pi.hProcess);
  return p;
}

// An exit code of -1 comes back equal to kStillRunning, so callers that must tell them apart use
// WaitProcessEnded directly.
int WaitProcess(Process &p, int timeoutMs) {
  int iStatus = kStillRunning;
  return WaitProcessEnded(p, timeoutMs, &iStatus) ? iStatus : kStillRunning;
}

void KillProcess(const Process &p) {
  // Terminating with kKilledStatus, 137, makes a kill read as POSIX's 128 + SIGKILL.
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
  // Access denied still shows that a process with this id exists, one we may not open; every other
  // error counts as gone.
  if (h == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  CloseHandle(h);
  return true;
}

// Closing the process handle is all Windows needs, so there is nothing to collect.
void CollectChild(int) {}

}  // namespace vdtest

#include <fcntl.h>
#include <io.h>

namespace vdtest {

// GetLastError is per thread: save and restore must happen on the thread that made the failing
// call.
int SystemError() { return static_cast<int>(GetLastError()); }
void RestoreSystemError(int saved) { SetLastError(static_cast<DWORD>(saved)); }

// The C runtime's descriptors: _dup2 onto 1 or 2 also makes the file the
// process's standard handle, so the platform layer's own writes land there.
int RedirectStdStream(int fd, const std::string &path) {
  // _O_BINARY keeps the bytes written as they are, without CR LF translation.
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

// ---- Waiting that tells every status from "still running".
namespace vdtest {

bool WaitProcessEnded(Process &p, int timeoutMs, int *status) {
  // Without a handle there is nothing to wait on, so the status reads as collected elsewhere, as
  // POSIX WaitProcess reports it.
  if (!p.Started() || p.handle == -1) {
    *status = kReapedElsewhere;
    return true;
  }
  HANDLE h = reinterpret_cast<HANDLE>(p.handle);
  // A negative timeoutMs cast to DWORD becomes a huge wait, and -1 is INFINITE; a time-out or a
  // failed wait both return false.
  if (WaitForSingleObject(h, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return false;
  DWORD dwCode = 0;
  // An exit code of 0xFFFFFFFF casts to -1, which is kExitMinusOne. The handle stays open for
  // ReleaseProcess.
  GetExitCodeProcess(h, &dwCode);
  *status = static_cast<int>(dwCode);
  return true;
}

}  // namespace vdtest

// ---- The registry of the platform layer, the test's own.
namespace vdtest {

namespace {

// HKEY_LOCAL_MACHINE as the platform layer opens it (the 64-bit view) must
// lead to hKey: a value written through the one is read through the other.
bool bStandsIn(HKEY hKey) {
  // The probe is written through HKEY_LOCAL_MACHINE's 64-bit view and read back through hKey;
  // using the process id as its value keeps a leftover probe of another process from passing. It
  // is deleted from hKey whether or not it was seen.
  const char szProbe[] = "vdtest-stand-in";
  DWORD dwValue = GetCurrentProcessId();
  HKEY hRoot = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &hRoot) !=
      ERROR_SUCCESS)
    return false;
  const bool bSet = RegSetValueExA(hRoot, szProbe, 0, REG_DWORD,
                                   reinterpret_cast<const BYTE *>(&dwValue),
                                   sizeof dwValue) == ERROR_SUCCESS;
  RegCloseKey(hRoot);
  DWORD dwRead = 0, dwSize = sizeof dwRead;
  const bool bSeen = bSet && RegGetValueA(hKey, nullptr, szProbe, RRF_RT_REG_DWORD, nullptr,
                                          &dwRead, &dwSize) == ERROR_SUCCESS &&
                     dwRead == dwValue;
  RegDeleteValueA(hKey, szProbe);
  return bSeen;
}

}  // namespace

OwnRegistry::OwnRegistry(const std::string &dir) : m_dir(dir) {
  // The process id and the counter make each object's key distinct, e.g. vdtest-registry-1234-1,
  // then -2.
  static unsigned uSeq = 0;
  m_key = "Software\\vdtest-registry-" + std::to_string(GetCurrentProcessId()) + "-" +
          std::to_string(++uSeq);
  HKEY hKey = nullptr;
  DWORD dwDisposition = 0;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, m_key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &hKey, &dwDisposition) != ERROR_SUCCESS)
    throw std::runtime_error("cannot make HKEY_CURRENT_USER\\" + m_key);
  m_hKey = reinterpret_cast<std::intptr_t>(hKey);
  // A key that already existed is refused so nothing made elsewhere is adopted or later deleted;
  // on any failure the override is undone, the key closed and, only if made here, deleted before
  // throwing.
  if (dwDisposition != REG_CREATED_NEW_KEY || RegOverridePredefKey(HKEY_LOCAL_MACHINE, hKey) !=
                                                  ERROR_SUCCESS ||
      !bStandsIn(hKey)) {
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    RegCloseKey(hKey);
    if (dwDisposition == REG_CREATED_NEW_KEY) RegDeleteTreeA(HKEY_CURRENT_USER, m_key.c_str());
    throw std::runtime_error("HKEY_CURRENT_USER\\" + m_key +
                             " does not stand in for HKEY_LOCAL_MACHINE");
  }
}

OwnRegistry::~OwnRegistry() {
  RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  if (m_hGone != 0) RegCloseKey(reinterpret_cast<HKEY>(m_hGone));
  RegCloseKey(reinterpret_cast<HKEY>(m_hKey));
  RegDeleteTreeA(HKEY_CURRENT_USER, m_key.c_str());
}

// Break while already broken does nothing.
void OwnRegistry::Break() {
  if (m_hGone != 0) return;
  const std::string gone = m_key + "-gone";
  HKEY hGone = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, gone.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &hGone, nullptr) != ERROR_SUCCESS)
    throw std::runtime_error("cannot make HKEY_CURRENT_USER\\" + gone);
  // Calls through the still-open handle of the deleted key fail, and the override routes
  // HKEY_LOCAL_MACHINE there.
  if (RegDeleteTreeA(HKEY_CURRENT_USER, gone.c_str()) != ERROR_SUCCESS ||
      RegOverridePredefKey(HKEY_LOCAL_MACHINE, hGone) != ERROR_SUCCESS) {
    RegCloseKey(hGone);
    RegDeleteTreeA(HKEY_CURRENT_USER, gone.c_str());
    throw std::runtime_error("cannot make a deleted key stand in for HKEY_LOCAL_MACHINE");
  }
  m_hGone = reinterpret_cast<std::intptr_t>(hGone);
}

void OwnRegistry::Restore() {
  if (m_hGone == 0) return;
  // The override returns to m_hKey before the deleted key's handle closes, so HKEY_LOCAL_MACHINE
  // never stands for a closed handle.
  RegOverridePredefKey(HKEY_LOCAL_MACHINE, reinterpret_cast<HKEY>(m_hKey));
  RegCloseKey(reinterpret_cast<HKEY>(m_hGone));
  m_hGone = 0;
}

}  // namespace vdtest

// ---- The machine's registry, for the installations tests make.
namespace vdtest {

bool SetMachineRegistryText(const std::string &key, const std::string &name,
                            const std::string &value) {
  HKEY hKey = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE, nullptr, &hKey, nullptr) != ERROR_SUCCESS)
    return false;
  // The size counts the terminating NUL, so "abc" is stored as 4 bytes; a null name writes the
  // key's default value.
  const LONG lRc = RegSetValueExA(hKey, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                                  reinterpret_cast<const BYTE *>(value.c_str()),
                                  static_cast<DWORD>(value.size() + 1));
  RegCloseKey(hKey);
  return lRc == ERROR_SUCCESS;
}

std::string GetMachineRegistryText(const std::string &key, const std::string &name) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
    return "";
  char sz[4096];
  // One byte is held back so data stored without a NUL can still be ended at sz[dwSize]; a value
  // larger than the buffer makes the query fail and gives "".
  DWORD dwType = 0, dwSize = sizeof sz - 1;
  const LONG lRc = RegQueryValueExA(hKey, name.empty() ? nullptr : name.c_str(), nullptr, &dwType,
                                    reinterpret_cast<BYTE *>(sz), &dwSize);
  RegCloseKey(hKey);
  if (lRc != ERROR_SUCCESS || dwType != REG_SZ) return "";
  sz[dwSize] = '\0';
  return sz;
}

bool DeleteMachineRegistryTree(const std::string &key) {
  // Success is judged by whether the key can still be opened, not by the two return codes, so a
  // key that never existed counts as gone.
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
    return true;
  RegCloseKey(hKey);
  return false;
}

}  // namespace vdtest

// ---- Processes reached by their id, and the stand-in tool's needs.
#include <tlhelp32.h>

namespace vdtest {

bool KillPid(int pid) {
  // SYNCHRONIZE lets the wait below confirm, for up to 10 s, that the process has ended before
  // KillPid returns.
  HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) return false;
  const bool bOk = TerminateProcess(h, kKilledStatus) != 0;
  if (bOk) WaitForSingleObject(h, 10000);
  CloseHandle(h);
  return bOk;
}

bool StopPid(int pid) {
  // The snapshot lists the threads of every process, filtered by owner; threads started after it
  // are not suspended.
  HANDLE hSnap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (hSnap == INVALID_HANDLE_VALUE) return false;
  THREADENTRY32 te = {};
  te.dwSize = sizeof te;
  int nHeld = 0;
  for (BOOL b = Thread32First(hSnap, &te); b; b = Thread32Next(hSnap, &te)) {
    if (te.th32OwnerProcessID != static_cast<DWORD>(pid)) continue;
    HANDLE hThread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, te.th32ThreadID);
    if (hThread == nullptr) continue;
    // SuspendThread returns the previous suspend count, or (DWORD)-1 on failure, so only real
    // suspensions are counted; true means at least one thread is held.
    if (SuspendThread(hThread) != static_cast<DWORD>(-1)) ++nHeld;
    CloseHandle(hThread);
  }
  CloseHandle(hSnap);
  return nHeld > 0;
}

int ParentPid() {
  HANDLE hSnap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (hSnap == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32 pe = {};
  pe.dwSize = sizeof pe;
  int iParent = 0;
  for (BOOL b = Process32First(hSnap, &pe); b; b = Process32Next(hSnap, &pe))
    if (pe.th32ProcessID == GetCurrentProcessId()) iParent = static_cast<int>(pe.th32ParentProcessID);
  CloseHandle(hSnap);
  return iParent;
}

std::string OwnProgramPath() {
  char sz[MAX_PATH + 1];
  const DWORD n = GetModuleFileNameA(nullptr, sz, sizeof sz);
  // A path that fills the buffer comes back truncated, so n equal to the buffer size counts as
  // failure and gives "".
  return n > 0 && n < sizeof sz ? std::string(sz, n) : std::string();
}

void BinaryStdStreams() {
  // Descriptors 0, 1 and 2 of the C runtime; in text mode '\n' written would go out as CR LF.
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
}

}  // namespace vdtest

namespace vdtest {

// A running process always holds some handles: a count of 0 is no answer
// (Wine's GetProcessHandleCount gives 0 whatever is open, measured).
int OpenHandleCount() {
  DWORD dwCount = 0;
  // GetProcessHandleCount fills dwCount with the number of handles the process has open.
  if (!GetProcessHandleCount(GetCurrentProcess(), &dwCount) || dwCount == 0) return -1;
  return static_cast<int>(dwCount);
}

bool HandleInherited(std::intptr_t h) {
  DWORD dwFlags = 0;
  // A handle that is not valid makes GetHandleInformation fail, which reads as not inherited.
  return GetHandleInformation(reinterpret_cast<HANDLE>(h), &dwFlags) &&
         (dwFlags & HANDLE_FLAG_INHERIT) != 0;
}

}  // namespace vdtest
