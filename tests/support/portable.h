// What tests need of the operating system, the same on both platforms:
// temporary directories, the environment, starting programs, waiting for them
// with a time-out and killing them. portable_posix.cpp and
// portable_win32.cpp implement it; they are the only test sources that
// include OS headers, so every test builds for Linux and for Windows alike.
//
// Paths are the platform's own; a test joins them with kDirSep (or with
// '/', which Windows takes as well).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vdtest {

#ifdef _WIN32
constexpr char kDirSep = '\\';
constexpr char kPathListSep = ';';
constexpr const char *kExeSuffix = ".exe";
#else
constexpr char kDirSep = '/';
constexpr char kPathListSep = ':';
constexpr const char *kExeSuffix = "";
#endif

// Environment of the calling process. GetEnv gives "" for an unset name.
void SetEnv(const std::string &name, const std::string &value);
void UnsetEnv(const std::string &name);
bool HasEnv(const std::string &name);
std::string GetEnv(const std::string &name);

int OwnPid();

// The directory temporary files go to ($TMPDIR or /tmp; %TEMP% on Windows).
std::string TempBase();
// A new directory below base whose name starts with prefix; throws when it
// cannot be made.
std::string MakeUniqueDir(const std::string &base, const std::string &prefix);

// POSIX mode bits of files: whether the platform has them, a file's mode
// (-1 when it cannot be read or there are none), setting it, and the
// creation mask (SetUmask gives the old one; nothing on Windows).
#ifdef _WIN32
constexpr bool kHasFileModes = false;
#else
constexpr bool kHasFileModes = true;
#endif
int FileMode(const std::string &path);
bool SetFileMode(const std::string &path, int mode);
int SetUmask(int mask);

// Marks a file executable (POSIX mode 0755; Windows runs by name suffix).
void MakeExecutable(const std::string &path);

// The status a process ends with as a test sees it: the exit code (0..255 on
// POSIX), or 128 + the signal number when a signal ended it. The Windows
// test helpers end processes with kKilledStatus, the exit code the platform
// layer kills with, so a kill reads the same on both.
constexpr int kKilledStatus = 128 + 9;

// A process a test started: its pid and a handle that reaches only that
// process (a pidfd on Linux, the process handle on Windows) for its whole
// life, even after its pid is reused.
struct Process {
  int pid = -1;
  std::intptr_t handle = -1;
  bool Started() const { return pid > 0; }
};

struct StartOptions {
  std::vector<std::string> env;  // "K=V" added to (or replacing in) ours
  std::string cwd;               // "" = ours
  std::string stdoutPath;        // "" = the null device
  std::string stderrPath;        // "" = the null device
};

// Starts argv (argv[0] is a path, or on POSIX a name looked up in PATH);
// standard input is the null device. Returns a Process that is not
// Started() when it cannot run.
Process StartProcess(const std::vector<std::string> &argv, const StartOptions &opts = {});

// Waits at most timeoutMs for p to end and collects it. Returns its status;
// kStillRunning when it did not end in time; kReapedElsewhere when something
// else in this process collected it first (the POSIX platform layer reaps
// children whose handles it closes).
constexpr int kStillRunning = -1;
constexpr int kReapedElsewhere = -2;
int WaitProcess(Process &p, int timeoutMs);

// Kills p, which the test started itself and has not collected yet.
void KillProcess(const Process &p);
// Lets go of p's handle (after WaitProcess has collected it, or to leave
// it be).
void ReleaseProcess(Process &p);

// Whether a process with this pid exists, also one that ended but is not
// collected yet (a zombie on POSIX; on Windows while a handle to it is open).
bool ProcessExists(int pid);

// Collects a child of ours that the platform layer started and a test has
// just terminated through it, so no zombie is left (nothing to do on
// Windows, where closing the handle is all).
void CollectChild(int pid);

// The system's last error of the calling thread (errno; GetLastError on
// Windows), which the platform layer reports as its last error: helpers
// that run between a test's call and its check of the last error keep it.
int SystemError();
void RestoreSystemError(int saved);

// Standard streams of the calling process (descriptor 1 or 2) sent to a file
// for a while: Redirect gives what Restore needs to put the stream back, -1
// when it failed.
int RedirectStdStream(int fd, const std::string &path);
void RestoreStdStream(int fd, int saved);

}  // namespace vdtest

// ---- Exit statuses and standard output text as each platform shows them
// (the entry and process end tests).
namespace vdtest {

// The status of a process that ended with exit(-1): its low byte on POSIX;
// on Windows the whole 32-bit code, 0xFFFFFFFF, which reads as -1.
#ifdef _WIN32
constexpr int kExitMinusOne = -1;
#else
constexpr int kExitMinusOne = 255;
#endif

// Waits at most timeoutMs for p to end and collects it: false when it did
// not end in time, else true with its status in *status. Unlike WaitProcess
// it tells every status from "still running": on Windows a process may end
// with the code -1 (kStillRunning) itself.
bool WaitProcessEnded(Process &p, int timeoutMs, int *status);

// Text with '\n' line ends as a program's text-mode standard output carries
// it: unchanged on POSIX; with CR LF line ends on Windows, whose C runtime
// writes them.
inline std::string StdoutText(const std::string &text) {
#ifdef _WIN32
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
#else
  return text;
#endif
}

}  // namespace vdtest

// ---- The registry of the platform layer, the test's own.
namespace vdtest {

// The registry the platform layer reads and writes made the test's own for
// the life of the object, so no test touches the machine's: on POSIX the
// store dir/registry.db ($VD_REGISTRY); on Windows a new key below
// HKEY_CURRENT_USER\Software that stands in for HKEY_LOCAL_MACHINE in this
// process (RegOverridePredefKey), deleted with everything below it at the
// end. Throws when the stand-in cannot be made or does not take the place.
class OwnRegistry {
 public:
  explicit OwnRegistry(const std::string &dir);
  ~OwnRegistry();
  OwnRegistry(const OwnRegistry &) = delete;
  OwnRegistry &operator=(const OwnRegistry &) = delete;
  // From Break to Restore every reading and writing of the registry fails:
  // on POSIX the store's directory would have to be made below a plain
  // file; on Windows a key deleted while open stands in.
  void Break();
  void Restore();

 private:
  std::string m_dir;
  std::string m_key;          // Windows: below HKEY_CURRENT_USER
  std::intptr_t m_hKey = 0;   // Windows: the key standing in
  std::intptr_t m_hGone = 0;  // Windows: the deleted key while broken
};

}  // namespace vdtest

// ---- Processes a test reaches only by their id, and what the stand-in tool
// (standin_tool.cpp) needs of the system.
namespace vdtest {

// Kills the process pid: one the test started through the code under test
// and that is not collected yet, so the id is still its own.
bool KillPid(int pid);
// Holds the process pid as a job-control stop does (SIGSTOP; on Windows
// every thread of it suspended).
bool StopPid(int pid);
// The parent process's id (on Windows as the process list has it; 0 when
// it is not listed).
int ParentPid();
// The path of the running program.
std::string OwnProgramPath();
// Standard input, output and error carry bytes as they are (Windows: no
// CR LF translation).
void BinaryStdStreams();

}  // namespace vdtest

// ---- The machine's registry, for the installations tests make on Windows
// (HKEY_LOCAL_MACHINE; on Linux an installation has a registry file of its
// own instead). A name "" is the key's default value.
namespace vdtest {
#ifdef _WIN32
bool SetMachineRegistryText(const std::string &key, const std::string &name,
                            const std::string &value);
// The value's text, "" when it is missing or not text.
std::string GetMachineRegistryText(const std::string &key, const std::string &name);
// Removes the key with everything below it; true when it is gone.
bool DeleteMachineRegistryTree(const std::string &key);
#endif
}  // namespace vdtest

// Handles of the calling process (descriptors on POSIX), for tests that
// check none is left open or handed to children.
namespace vdtest {

// How many handles the calling process holds open; -1 when the system does
// not tell.
int OpenHandleCount();
// Whether a child the process starts would inherit handle h.
bool HandleInherited(std::intptr_t h);

}  // namespace vdtest
