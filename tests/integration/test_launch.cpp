// Starting a sub-daemon: where and how it runs, and how a start fails.
#include "daemon/supervision/launch.h"

#include "test_support.h"
#include "tool_dir.h"
#include "trace_file.h"
#include "platform/plat_process.h"
#include "vd_trace.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using vdtest::BinDir;
using vdtest::ReadFile;
using vdtest::TempDir;
using vdtest::ToolDir;
using vdtest::TraceFile;

// Ends and reaps a started child whatever way the test leaves.
struct HandleGuard {
  VdHandle h = VD_NULL_HANDLE;
  // Stays VD_NULL_HANDLE until a start succeeds, so the destructor has nothing to end when
  // hCreateProcHandle fails.
  ~HandleGuard() {
    if (h == VD_NULL_HANDLE) return;
    // Terminates, then waits on the one handle with a bound of 20000 so the child is reaped, and
    // only then closes the handle, even after an ASSERT has left the test early.
    bPlatTerminateProcess(h);
    iPlatWaitAny(&h, 1, 20000);
    vPlatCloseHandle(h);
  }
};

// Each test gets a fresh programs directory with a blank in its name, a temporary work directory,
// a trace file and a new DaemonContext.
class Launch : public ::testing::Test {
 protected:
  // A blank in the programs directory: the command must quote the path.
  Launch() : m_bin(" launch ") {}

  void SetUp() override {
    m_bin.Copy(BinDir() + "/standin", "vd_cronel.exe");
    m_spVD = std::make_unique<DaemonContext>();
    m_spVD->cSlash = '/';
    // The work directory is given with a trailing slash; the child's /proc cwd link, checked
    // later, is compared with the path without it.
    snprintf(m_spVD->szWorkDir, sizeof m_spVD->szWorkDir, "%s", (m_work.path() + "/").c_str());
    // Zero before the call: hCreateProcHandle sets the child's pid on success and -1 on failure,
    // so each outcome is visible.
    m_spVD->lPid = 0;
  }

  // snprintf cuts a command longer than szCmd and always ends it with a NUL.
  void Command(const std::string &cmd) { snprintf(m_spVD->szCmd, sizeof m_spVD->szCmd, "%s", cmd.c_str()); }
  std::string Log() { return m_trace.Text(); }
  bool Logged(const std::string &line) { return m_trace.Has(line); }

  ToolDir m_bin;
  TempDir m_work;
  TraceFile m_trace;
  std::unique_ptr<DaemonContext> m_spVD;
};

// The error_code overload returns an empty path instead of throwing when the link can't be read,
// for instance for a descriptor that closed meanwhile.
std::string Link(const std::string &path) {
  std::error_code ec;
  return std::filesystem::read_symlink(path, ec).string();
}

TEST_F(Launch, StartsInTheWorkDirectoryInANewProcessGroup) {
  // A descriptor of ours that is not close-on-exec must not reach the child.
  int aiPipe[2];
  // pipe() gives descriptors without close-on-exec, so the child inherits this read end unless the
  // launch closes it itself.
  ASSERT_EQ(pipe(aiPipe), 0);
  // The link text identifies the pipe, so a copy in the child shows up as the same text under its
  // own /proc fd directory.
  const std::string ourPipe = Link("/proc/self/fd/" + std::to_string(aiPipe[0]));

  const std::string program = m_bin.file("vd_cronel.exe");
  Command("\"" + program + "\" -D");
  HandleGuard guard;
  // Assigned at once so the guard ends the child even if a later ASSERT fails.
  guard.h = hCreateProcHandle(m_spVD.get());
  // Closing our ends only after the start: the child's descriptors were fixed when it was started,
  // so the check below still means something.
  close(aiPipe[0]);
  close(aiPipe[1]);
  ASSERT_NE(guard.h, VD_NULL_HANDLE) << Log();
  const long lPid = m_spVD->lPid;
  ASSERT_GT(lPid, 0);
  EXPECT_EQ(iPlatProcessId(guard.h), lPid);

  const std::string proc = "/proc/" + std::to_string(lPid);
  EXPECT_EQ(Link(proc + "/cwd"), m_work.path());
  // A process is leader of its own group when its group id equals its pid; the next check shows it
  // left the test's group.
  EXPECT_EQ(getpgid(static_cast<pid_t>(lPid)), lPid);
  EXPECT_NE(getpgid(static_cast<pid_t>(lPid)), getpgrp());
  // /proc cmdline separates arguments by NUL: the quotes are gone, the path is one argument with
  // its blank, and -D is the second.
  EXPECT_EQ(ReadFile(proc + "/cmdline"), program + std::string("\0-D\0", 4));
  for (const auto &entry : std::filesystem::directory_iterator(proc + "/fd"))
    EXPECT_NE(Link(entry.path().string()), ourPipe) << entry.path();

  EXPECT_TRUE(Logged("hCreateProcHandle() [\"" + program + "\" -D]")) << Log();
  char szHandle[32];
  // Formatted as hex so the text matches the launch's trace line.
  snprintf(szHandle, sizeof szHandle, "0x%x", static_cast<unsigned>(guard.h));
  EXPECT_TRUE(Logged("hCreateProcHandle() got pid [" + std::to_string(lPid) + "], handle [" +
                     szHandle + "]"))
      << Log();

  // The handle is the child's: it ends when the child is killed.
  ASSERT_TRUE(bPlatTerminateProcess(guard.h));
  // 0 is the index of the one handle waited on, meaning it ended within the bound.
  ASSERT_EQ(iPlatWaitAny(&guard.h, 1, 20000), 0);
  int iCode = 0;
  ASSERT_TRUE(bPlatGetExitCode(guard.h, &iCode));
  // 128 + 9: the exit code expected for a child ended by signal 9.
  EXPECT_EQ(iCode, 128 + 9);
}

// cpName names the instantiated test; fnCommand builds the command from the programs directory,
// whose path is known only once the fixture exists; bMissingWorkDir points the work directory at a
// path that does not exist.
struct FailCase {
  const char *cpName;
  std::string (*fnCommand)(const ToolDir &);
  bool bMissingWorkDir;
};

class LaunchFails : public Launch, public ::testing::WithParamInterface<FailCase> {};

TEST_P(LaunchFails, AtOnceWithTheSystemText) {
  Command(GetParam().fnCommand(m_bin));
  // The work directory becomes a subdirectory that is never created, while the program itself
  // exists.
  if (GetParam().bMissingWorkDir) snprintf(m_spVD->szWorkDir, sizeof m_spVD->szWorkDir, "%s", (m_work.path() + "/gone/").c_str());
  HandleGuard guard;
  guard.h = hCreateProcHandle(m_spVD.get());
  EXPECT_EQ(guard.h, VD_NULL_HANDLE);
  // -1, not the fixture's 0: the failure is reported by hCreateProcHandle itself, not found later.
  EXPECT_EQ(m_spVD->lPid, -1);
  EXPECT_TRUE(Logged("hCreateProcHandle() [" + std::string(m_spVD->szCmd) +
                     "] FAILED with: ERR(2) MSG: No such file or directory."))
      << Log();
  // No pid line in the trace: the start failed before any child was reported.
  EXPECT_FALSE(Log().find("got pid") != std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchFails,
    ::testing::Values(
        FailCase{"EmptyCommand", [](const ToolDir &) { return std::string(); }, false},
        FailCase{"MissingProgram",
                 [](const ToolDir &bin) { return "\"" + bin.file("vd_missing.exe") + "\" -D"; },
                 false},
        // Unquoted, the path is cut at its blank, as the system splits it.
        FailCase{"UnquotedPathWithBlank",
                 [](const ToolDir &bin) { return bin.file("vd_cronel.exe") + " -D"; }, false},
        // The Unix form of a sub-daemon's command: no shell hides the failure.
        FailCase{"MissingProgramWithRedirections",
                 [](const ToolDir &bin) {
                   // Even with redirections and a trailing ampersand the expected result is the
                   // same ERR(2) failure as for the plain missing program.
                   return "\"" + bin.file("vd_missing.exe") + "\" -D </dev/null >/dev/null 2>&1 &";
                 },
                 false},
        FailCase{"MissingWorkDirectory",
                 [](const ToolDir &bin) { return "\"" + bin.file("vd_cronel.exe") + "\""; },
                 true}),
    [](const ::testing::TestParamInfo<FailCase> &info) { return std::string(info.param.cpName); });

}  // namespace
