// Termination by id and by name, with a stand-in kill tool that records what
// it is asked to do and plays a listing per call, and with the real kill
// tool against processes of our own.
#include "daemon/supervision/terminate.h"

#include "child_guard.h"
#include "test_support.h"
#include "tool_dir.h"
#include "trace_file.h"
#include "vd_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

using vdtest::CaptureStdio;
using vdtest::ChildGuard;
using vdtest::kExeSuffix;
using vdtest::ReadFile;
using vdtest::TempDir;
using vdtest::ToolDir;
using vdtest::TraceFile;
using vdtest::WriteFile;

class Terminate : public ::testing::Test {
 protected:
  // The blank and the quote in the directory's name must not change the
  // commands the path is put into.
  Terminate() : m_tools(" it's ") {}

  void SetUp() override {
    m_spVD = std::make_unique<DaemonContext>();
    snprintf(m_spVD->szVardaBinDir, sizeof m_spVD->szVardaBinDir, "%s", m_tools.slashed().c_str());
    // "vd_kill.exe list" plays listing1, listing2, ... in turn; any other
    // call appends its arguments to "killed".
    m_tools.Copy(VD_PROC_LISTER, "vd_kill.exe");
    m_savedConsole = iConsoleLevel;
  }
  void TearDown() override { iConsoleLevel = m_savedConsole; }

  // A pid that no process has, nor ever will: above the highest the kernel
  // hands out, and odd, which no Windows id is (a reaped pid of ours could
  // meanwhile be somebody else's).
  int GonePid() { return INT_MAX; }
  // A process of ours that runs until it is killed (two minutes at most).
  int Victim(const std::string &program = vdtest::BinDir() + "/standin" + kExeSuffix) {
    return m_children.Start({program, "--standin-exit-after=120"});
  }
  // The kill tool's path as the command line of the interpreter has it.
  std::string QuotedTool() const {
#ifdef _WIN32
    return "\"" + m_tools.slashed() + "vd_kill.exe\"";
#else
    return vdtest::ShellQuote(m_tools.slashed() + "vd_kill.exe");
#endif
  }
  std::string Log() { return m_trace.Text(); }
  int ListingCalls() {
    std::string calls = ReadFile(m_tools.file("calls"));
    return static_cast<int>(std::count(calls.begin(), calls.end(), '\n'));
  }

  ToolDir m_tools;
  TraceFile m_trace;
  ChildGuard m_children;
  std::unique_ptr<DaemonContext> m_spVD;
  int m_savedConsole = 0;
};

TEST_F(Terminate, KillProcRefusesIdsBelowOne) {
  EXPECT_EQ(iKillProc(0), -2);
  EXPECT_EQ(iKillProc(-7), -2);
  EXPECT_EQ(Log(), "");
}

TEST_F(Terminate, KillProcOfNoProcessFailsToOpen) {
  const int pid = GonePid();
  EXPECT_EQ(iKillProc(pid), -3);
  EXPECT_NE(Log().find("] iKillProc() Failed: OpenProcess()=0\n"), std::string::npos) << Log();
}

TEST_F(Terminate, KillProcEndsAProcess) {
  const int pid = Victim();
  ASSERT_GT(pid, 0);
  EXPECT_EQ(iKillProc(pid), 0);
  EXPECT_TRUE(ChildGuard::Killed(m_children.Reap(pid))) << "still running";
}

TEST_F(Terminate, KillByIdFallsBackToTheKillTool) {
  const int pid = GonePid();
  iConsoleLevel = 2;
  CaptureStdio capture;
  EXPECT_EQ(iRekill("", pid, m_spVD.get()), 0);
  capture.Stop();
  // The tool got the pid as its only argument, although its path holds a
  // blank and a quote.
  EXPECT_EQ(ReadFile(m_tools.file("killed")), std::to_string(pid) + "\n");
  const std::string log = Log();
  EXPECT_NE(log.find("] iRekill() KILL BY PID " + std::to_string(pid) + ".\n"), std::string::npos);
  EXPECT_NE(log.find("] iRekill() TRY '" + QuotedTool() + " " + std::to_string(pid) + "'.\n"),
            std::string::npos)
      << log;
  // The system's own number for a process nobody has (and on Linux its
  // text; Windows' texts are not ours to assert).
#ifdef _WIN32
  const std::string why = "ERR(87) MSG: ";
#else
  const std::string why = "ERR(3) MSG: No such process.\n";
#endif
  EXPECT_NE(capture.err().find("iRekill() FAIL TO KILL BY PID " + std::to_string(pid) +
                               " VIA TerminateProcess() " + why),
            std::string::npos)
      << capture.err();
}

TEST_F(Terminate, KillByIdDescribesTheErrorOnlyAboveConsoleLevelOne) {
  const int pid = GonePid();
  iConsoleLevel = 1;
  CaptureStdio capture;
  EXPECT_EQ(iRekill("", pid, m_spVD.get()), 0);
  capture.Stop();
  EXPECT_EQ(capture.out(), "iKillProc() Failed: OpenProcess()=0\n");
  EXPECT_EQ(Log().find("VIA TerminateProcess()"), std::string::npos);
  EXPECT_EQ(ReadFile(m_tools.file("killed")), std::to_string(pid) + "\n");
}

TEST_F(Terminate, KillByIdNeverHandsANonPositiveIdToTheTool) {
  EXPECT_EQ(iRekill("", 0, m_spVD.get()), 0);
  EXPECT_EQ(iRekill("", -1, m_spVD.get()), 0);
  EXPECT_EQ(ReadFile(m_tools.file("killed")), "");
}

TEST_F(Terminate, KillByNameOfNothingListsOnce) {
  WriteFile(m_tools.file("listing1"), "1234 1 other.exe\n");
  EXPECT_EQ(iRekill("vd_nothing_h7.exe", 0, m_spVD.get()), 0);
  EXPECT_EQ(ListingCalls(), 1);
}

TEST_F(Terminate, KillByNameKillsEachInOrderAndLooksAgain) {
  const int first = Victim();
  const int second = Victim();
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  const std::string a = std::to_string(first), b = std::to_string(second);
  WriteFile(m_tools.file("listing1"), a + " 1 vd_cronel.exe\n" + b + " 1 vd_cronel.exe -D\n");
  // The second listing is empty: both are gone.
  EXPECT_EQ(iRekill("vd_cronel.exe", 0, m_spVD.get()), 0);
  EXPECT_EQ(ListingCalls(), 2);
  for (int pid : {first, second})
    EXPECT_TRUE(ChildGuard::Killed(m_children.Reap(pid))) << pid << " still running";
  const std::string log = Log();
  const size_t iFirst = log.find("] iRekill() KILL vd_cronel.exe PID " + a + ".\n");
  const size_t iSecond = log.find("] iRekill() KILL vd_cronel.exe PID " + b + ".\n");
  ASSERT_NE(iFirst, std::string::npos) << log;
  ASSERT_NE(iSecond, std::string::npos) << log;
  EXPECT_LT(iFirst, iSecond);
  EXPECT_NE(log.find("] iRekill() PID LIST " + a + "," + b + ".\n"), std::string::npos);
  EXPECT_EQ(ReadFile(m_tools.file("killed")), "");  // no fallback was needed
}

TEST_F(Terminate, KillByNameReportsWhatIsStillListed) {
  const int pid = Victim();
  ASSERT_GT(pid, 0);
  const std::string line = std::to_string(pid) + " 1 vd_qm_main.exe\n";
  WriteFile(m_tools.file("listing1"), line);
  WriteFile(m_tools.file("listing2"), line);
  EXPECT_EQ(iRekill("vd_qm_main.exe", 0, m_spVD.get()), -1);
  EXPECT_NE(Log().find("] iRekill() FAIL TO KILL vd_qm_main.exe PID " + std::to_string(pid) +
                       ".\n"),
            std::string::npos);
  EXPECT_TRUE(ChildGuard::Killed(m_children.Reap(pid)));
}

// The installation's real kill tool lists the system's processes: every
// process of ours under a name nothing else has is killed, and the second
// look finds none left.
TEST_F(Terminate, KillByNameWithTheRealKillToolEndsEveryProcessOfThatName) {
  m_tools.Copy(vdtest::BinDir() + "/vd_kill" + kExeSuffix, "vd_kill.exe");
  const std::string name = "vd_h7_victim_" + std::to_string(vdtest::OwnPid()) + ".exe";
  m_tools.Copy(vdtest::BinDir() + "/standin" + kExeSuffix, name);
  const int first = Victim(m_tools.file(name));
  const int second = Victim(m_tools.file(name));
  const int bystander = Victim();
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  ASSERT_GT(bystander, 0);
  EXPECT_EQ(iRekill(name.c_str(), 0, m_spVD.get()), 0) << Log();
  for (int pid : {first, second})
    EXPECT_TRUE(ChildGuard::Killed(m_children.Reap(pid, 0))) << pid << " still running";
  EXPECT_EQ(m_children.Reap(bystander, 0), -1) << "a process of another name was killed";
  const std::string log = Log();
  EXPECT_NE(log.find("] iRekill() KILL " + name + " PID " + std::to_string(first) + ".\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("] iRekill() KILL " + name + " PID " + std::to_string(second) + ".\n"),
            std::string::npos)
      << log;
}

}  // namespace
