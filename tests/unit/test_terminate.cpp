// Termination by id and by name, with a scripted kill tool that records what
// it is asked to do and plays a listing per call.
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
using vdtest::ReadFile;
using vdtest::ShellQuote;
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
    const std::string q = ShellQuote(m_tools.path());
    m_tools.Script("vd_kill.exe",
                   "if [ \"$1\" = list ]; then\n"
                   "  echo x >> " + q + "/calls\n"
                   "  n=$(wc -l < " + q + "/calls)\n"
                   "  [ -f " + q + "/listing$n ] && cat " + q + "/listing$n\n"
                   "  exit 0\n"
                   "fi\n"
                   "printf '%s\\n' \"$@\" >> " + q + "/killed\n");
    m_savedConsole = iConsoleLevel;
  }
  void TearDown() override { iConsoleLevel = m_savedConsole; }

  // A pid that no process has, nor ever will: above the highest the kernel
  // hands out (a reaped pid of ours could meanwhile be somebody else's).
  pid_t GonePid() { return INT_MAX; }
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
  const pid_t pid = GonePid();
  EXPECT_EQ(iKillProc(pid), -3);
  EXPECT_NE(Log().find("] iKillProc() Failed: OpenProcess()=0\n"), std::string::npos) << Log();
}

TEST_F(Terminate, KillProcEndsAProcess) {
  const pid_t pid = m_children.Start({"/bin/sleep", "60"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(iKillProc(pid), 0);
  EXPECT_TRUE(ChildGuard::Killed(m_children.Reap(pid))) << "still running";
}

TEST_F(Terminate, KillByIdFallsBackToTheKillTool) {
  const pid_t pid = GonePid();
  iConsoleLevel = 2;
  CaptureStdio capture;
  EXPECT_EQ(iRekill("", pid, m_spVD.get()), 0);
  capture.Stop();
  // The tool got the pid as its only argument, although its path holds a
  // blank and a quote.
  EXPECT_EQ(ReadFile(m_tools.file("killed")), std::to_string(pid) + "\n");
  const std::string log = Log();
  EXPECT_NE(log.find("] iRekill() KILL BY PID " + std::to_string(pid) + ".\n"), std::string::npos);
  EXPECT_NE(log.find("] iRekill() TRY '" + ShellQuote(m_tools.slashed() + "vd_kill.exe") + " " +
                     std::to_string(pid) + "'.\n"),
            std::string::npos)
      << log;
  EXPECT_NE(capture.err().find("iRekill() FAIL TO KILL BY PID " + std::to_string(pid) +
                               " VIA TerminateProcess() ERR(3) MSG: No such process.\n"),
            std::string::npos)
      << capture.err();
}

TEST_F(Terminate, KillByIdDescribesTheErrorOnlyAboveConsoleLevelOne) {
  const pid_t pid = GonePid();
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
  const pid_t first = m_children.Start({"/bin/sleep", "60"});
  const pid_t second = m_children.Start({"/bin/sleep", "60"});
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  const std::string a = std::to_string(first), b = std::to_string(second);
  WriteFile(m_tools.file("listing1"), a + " 1 vd_cronel.exe\n" + b + " 1 vd_cronel.exe -D\n");
  // The second listing is empty: both are gone.
  EXPECT_EQ(iRekill("vd_cronel.exe", 0, m_spVD.get()), 0);
  EXPECT_EQ(ListingCalls(), 2);
  for (pid_t pid : {first, second})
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
  const pid_t pid = m_children.Start({"/bin/sleep", "60"});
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

}  // namespace
