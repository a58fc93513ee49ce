// Children a test starts through the platform layer: killed and collected
// when the guard goes, also after a failed assertion. Only processes the test
// started itself are ever touched.
#pragma once

#include "platform/plat_process.h"
#include "portable.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vdtest {

class Children {
 public:
  Children() = default;
  Children(const Children &) = delete;
  Children &operator=(const Children &) = delete;
  ~Children() {
    for (auto &c : m_list) {
      if (c.h == VD_NULL_HANDLE) continue;
      bPlatTerminateProcess(c.h);
      CollectChild(c.pid);
      vPlatCloseHandle(c.h);
    }
  }
  VdHandle Launch(const VdLaunchSpec &spec, int *ipPid = nullptr) {
    int pid = -1;
    VdHandle h = hPlatLaunch(&spec, &pid);
    if (h != VD_NULL_HANDLE) m_list.push_back({h, pid});
    if (ipPid) *ipPid = pid;
    return h;
  }
  VdHandle Launch(const std::string &cmd, int *ipPid = nullptr, const char *cpWorkDir = nullptr) {
    VdLaunchSpec spec;
    vPlatInitLaunch(&spec, cmd.c_str());
    spec.cpWorkDir = cpWorkDir;
    return Launch(spec, ipPid);
  }
  // Closes the handle without killing: the platform reaps the child.
  void Release(VdHandle h) {
    for (auto &c : m_list) {
      if (c.h == h) c.h = VD_NULL_HANDLE;
    }
    vPlatCloseHandle(h);
  }

 private:
  struct Child {
    VdHandle h;
    int pid;
  };
  std::vector<Child> m_list;
};

// Polls cond for up to 10 s.
template <class F> bool Eventually(F cond) {
  for (int i = 0; i < 1000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return cond();
}

}  // namespace vdtest
