// The test helpers' operating-system side on Linux.
#include "portable.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

// environ is the test process's current environment, so variables changed through SetEnv earlier
// reach the children StartProcess starts.
extern char **environ;

namespace vdtest {

void SetEnv(const std::string &name, const std::string &value) {
  setenv(name.c_str(), value.c_str(), 1);
}
void UnsetEnv(const std::string &name) { unsetenv(name.c_str()); }
bool HasEnv(const std::string &name) { return getenv(name.c_str()) != nullptr; }
std::string GetEnv(const std::string &name) {
  const char *cp = getenv(name.c_str());
  return cp ? cp : "";
}

int OwnPid() { return static_cast<int>(getpid()); }

// An empty TMPDIR counts as unset and falls back to /tmp, so callers never get an empty base.
std::string TempBase() {
  const char *cp = getenv("TMPDIR");
  return cp && *cp ? cp : "/tmp";
}

// mkdtemp rewrites the six trailing X's in place and creates the directory in one step, so the
// name is known only after the call; hence the writable, NUL-terminated copy in buf.
std::string MakeUniqueDir(const std::string &base, const std::string &prefix) {
  std::string tmpl = base + "/" + prefix + "XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + tmpl);
  return buf.data();
}

void MakeExecutable(const std::string &path) { chmod(path.c_str(), 0755); }

// Masking with 07777 drops the file-type bits: a regular file stat reports as 0100755 reads back
// as 0755, directly comparable with what SetFileMode wrote.
int FileMode(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}
bool SetFileMode(const std::string &path, int mode) {
  return chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}
// umask cannot fail and returns the previous mask, which a test passes back to SetUmask to undo
// its change.
int SetUmask(int mask) { return static_cast<int>(umask(static_cast<mode_t>(mask))); }

namespace {

// Our environment with the "K=V" entries of extra put in place.
std::vector<std::string> MergedEnv(const std::vector<std::string> &extra) {
  std::vector<std::string> env;
  for (char **pp = environ; *pp; ++pp) env.push_back(*pp);
  for (const std::string &kv : extra) {
    // The key keeps its '=', so "PATH=" matches PATH but not PATHEXT; names compare
    // case-sensitively. Every matching entry is overwritten, so duplicates in environ change too.
    // Example: extra "HOME=/x" turns "HOME=/root" into "HOME=/x", and an unknown name is appended.
    const std::string key = kv.substr(0, kv.find('=') + 1);
    bool bReplaced = false;
    for (std::string &e : env)
      if (e.compare(0, key.size(), key) == 0) {
        e = kv;
        bReplaced = true;
      }
    if (!bReplaced) env.push_back(kv);
  }
  return env;
}

// The pointers lead into the strings' own buffers, so strings must stay alive and unresized while
// they are used; StartProcess keeps args and env until posix_spawnp returns. The trailing nullptr
// ends the list as exec requires.
std::vector<char *> Pointers(std::vector<std::string> &strings) {
  std::vector<char *> out;
  for (std::string &s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Example: exit(3) gives 3, and a SIGKILL gives 128 + 9 = 137, which equals kKilledStatus.
int Status(int iWait) { return WIFEXITED(iWait) ? WEXITSTATUS(iWait) : 128 + WTERMSIG(iWait); }

}  // namespace

Process StartProcess(const std::vector<std::string> &argv, const StartOptions &opts) {
  Process p;
  if (argv.empty()) return p;
  // argv is copied because Pointers needs writable char pointers.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = MergedEnv(opts.env);
  std::vector<char *> argp = Pointers(args), envp = Pointers(env);
  const char *cpOut = opts.stdoutPath.empty() ? "/dev/null" : opts.stdoutPath.c_str();
  const char *cpErr = opts.stderrPath.empty() ? "/dev/null" : opts.stderrPath.c_str();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // These opens happen in the child only, so the test's own streams stay as they are; output files
  // are truncated on every start and created with mode 0644 less the umask.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, cpOut, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, cpErr, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order they were added, so the opens above happen before this chdir and
  // relative output paths resolve against the test's directory, not cwd.
  if (!opts.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, opts.cwd.c_str());
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argp[0], &fa, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // On a non-zero rc p keeps pid -1, so callers see it as not Started().
  if (rc != 0) return p;
  p.pid = static_cast<int>(pid);
  // If pidfd_open fails, handle stays negative and KillProcess falls back to kill by pid;
  // close-on-exec keeps the pidfd out of later children.
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
  p.handle = fd;
  return p;
}

// Polls with WNOHANG every 5 ms so the deadline holds; with timeoutMs 0 the child is still checked
// once. ECHILD means the pid is no longer an uncollected child of ours. The pidfd stays open until
// ReleaseProcess.
int WaitProcess(Process &p, int timeoutMs) {
  if (!p.Started()) return kReapedElsewhere;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int iWait = 0;
    const pid_t w = waitpid(p.pid, &iWait, WNOHANG);
    if (w == p.pid) return Status(iWait);
    if (w < 0 && errno == ECHILD) return kReapedElsewhere;
    if (std::chrono::steady_clock::now() >= deadline) return kStillRunning;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void KillProcess(const Process &p) {
  if (!p.Started()) return;
  if (p.handle >= 0)
    syscall(SYS_pidfd_send_signal, static_cast<int>(p.handle), SIGKILL, nullptr, 0);
  else
    kill(p.pid, SIGKILL);  // unreaped, so still ours
}

void ReleaseProcess(Process &p) {
  if (p.handle >= 0) close(static_cast<int>(p.handle));
  p.handle = -1;
  p.pid = -1;
}

// A zombie keeps its /proc entry until collected, so an ended but uncollected child still counts
// as existing.
bool ProcessExists(int pid) {
  return pid > 0 && access(("/proc/" + std::to_string(pid)).c_str(), F_OK) == 0;
}

// Blocks without a time-out and retries only when a signal interrupts the wait; ECHILD, for a
// child already collected, ends it at once.
void CollectChild(int pid) {
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace vdtest

namespace vdtest {

int SystemError() { return errno; }
void RestoreSystemError(int saved) { errno = saved; }

// dup2 leaves the target descriptor without close-on-exec even though the file was opened with it,
// so children started meanwhile inherit the redirected stream. On failure both descriptors are
// closed and fd is unchanged.
int RedirectStdStream(int fd, const std::string &path) {
  const int fdFile = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fdFile < 0) return -1;
  const int saved = dup(fd);
  if (saved < 0 || dup2(fdFile, fd) < 0) {
    if (saved >= 0) close(saved);
    close(fdFile);
    return -1;
  }
  close(fdFile);
  return saved;
}

// A -1 from a failed redirect is ignored, so Redirect and Restore pair up without checks.
void RestoreStdStream(int fd, int saved) {
  if (saved < 0) return;
  dup2(saved, fd);
  close(saved);
}

}  // namespace vdtest

// ---- Waiting that tells every status from "still running".
namespace vdtest {

// A POSIX status is 0..255 or 128 + a signal: never kStillRunning.
bool WaitProcessEnded(Process &p, int timeoutMs, int *status) {
  const int iStatus = WaitProcess(p, timeoutMs);
  if (iStatus == kStillRunning) return false;
  *status = iStatus;
  return true;
}

}  // namespace vdtest

// ---- The registry of the platform layer, the test's own.
#include <cstdio>

namespace vdtest {

OwnRegistry::OwnRegistry(const std::string &dir) : m_dir(dir) {
  SetEnv("VD_REGISTRY", m_dir + "/registry.db");
}

// VD_REGISTRY is unset rather than set back to any value it had before the object.
OwnRegistry::~OwnRegistry() { UnsetEnv("VD_REGISTRY"); }

// A regular file named plain sits where the store's directory would have to be, so every open of
// plain/registry.db fails; a second Break only rewrites the empty file.
void OwnRegistry::Break() {
  const std::string plain = m_dir + "/plain";
  FILE *fp = fopen(plain.c_str(), "w");
  if (fp == nullptr) throw std::runtime_error("cannot write " + plain);
  fclose(fp);
  SetEnv("VD_REGISTRY", plain + "/registry.db");
}

void OwnRegistry::Restore() { SetEnv("VD_REGISTRY", m_dir + "/registry.db"); }

}  // namespace vdtest

// ---- Processes reached by their id, and the stand-in tool's needs.
#include <climits>

namespace vdtest {

// kill with 0 or a negative id would address process groups or every process, so such ids are
// refused.
bool KillPid(int pid) { return pid > 0 && kill(pid, SIGKILL) == 0; }
bool StopPid(int pid) { return pid > 0 && kill(pid, SIGSTOP) == 0; }
int ParentPid() { return static_cast<int>(getppid()); }

std::string OwnProgramPath() {
  char sz[PATH_MAX];
  // readlink writes no terminator, hence the byte held back and sz[n] set by hand.
  const ssize_t n = readlink("/proc/self/exe", sz, sizeof sz - 1);
  if (n <= 0) return "";
  sz[n] = '\0';
  return sz;
}

// POSIX streams do no line-end translation, so there is nothing to switch.
void BinaryStdStreams() {}

}  // namespace vdtest

#include <filesystem>
#include <iterator>

namespace vdtest {

int OpenHandleCount() {
  std::error_code ec;
  // The error_code form keeps a missing /proc from throwing.
  std::filesystem::directory_iterator it("/proc/self/fd", ec);
  if (ec) return -1;
  // The iterator's own descriptor is among them: it is counted every time.
  return static_cast<int>(std::distance(it, std::filesystem::directory_iterator()));
}

bool HandleInherited(std::intptr_t h) {
  // A descriptor that is not open makes fcntl fail, which reads as not inherited.
  const int iFlags = fcntl(static_cast<int>(h), F_GETFD);
  return iFlags >= 0 && (iFlags & FD_CLOEXEC) == 0;
}

}  // namespace vdtest
