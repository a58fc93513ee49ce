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

// Handles of the calling process (descriptors on POSIX), for tests that
// check none is left open or handed to children.
namespace vdtest {

// How many handles the calling process holds open; -1 when the system does
// not tell.
int OpenHandleCount();
// Whether a child the process starts would inherit handle h.
bool HandleInherited(std::intptr_t h);

}  // namespace vdtest
