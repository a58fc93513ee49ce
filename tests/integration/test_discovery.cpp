// Stand-ins under the installation's names, found through each listing tool
// and killed by name and by id. Every pattern carries the test's own
// programs directory, so no process of anybody else is ever matched.
#include "daemon/supervision/discovery.h"
#include "daemon/supervision/terminate.h"

#include "child_guard.h"
#include "test_support.h"
#include "tool_dir.h"
#include "trace_file.h"
#include "vd_registry.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

using vdtest::BinDir;
using vdtest::ChildGuard;
using vdtest::TempDir;
using vdtest::ToolDir;
using vdtest::TraceFile;

std::set<pid_t> Ids(const std::string &list) {
  std::set<pid_t> ids;
  std::stringstream ss(list);
  std::string item;
  while (std::getline(ss, item, ',')) ids.insert(static_cast<pid_t>(std::stol(item)));
  return ids;
}

class Discovery : public ::testing::Test {
 protected:
  void SetUp() override {
    m_bin.Copy(BinDir() + "/vd_kill", "vd_kill.exe");
    m_bin.Copy(BinDir() + "/tlist", "tlist.exe");
    m_bin.Copy(BinDir() + "/dummy", "dummy");
    m_bin.Copy(BinDir() + "/standin", "vd_cronel.exe");
    m_bin.Copy(BinDir() + "/standin", "vd_qm_main.exe");
    m_spVD = std::make_unique<DaemonContext>();
    snprintf(m_spVD->szVardaBinDir, sizeof m_spVD->szVardaBinDir, "%s", m_bin.slashed().c_str());
    // "tlist" and "dummy" are found in the programs directory.
    vdtest::SetEnv("VD_REGISTRY", m_reg.file("registry.db").c_str());
    char szValue[VD_GLBV_VALUE_SIZE];
    snprintf(szValue, sizeof szValue, "%s", m_bin.path().c_str());
    glbv('w', "gv_ro_bin", szValue);
  }
  void TearDown() override {
    m_children.KillAll();
    vdtest::UnsetEnv("VD_REGISTRY");
  }

  pid_t Start(const std::string &name) {
    pid_t pid = m_children.Start({m_bin.file(name), "-D"});
    EXPECT_GT(pid, 0) << name;
    return pid;
  }
  // The image name, narrowed to the processes started from our directory.
  std::string Pattern(const std::string &name) { return name + ":" + m_bin.slashed(); }

  int Lookup(const char *cpTool, const std::string &pattern, std::string *list) {
    char szList[kPidListWidth] = "";
    int iResult = iGetPid(cpTool, pattern.c_str(), szList, sizeof szList, m_spVD.get());
    *list = szList;
    return iResult;
  }

  ToolDir m_bin;
  TempDir m_reg;
  ChildGuard m_children;
  std::unique_ptr<DaemonContext> m_spVD;
};

// Holds a process at the start of its exit for a while once it is killed,
// as the system holds one whose teardown takes long (a large memory, many
// threads): still listed, not yet ended to its handle. A helper process
// traces it with exit tracing; only the tracer sees its stops, so nothing of
// this process (the platform's reaping included) can take them away.
class HeldInExit {
 public:
  HeldInExit(pid_t pid, int iHoldMs) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    m_helper = fork();
    if (m_helper == 0) {
      // Async-signal-safe calls only: the test process has threads.
      close(fds[0]);
      alarm(20);  // whatever happens, the helper goes, and with it the hold
      char c = ptrace(PTRACE_SEIZE, pid, nullptr,
                      reinterpret_cast<void *>(static_cast<long>(PTRACE_O_TRACEEXIT))) == 0
                   ? 's'
                   : 'x';
      if (write(fds[1], &c, 1) != 1 || c == 'x') _exit(1);
      for (;;) {
        int st = 0;
        if (waitpid(pid, &st, __WALL) != pid || !WIFSTOPPED(st)) _exit(2);
        if ((st >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) break;
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void *>(static_cast<long>(WSTOPSIG(st))));
      }
      c = 'h';
      if (write(fds[1], &c, 1) != 1) _exit(3);
      timespec ts{iHoldMs / 1000, (iHoldMs % 1000) * 1000000L};
      while (nanosleep(&ts, &ts) != 0) {
      }
      ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
      _exit(0);
    }
    close(fds[1]);
    m_pipe = fds[0];
    char c = 0;
    m_seized = m_helper > 0 && read(m_pipe, &c, 1) == 1 && c == 's';
  }
  ~HeldInExit() {
    if (m_helper > 0) {
      kill(m_helper, SIGKILL);
      while (waitpid(m_helper, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    if (m_pipe >= 0) close(m_pipe);
  }
  HeldInExit(const HeldInExit &) = delete;
  HeldInExit &operator=(const HeldInExit &) = delete;

  bool Seized() const { return m_seized; }
  // Whether the process did stop in its exit (asked after the kill).
  bool WasHeld() {
    pollfd p{m_pipe, POLLIN, 0};
    char c = 0;
    return poll(&p, 1, 0) == 1 && read(m_pipe, &c, 1) == 1 && c == 'h';
  }

 private:
  pid_t m_helper = -1;
  int m_pipe = -1;
  bool m_seized = false;
};

// A process that is still being torn down after its kill is listed by a
// look right after the kill. The kill by name waits for it to vanish, so it
// is neither reported nor recorded as surviving.
TEST_F(Discovery, KillByNameWaitsForAProcessStillDying) {
  const pid_t c = Start("vd_cronel.exe");
  ASSERT_GT(c, 0);
  std::string list;
  ASSERT_EQ(Lookup("vd_kill", Pattern("vd_cronel.exe"), &list), 0);
  HeldInExit held(c, 500);
  if (!held.Seized()) GTEST_SKIP() << "tracing processes is not permitted here";
  TraceFile trace(2);
  EXPECT_EQ(iRekill(Pattern("vd_cronel.exe").c_str(), 0, m_spVD.get()), 0);
  EXPECT_TRUE(held.WasHeld()) << "the stand-in did not stop in its exit";
  EXPECT_TRUE(trace.Has("iRekill() KILL BY PID " + std::to_string(c) + ".")) << trace.Text();
  EXPECT_EQ(trace.Text().find("FAIL TO KILL"), std::string::npos) << trace.Text();
  EXPECT_EQ(trace.Text().find("STILL THERE"), std::string::npos) << trace.Text();
  EXPECT_TRUE(ChildGuard::Killed(m_children.Reap(c)));
  EXPECT_EQ(Lookup("vd_kill", Pattern("vd_cronel.exe"), &list), 1) << list;
}

// The wait is bounded: a process held in its exit beyond it is reported as
// still there, and the kill by name fails as before.
TEST_F(Discovery, KillByNameWaitsOnlyBoundedly) {
  const pid_t c = Start("vd_cronel.exe");
  ASSERT_GT(c, 0);
  HeldInExit held(c, 10000);
  if (!held.Seized()) GTEST_SKIP() << "tracing processes is not permitted here";
  TraceFile trace(2);
  EXPECT_EQ(iRekill(Pattern("vd_cronel.exe").c_str(), 0, m_spVD.get()), -1);
  EXPECT_TRUE(held.WasHeld());
  const std::string pid = std::to_string(c);
  EXPECT_TRUE(trace.Has("iRekill() PID " + pid + " STILL THERE AFTER THE KILL.")) << trace.Text();
  EXPECT_TRUE(trace.Has("iRekill() FAIL TO KILL " + Pattern("vd_cronel.exe") + " PID " + pid + "."))
      << trace.Text();
}

class DiscoveryByTool : public Discovery, public ::testing::WithParamInterface<const char *> {};

TEST_P(DiscoveryByTool, FindsExactlyTheStandins) {
  const char *cpTool = GetParam();
  const pid_t c1 = Start("vd_cronel.exe"), c2 = Start("vd_cronel.exe");
  const pid_t q = Start("vd_qm_main.exe");
  ASSERT_GT(c1, 0);
  ASSERT_GT(c2, 0);
  ASSERT_GT(q, 0);

  std::string list;
  ASSERT_EQ(Lookup(cpTool, Pattern("vd_cronel.exe"), &list), 0);
  EXPECT_EQ(Ids(list), (std::set<pid_t>{c1, c2})) << list;
  ASSERT_EQ(Lookup(cpTool, Pattern("vd_qm_main.exe"), &list), 0);
  EXPECT_EQ(Ids(list), (std::set<pid_t>{q})) << list;
  // The bare image name finds ours too (and whatever else runs under it).
  ASSERT_EQ(Lookup(cpTool, "vd_qm_main.exe", &list), 0);
  EXPECT_EQ(Ids(list).count(q), 1u) << list;

  m_children.KillAll();
  EXPECT_EQ(Lookup(cpTool, Pattern("vd_cronel.exe"), &list), 1);
  EXPECT_EQ(Lookup(cpTool, Pattern("vd_qm_main.exe"), &list), 1);
}

INSTANTIATE_TEST_SUITE_P(Tools, DiscoveryByTool,
                         ::testing::Values("vd_kill", "tlist", "dummy", "ps -ef --cols 256"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                           std::string name = info.param;
                           return name.substr(0, name.find(' '));
                         });

// The kill by name lists with vd_kill when the programs directory has it,
// else with tlist.
class KillByName : public Discovery, public ::testing::WithParamInterface<bool> {};

TEST_P(KillByName, LeavesNothingOfTheStandins) {
  if (!GetParam()) std::remove(m_bin.file("vd_kill.exe").c_str());
  ASSERT_STREQ(cpListingTool(m_spVD.get()), GetParam() ? "vd_kill" : "tlist");
  const pid_t c1 = Start("vd_cronel.exe"), c2 = Start("vd_cronel.exe");
  const pid_t q = Start("vd_qm_main.exe");
  ASSERT_GT(c1, 0);
  ASSERT_GT(c2, 0);
  ASSERT_GT(q, 0);

  // One kill by name is enough: it waits for the killed processes to vanish
  // before it looks again.
  EXPECT_EQ(iRekill(Pattern("vd_cronel.exe").c_str(), 0, m_spVD.get()), 0);
  EXPECT_TRUE(ChildGuard::Killed(m_children.Reap(c1)));
  EXPECT_TRUE(ChildGuard::Killed(m_children.Reap(c2)));
  std::string list;
  EXPECT_EQ(Lookup(cpListingTool(m_spVD.get()), Pattern("vd_cronel.exe"), &list), 1) << list;
  // Only what the name found was killed.
  ASSERT_EQ(Lookup(cpListingTool(m_spVD.get()), Pattern("vd_qm_main.exe"), &list), 0);
  EXPECT_EQ(Ids(list), (std::set<pid_t>{q}));
  // Nothing left to kill is no failure.
  EXPECT_EQ(iRekill(Pattern("vd_cronel.exe").c_str(), 0, m_spVD.get()), 0);
  EXPECT_EQ(iRekill(Pattern("vd_passd.exe").c_str(), 0, m_spVD.get()), 0);
}

INSTANTIATE_TEST_SUITE_P(ListingTool, KillByName, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "vd_kill" : "tlist");
                         });

TEST_F(Discovery, KillByIdEndsOnlyThatProcess) {
  const pid_t c = Start("vd_cronel.exe");
  const pid_t q = Start("vd_qm_main.exe");
  ASSERT_GT(c, 0);
  ASSERT_GT(q, 0);
  EXPECT_EQ(iRekill("", q, m_spVD.get()), 0);
  EXPECT_TRUE(ChildGuard::Killed(m_children.Reap(q)));
  std::string list;
  for (const char *cpTool : {"vd_kill", "tlist", "dummy"}) {
    EXPECT_EQ(Lookup(cpTool, Pattern("vd_qm_main.exe"), &list), 1) << cpTool << ": " << list;
    ASSERT_EQ(Lookup(cpTool, Pattern("vd_cronel.exe"), &list), 0) << cpTool;
    EXPECT_EQ(Ids(list), (std::set<pid_t>{c})) << cpTool;
  }
}

}  // namespace
