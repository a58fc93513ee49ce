// A builder installation whose service the test installs, starts and
// stops as an operator does (vd_main.exe install/start/stop, net, sc). When
// the object goes, the service is stopped and removed and every process
// still running from the installation's directory is killed: they are all
// the test's own.
#pragma once

#include "installation.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vdtest {

class ServiceInstallation : public Installation {
 public:
  explicit ServiceInstallation(const std::vector<std::string> &options = {})
      : Installation(options) {}
  ~ServiceInstallation() {
    Net({"stop", "vd_main"}, 30);
    VdMain({"remove"});
    KillLeftovers();
  }

  // A tool of the installation (net, sc, ...) with its environment.
  RunResult Tool(const std::string &name, const std::vector<std::string> &args,
                 int timeoutSeconds = 60) const {
    std::vector<std::string> argv = {varda() + name};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv, env(), timeoutSeconds, rw() + "var/work");
  }
  RunResult Net(const std::vector<std::string> &args, int timeoutSeconds = 60) const {
    return Tool("net", args, timeoutSeconds);
  }

  std::string PidFile() const { return rw() + "var/work/vd_main.pid"; }
  std::string ServiceTrace() const { return rw() + "var/log/lgc/vd_main_service.lgc"; }
  std::string EventLog() const { return rw() + "var/log/eventlog.txt"; }

  // Value of key in the PID file ("" when absent); the last line of the key
  // counts ("main" is appended at every start).
  std::string PidValue(const std::string &key) const {
    std::istringstream in(ReadFile(PidFile()));
    std::string line, value;
    while (std::getline(in, line))
      if (line.rfind(key + "=", 0) == 0) value = line.substr(key.size() + 1);
    return value;
  }
  int Pid(const std::string &key) const {
    std::string v = PidValue(key);
    return !v.empty() && v.find_first_not_of("0123456789") == std::string::npos ? std::stoi(v) : 0;
  }

  // Pids of the running processes whose program lies in the installation
  // (zombies left out), with the program's file name.
  std::vector<std::pair<int, std::string>> Processes() const {
    std::vector<std::pair<int, std::string>> out;
    DIR *d = opendir("/proc");
    if (d == nullptr) return out;
    while (dirent *e = readdir(d)) {
      int pid = atoi(e->d_name);
      if (pid <= 0) continue;
      std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
      size_t rp = stat.rfind(')');
      if (rp == std::string::npos || rp + 2 >= stat.size() || stat[rp + 2] == 'Z') continue;
      char exe[4096];
      ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1);
      if (n <= 0) continue;
      exe[n] = '\0';
      std::string path = exe;
      if (path.rfind(root() + "/", 0) != 0) continue;
      out.emplace_back(pid, path.substr(path.rfind('/') + 1));
    }
    closedir(d);
    return out;
  }
  int Count(const std::string &program) const {
    int n = 0;
    for (auto &p : Processes()) n += p.second == program;
    return n;
  }
  void KillLeftovers() const {
    for (int round = 0; round < 50; ++round) {
      auto left = Processes();
      if (left.empty()) return;
      for (auto &p : left) kill(p.first, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Polls cond every 20 ms for up to seconds.
  static bool WaitFor(const std::function<bool()> &cond, int seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (cond()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return cond();
  }
  // Waits until the service has started all its jobs (STATUS=ONLINE).
  bool WaitOnline(int seconds = 30) const {
    return WaitFor([&] { return PidValue("STATUS") == "ONLINE"; }, seconds);
  }
  // Waits until job's pid line holds a pid other than old.
  int WaitNewPid(const std::string &job, int old, int seconds = 20) const {
    int now = 0;
    WaitFor([&] { return (now = Pid(job)) != 0 && now != old; }, seconds);
    return now != old ? now : 0;
  }
};

}  // namespace vdtest
