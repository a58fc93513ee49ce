// Children a test starts itself: started with posix_spawn, and always killed
// and reaped when the guard goes, also when the test fails half-way. Each is
// held by a pidfd as well, so a kill at the end can only ever reach the very
// process the test started, even when something else reaped it meanwhile
// and its pid was reused.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace vdtest {

class ChildGuard {
 public:
  // Status Reap gives for a child that ended and was reaped by someone else
  // in this process (the platform layer reaps a child whose handle it
  // closes).
  static constexpr int kReapedElsewhere = -2;

  ChildGuard() = default;
  ~ChildGuard() { KillAll(); }
  ChildGuard(const ChildGuard &) = delete;
  ChildGuard &operator=(const ChildGuard &) = delete;

  // Starts argv (argv[0] is the program's path) with its standard streams
  // on the null device; returns the pid or -1.
  pid_t Start(const std::vector<std::string> &argv) {
    std::vector<char *> args;
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
    m_children.push_back(Child{pid, fd});
    return pid;
  }

  // Waits (at most timeoutSeconds) for pid to end and reaps it; returns its
  // wait status, kReapedElsewhere, or -1 when it did not end in time.
  int Reap(pid_t pid, int timeoutSeconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
      int status = 0;
      pid_t w = waitpid(pid, &status, WNOHANG);
      if (w == pid) {
        Forget(pid);
        return status;
      }
      if (w < 0 && errno == ECHILD) {
        Forget(pid);
        return kReapedElsewhere;
      }
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // True when a status of Reap shows the child ended by SIGKILL (or ended
  // and was reaped elsewhere, which only happens once it has ended).
  static bool Killed(int status) {
    return status == kReapedElsewhere ||
           (status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  }

  void KillAll() {
    std::vector<Child> children = m_children;
    for (const Child &c : children) {
      if (c.fd >= 0)
        syscall(SYS_pidfd_send_signal, c.fd, SIGKILL, nullptr, 0);
      else
        kill(c.pid, SIGKILL);  // unreaped, so still ours
    }
    for (const Child &c : children) Reap(c.pid);
  }

 private:
  struct Child {
    pid_t pid;
    int fd;
  };
  void Forget(pid_t pid) {
    for (size_t i = 0; i < m_children.size(); ++i)
      if (m_children[i].pid == pid) {
        if (m_children[i].fd >= 0) close(m_children[i].fd);
        m_children.erase(m_children.begin() + static_cast<long>(i));
        return;
      }
  }
  std::vector<Child> m_children;
};

}  // namespace vdtest
