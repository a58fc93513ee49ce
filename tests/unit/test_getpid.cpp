// Process lookup against listings a stand-in tool prints: each line format,
// the pattern forms, the ids that never count, and listings that misbehave;
// and the real kill tool finding a process of ours by its name.
#include "daemon/supervision/discovery.h"

#include "child_guard.h"
#include "test_support.h"
#include "tool_dir.h"
#include "trace_file.h"
#include "vd_registry.h"
#include "vd_trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

using vdtest::ChildGuard;
using vdtest::kExeSuffix;
using vdtest::ReadFile;
using vdtest::TempDir;
using vdtest::ToolDir;
using vdtest::TraceFile;
using vdtest::WriteFile;

class GetPid : public ::testing::Test {
 protected:
  void SetUp() override {
    m_spVD = std::make_unique<DaemonContext>();
    snprintf(m_spVD->szVardaBinDir, sizeof m_spVD->szVardaBinDir, "%s", m_tools.slashed().c_str());
    // The stand-in kill tool prints whatever the test put into "listing".
    Tool("vd_kill.exe");
    // Relative tools ("tlist", "dummy") come from the programs directory
    // the registry names, a registry of the test's own.
    char szValue[VD_GLBV_VALUE_SIZE];
    snprintf(szValue, sizeof szValue, "%s", m_tools.path().c_str());
    glbv('w', "gv_ro_bin", szValue);
  }
  // The stand-in listing tool under the name name in the programs directory.
  void Tool(const std::string &name) { m_tools.Copy(VD_PROC_LISTER, name); }
  void Listing(const std::string &text) { WriteFile(m_tools.file("listing"), text); }
  int Lookup(const char *cpPattern, const char *cpTool = "vd_kill") {
    snprintf(m_szList, sizeof m_szList, "%s", "TERMINATED");
    return iGetPid(cpTool, cpPattern, m_szList, sizeof m_szList, m_spVD.get());
  }
  std::string Log() { return m_trace.Text(); }

  ToolDir m_tools;
  TempDir m_regDir;
  vdtest::OwnRegistry m_registry{m_regDir.path()};
  TraceFile m_trace;
  std::unique_ptr<DaemonContext> m_spVD;
  char m_szList[kPidListWidth];
};

TEST_F(GetPid, KillToolFormatFindsNamesInListingOrder) {
  Listing(
      "1234 567 vd_cronel.exe -D\n"
      "2345 567 other.exe\n"
      "5678 1 /opt/varda/bin/varda/vd_cronel.exe\n");
  ASSERT_EQ(Lookup("vd_cronel.exe"), 0);
  EXPECT_STREQ(m_szList, "1234,5678");
}

TEST_F(GetPid, WithoutToolTheKillToolIsTakenFromTheProgramsDirectory) {
  Listing("1234 567 vd_cronel.exe -D\n");
  ASSERT_EQ(Lookup("vd_cronel.exe", nullptr), 0);
  EXPECT_STREQ(m_szList, "1234");
  EXPECT_NE(Log().find("] MODE  'vd_kill list'\n"), std::string::npos);
}

TEST_F(GetPid, TlistFormatNeedsTheCmdLineLineForASecondPart) {
  Tool("tlist.exe");
  Listing(
      "100 java.exe       Title: none\n"
      "   CmdLine: runtime -cp other.jar Other\n"
      "200 notepad.exe\n"
      "   CmdLine: notepad varda.gui.server\n"
      "300 java.exe\n"
      "   CmdLine: java -cp vd_rmigui.jar varda.gui.server.GUIServer\n"
      "400 vd_cronel.exe\n"
      "   CmdLine: C:\\varda\\vd_cronel.exe -D\n"
      "500 java.exe\n");
  // 100's own CmdLine line does not confirm it; a later process's line
  // must not either. 500 has no CmdLine line at all.
  ASSERT_EQ(Lookup("java:varda.gui.server", "tlist"), 0) << Log();
  EXPECT_STREQ(m_szList, "300");
  // Without a second part the name line decides.
  ASSERT_EQ(Lookup("vd_cronel.exe", "tlist"), 0);
  EXPECT_STREQ(m_szList, "400");
  ASSERT_EQ(Lookup("java.exe", "tlist"), 0);
  EXPECT_STREQ(m_szList, "100,300,500");
}

TEST_F(GetPid, PsFormatTakesPidAndNameFromTheirColumns) {
  Tool(std::string("dummy") + kExeSuffix);
  Listing(
      "UID PID PPID C STIME TTY TIME CMD\n"
      "root 1234 1 0 10:00 ? 00:00:00 /opt/varda/bin/varda/vd_cronel.exe -D\n"
      "root 2345 1 0 10:00 ? 00:00:00 java -cp vd_rmigui.jar varda.gui.server.GUIServer\n"
      "root 3456 1 0 10:00 ? 00:00:00 java -cp other.jar Other\n"
      "vd_cronel.exe 4567 1 0 10:00 ? 00:00:00 sh\n");
  ASSERT_EQ(Lookup("vd_cronel.exe", "dummy"), 0);
  EXPECT_STREQ(m_szList, "1234");
  ASSERT_EQ(Lookup("java:varda.gui.server", "dummy"), 0);
  EXPECT_STREQ(m_szList, "2345");
  ASSERT_EQ(Lookup("java", "dummy"), 0);
  EXPECT_STREQ(m_szList, "2345,3456");
}

TEST_F(GetPid, NothingMatchingLeavesTheBufferAlone) {
  Listing("1234 567 other.exe\n2345 567 vd_qm_main.exe\n");
  EXPECT_EQ(Lookup("vd_cronel.exe"), 1);
  EXPECT_STREQ(m_szList, "TERMINATED");
  // A null buffer is fine either way.
  EXPECT_EQ(iGetPid("vd_kill", "vd_qm_main.exe", nullptr, 0, m_spVD.get()), 0);
}

TEST_F(GetPid, NoPatternMatchesNothingButLogsEveryLine) {
  Listing("1234 567 vd_cronel.exe\n2345 567 other.exe\n");
  iFileLevel = 2;
  EXPECT_EQ(Lookup(nullptr), 1);
  EXPECT_EQ(Lookup(""), 1);
  EXPECT_STREQ(m_szList, "TERMINATED");
  const std::string log = Log();
  EXPECT_NE(log.find("] 2345 567 other.exe\n"), std::string::npos) << log;
}

TEST_F(GetPid, IdsZeroOneAndOwnNeverCount) {
  const std::string own = std::to_string(vdtest::OwnPid());
  Listing("0 0 vd_cronel.exe\n1 0 vd_cronel.exe\n" + own + " 1 vd_cronel.exe\n77 1 vd_cronel.exe\n");
  ASSERT_EQ(Lookup("vd_cronel.exe"), 0);
  EXPECT_STREQ(m_szList, "77");
  Listing(own + " 1 vd_cronel.exe\n1 0 vd_cronel.exe\n");
  EXPECT_EQ(Lookup("vd_cronel.exe"), 1);
}

TEST_F(GetPid, SecondPartMustAlsoStandInTheLine) {
  Listing(
      "100 1 java -cp other.jar other.Main\n"
      "200 1 java -cp vd_rmigui.jar varda.gui.server.GUIServer -c 11401\n"
      "300 1 notepad varda.gui.server\n");
  ASSERT_EQ(Lookup("java:varda.gui.server"), 0);
  EXPECT_STREQ(m_szList, "200");
}

TEST_F(GetPid, KillToolFormatTakesWildcards) {
  Listing("1234 567 vd_cronel.exe -D\n2345 567 vd_qm_main.exe\n3456 1 other\n");
  ASSERT_EQ(Lookup("vd_c*l.exe"), 0);
  EXPECT_STREQ(m_szList, "1234");
  ASSERT_EQ(Lookup("vd_*.exe"), 0);
  EXPECT_STREQ(m_szList, "1234,2345");
}

TEST_F(GetPid, GarbageYieldsOnlyWellFormedIds) {
  Listing(
      "vd_cronel.exe\n"
      "abc def vd_cronel.exe\n"
      "-5 1 vd_cronel.exe\n"
      "99999999999 1 vd_cronel.exe\n"
      "12x 1 vd_cronel.exe\n"
      "34,1 1 vd_cronel.exe\n"
      "\n"
      "\t\t\n"
      "56 1 vd_cronel.exe\n");
  ASSERT_EQ(Lookup("vd_cronel.exe"), 0);
  // Only the digits of an id reach the list: a comma from a listing can
  // never smuggle a further id into it.
  EXPECT_STREQ(m_szList, "12,34,56");
}

TEST_F(GetPid, LongLinesArriveInPieces) {
  // The name beyond the first 2047 characters stands in a piece whose first
  // field is no id; the name at the front of a long line is found.
  Listing("4321 1 " + std::string(2990, 'x') + " vd_cronel.exe\n" + "8765 1 vd_cronel.exe " +
          std::string(2990, 'y') + "\n");
  ASSERT_EQ(Lookup("vd_cronel.exe"), 0);
  EXPECT_STREQ(m_szList, "8765");
}

// A process chooses its own command line: one that puts a listing line
// exactly where a long line is cut into pieces must not have the id in it
// found (and later killed by name). Every format reads the first piece of a
// line only.
TEST_F(GetPid, PieceOfALongLineIsNeverALineOfItsOwn) {
  struct Case {
    const char *cpTool;
    std::string forged;  // what the cut lets stand at the front of a piece
  };
  const Case kCases[] = {
      {"vd_kill", "5555 1 vd_cronel.exe -D"},
      {"dummy", "root 5555 1 0 10:00 ? 00:00:00 vd_cronel.exe -D"},
      {"tlist", "5555 vd_cronel.exe"},
  };
  Tool("tlist.exe");
  Tool(std::string("dummy") + kExeSuffix);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.cpTool);
    const std::string front = "root 4321 1 0 10:00 ? 00:00:00 sleep ";
    const std::string line = front + std::string(2047 - front.size(), 'x') + c.forged;
    // The same text at the front of a line of its own is found.
    Listing(line + "\n" + c.forged + "\n");
    ASSERT_EQ(Lookup("vd_cronel.exe", c.cpTool), 0);
    EXPECT_STREQ(m_szList, "5555");
    Listing(line + "\n" + line + "\n");
    EXPECT_EQ(Lookup("vd_cronel.exe", c.cpTool), 1) << m_szList;
    // A line of exactly one piece: the line after it is whole again.
    Listing(std::string(2047, 'y') + "\n" + c.forged + "\n");
    ASSERT_EQ(Lookup("vd_cronel.exe", c.cpTool), 0);
    EXPECT_STREQ(m_szList, "5555");
  }
}

TEST_F(GetPid, LastLineWithoutLineEndDoesNotDisturb) {
  Listing("1234 567 vd_cronel.exe\n5678 567 vd_cronel.exe");
  ASSERT_EQ(Lookup("vd_cronel.exe"), 0);
  EXPECT_EQ(std::string(m_szList).rfind("1234", 0), 0u) << m_szList;
}

TEST_F(GetPid, ThousandsOfMatchesFillTheListWithWholeIds) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += std::to_string(10000 + i) + " 1 vd_cronel.exe\n";
  Listing(text);
  ASSERT_EQ(Lookup("vd_cronel.exe"), 0);
  const std::string list = m_szList;
  ASSERT_LT(list.size(), kPidListWidth);
  // Every id whole and in order: the list is exactly the first ids.
  std::string expected;
  for (int i = 0;; ++i) {
    std::string next = expected + (i ? "," : "") + std::to_string(10000 + i);
    if (next.size() >= kPidListWidth) break;
    expected = next;
  }
  EXPECT_EQ(list, expected);
  EXPECT_NE(Log().find("iGetPid() PIDLIST FULL"), std::string::npos);
}

TEST_F(GetPid, SmallCallerBufferGetsWholeIdsOnly) {
  Listing("1234 1 vd_cronel.exe\n5678 1 vd_cronel.exe\n9012 1 vd_cronel.exe\n");
  char szSmall[13];
  memset(szSmall, '#', sizeof szSmall);
  ASSERT_EQ(iGetPid("vd_kill", "vd_cronel.exe", szSmall, 12, m_spVD.get()), 0);
  EXPECT_STREQ(szSmall, "1234,5678");
  EXPECT_EQ(szSmall[12], '#');
  // Exactly the first id and its terminator.
  char szFirst[6];
  memset(szFirst, '#', sizeof szFirst);
  ASSERT_EQ(iGetPid("vd_kill", "vd_cronel.exe", szFirst, 5, m_spVD.get()), 0);
  EXPECT_STREQ(szFirst, "1234");
  EXPECT_EQ(szFirst[5], '#');
}

// A buffer that cannot hold one id never yields "found" with an empty list:
// the caller is told nothing was found and its buffer keeps what it held.
TEST_F(GetPid, BufferTooSmallForOneIdReadsAsNotFound) {
  Listing("1234 1 vd_cronel.exe\n5678 1 vd_cronel.exe\n");
  for (size_t size : {size_t{0}, size_t{1}, size_t{4}}) {
    SCOPED_TRACE(size);
    char szTiny[8];
    memcpy(szTiny, "TERMIN#", 8);
    EXPECT_EQ(iGetPid("vd_kill", "vd_cronel.exe", szTiny, size, m_spVD.get()), 1);
    EXPECT_STREQ(szTiny, "TERMIN#");
  }
  EXPECT_NE(Log().find("] iGetPid() PIDLIST BUFFER OF 4 BYTES TOO SMALL FOR PID 1234: REPORTED "
                       "AS NOT FOUND\n"),
            std::string::npos)
      << Log();
  // Without a buffer the caller asks only whether anything runs.
  EXPECT_EQ(iGetPid("vd_kill", "vd_cronel.exe", nullptr, 0, m_spVD.get()), 0);
}

TEST_F(GetPid, LogLinesNameToolPatternAndResult) {
  Listing("1234 567 vd_cronel.exe -D\n");
  ASSERT_EQ(Lookup("vd_cronel.exe"), 0);
  const std::string log = Log();
  const std::string own = std::to_string(vdtest::OwnPid());
  for (const std::string &line : {
           "iGetPid() mode 'vd_kill', grep 'vd_cronel.exe', own_pid " + own + "\n",
           "MODE  '\"" + m_tools.slashed() + "vd_kill\" list'\n",
           std::string("GREP1 'vd_cronel.exe'\n"),
           std::string("GREP2 ''\n"),
           std::string("GREP,pid: 1234,567,vd_cronel.exe -D\n"),
           std::string("PID=1234\n"),
           std::string("PPID=567\n"),
           std::string("NAME=vd_cronel.exe -D\n"),
           std::string("PIDLIST=1234\n"),
       }) {
    EXPECT_NE(log.find("] " + line), std::string::npos) << line << "\nin:\n" << log;
  }
}

TEST_F(GetPid, ToolThatFailsYieldsNoMatch) {
  Listing("garbage only\n");
  WriteFile(m_tools.file("exit_code"), "3");
  EXPECT_EQ(Lookup("vd_cronel.exe"), 1);
  EXPECT_STREQ(m_szList, "TERMINATED");
}

// The installation's own kill tool lists the system's processes (the
// process table on Linux, a Toolhelp snapshot on Windows): a process of ours
// under a name nothing else has is found by it while it runs, and no longer
// once it has ended.
TEST_F(GetPid, RealKillToolFindsARunningProcessByItsName) {
  m_tools.Copy(vdtest::BinDir() + "/vd_kill" + kExeSuffix, "vd_kill.exe");
  const std::string name = "vd_h7_lookup_" + std::to_string(vdtest::OwnPid()) + ".exe";
  m_tools.Copy(vdtest::BinDir() + "/standin" + kExeSuffix, name);
  ChildGuard children;
  const int pid = children.Start({m_tools.file(name), "--standin-exit-after=120"});
  ASSERT_GT(pid, 0);
  ASSERT_EQ(Lookup(name.c_str()), 0) << Log();
  EXPECT_EQ(std::string(m_szList), std::to_string(pid));
  children.KillAll();
  EXPECT_EQ(Lookup(name.c_str()), 1) << m_szList;
  EXPECT_STREQ(m_szList, "TERMINATED");
}

TEST(GetPidDeathTest, ToolThatCannotStartEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto spVD = std::make_unique<DaemonContext>();
  char szList[kPidListWidth] = "";
  EXPECT_EXIT(iGetPid("/nonexistent-h7/lister", "vd_cronel.exe", szList, sizeof szList,
                      spVD.get()),
              ::testing::ExitedWithCode(vdtest::kExitMinusOne),
              "FATAL: Couldn't get pids of processes\n");
}

}  // namespace
