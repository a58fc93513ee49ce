// Stand-ins under the installation's names, found through each listing tool
// and killed by name and by id. Every pattern carries the test's own
// programs directory, so no process of anybody else is ever matched.
#include "daemon/supervision/discovery.h"
#include "daemon/supervision/terminate.h"

#include "child_guard.h"
#include "test_support.h"
#include "tool_dir.h"
#include "vd_registry.h"

#include <gtest/gtest.h>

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
    setenv("VD_REGISTRY", m_reg.file("registry.db").c_str(), 1);
    char szValue[VD_GLBV_VALUE_SIZE];
    snprintf(szValue, sizeof szValue, "%s", m_bin.path().c_str());
    glbv('w', "gv_ro_bin", szValue);
  }
  void TearDown() override {
    m_children.KillAll();
    unsetenv("VD_REGISTRY");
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

  // iRekill as job control calls it. A killed process that the machine has
  // not yet let die is still listed by the look right after the kill, and
  // the result is then -1; job control tries again, and so does this.
  int KillUntilGone(const std::string &pattern) {
    int iResult = iRekill(pattern.c_str(), 0, m_spVD.get());
    for (int i = 0; iResult != 0 && i < 5; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      iResult = iRekill(pattern.c_str(), 0, m_spVD.get());
    }
    return iResult;
  }

  ToolDir m_bin;
  TempDir m_reg;
  ChildGuard m_children;
  std::unique_ptr<DaemonContext> m_spVD;
};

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

  EXPECT_EQ(KillUntilGone(Pattern("vd_cronel.exe")), 0);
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
