// Children a test starts itself: always killed and collected when the guard
// goes, also when the test fails half-way. Each is held by a handle that
// reaches only that very process (portable.h), so a kill at the end can never
// reach another one, even when something else collected it meanwhile and its
// pid was reused.
#pragma once

#include "portable.h"

#include <string>
#include <vector>

namespace vdtest {

class ChildGuard {
 public:
  // Status Reap gives for a child that ended and was collected by someone
  // else in this process (the POSIX platform layer reaps a child whose
  // handle it closes).
  static constexpr int kReapedElsewhere = vdtest::kReapedElsewhere;

  ChildGuard() = default;
  ~ChildGuard() { KillAll(); }
  ChildGuard(const ChildGuard &) = delete;
  ChildGuard &operator=(const ChildGuard &) = delete;

  // Starts argv (argv[0] is the program's path) with its standard streams
  // on the null device; returns the pid or -1.
  int Start(const std::vector<std::string> &argv) {
    Process p = StartProcess(argv);
    if (!p.Started()) return -1;
    m_children.push_back(p);
    return p.pid;
  }

  // Waits (at most timeoutSeconds) for pid to end and collects it; returns
  // its status (portable.h), kReapedElsewhere, or -1 when it did not end in
  // time.
  int Reap(int pid, int timeoutSeconds = 20) {
    for (size_t i = 0; i < m_children.size(); ++i) {
      if (m_children[i].pid != pid) continue;
      const int status = WaitProcess(m_children[i], timeoutSeconds * 1000);
      if (status == kStillRunning) return -1;
      ReleaseProcess(m_children[i]);
      m_children.erase(m_children.begin() + static_cast<long>(i));
      return status;
    }
    return kReapedElsewhere;
  }

  // True when a status of Reap shows the child was killed (or ended and was
  // collected elsewhere, which only happens once it has ended).
  static bool Killed(int status) { return status == kReapedElsewhere || status == kKilledStatus; }

  void KillAll() {
    std::vector<Process> children = m_children;
    for (const Process &p : children) KillProcess(p);
    for (const Process &p : children) Reap(p.pid);
  }

 private:
  std::vector<Process> m_children;
};

}  // namespace vdtest
