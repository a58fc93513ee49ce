// Child-process pipes: program resolution against the programs directory,
// the command line the child gets, redirection suffixes, line reading,
// exit codes with the control thread, error texts.
#include "common/pipe_internal.h"
#include "vd_pipe.h"
#include "vd_registry.h"
#include "vd_trace.h"

#include "platform/plat_anonpipe.h"
#include "platform/plat_error.h"
#include "platform/plat_process.h"
#include "platform/plat_thread.h"

#include "plat_children.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using vdtest::CaptureStdio;
using vdtest::Eventually;
using vdtest::kDirSep;
using vdtest::ReadFile;
using vdtest::TempDir;
using vdtest::WriteFile;

const std::string kSep(1, kDirSep);

std::string CurrentDir() { return std::filesystem::current_path().string(); }

#ifdef _WIN32
// "(n) text" as the error texts show the system's error n.
std::string ErrorShown(int n) {
  vPlatSetLastError(n, nullptr);
  return "(" + std::to_string(n) + ") " + cpPlatLastErrorText();
}
#endif

// One piped child: closed at the end, and killed first when it still runs,
// so a failing test leaves nothing behind.
struct Piped {
  PIPE_PROC rec;
  int result = 0;
  bool closed = false;
  char err[512];
  Piped(const std::string &cmd, const char *mode) {
    memset(err, 0, sizeof err);
    result = iPIPE_OPEN(cmd.c_str(), mode, err, sizeof err, &rec);
  }
  ~Piped() {
    if (closed || rec.hProcess == VD_NULL_HANDLE) return;
    int code = 0;
    if (bPlatGetExitCode(rec.hProcess, &code) && code == VD_STILL_ACTIVE) bPlatTerminateProcess(rec.hProcess);
    iPIPE_CLOSE(rec);
  }
  int Close() {
    closed = true;
    return iPIPE_CLOSE(rec);
  }
  std::vector<std::string> ReadAll(int length = 2047) {
    std::vector<std::string> lines;
    std::vector<char> buf(static_cast<size_t>(length) + 1);
    while (iPIPE_READ(rec, buf.data(), length)) lines.push_back(buf.data());
    return lines;
  }
};

class Pipe : public ::testing::Test {
 protected:
  void SetUp() override {
    // The root must hold no dot, or no ".exe" would ever be appended.
    std::string base = vdtest::TempBase();
    if (base.find('.') != std::string::npos) base = kDirSep == '/' ? "/tmp" : "C:\\";
    m_root = vdtest::MakeUniqueDir(base, "vdpipe");
    m_bin = m_root + kSep + "bin" + kSep;
    std::filesystem::create_directory(m_bin);
    m_registry.emplace(m_root);
    SetProgramsDir(m_bin);
    m_savedConsole = iConsoleLevel;
  }
  void TearDown() override {
    iConsoleLevel = m_savedConsole;
    m_registry.reset();
    vdtest::UnsetEnv("VD_STANDIN_OPTS");
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
    EXPECT_FALSE(ec) << ec.message();
  }
  void SetProgramsDir(const std::string &dir) {
    char value[VD_GLBV_VALUE_SIZE];
    snprintf(value, sizeof value, "%s", dir.c_str());
    glbv('w', "gv_ro_bin", value);
  }
  // A program at path that runs the stand-in tool's steps.
  void Tool(const std::string &path, const std::vector<std::string> &steps) {
    vdtest::StandinCopy(path, steps);
  }
  // A copy of the sub-daemon stand-in (its --standin-... options).
  void Standin(const std::string &path) {
    std::filesystem::copy_file(vdtest::BinDir() + kSep + "standin" + vdtest::kExeSuffix, path,
                               std::filesystem::copy_options::overwrite_existing);
    vdtest::MakeExecutable(path);
  }
  std::string Root(const std::string &name) const { return m_root + kSep + name; }
  // Opens cmd with the diagnostic lines on, returns its "exe" and "cmd"
  // trace texts.
  std::pair<std::string, std::string> Resolved(const std::string &cmd) {
    iConsoleLevel = 2;
    CaptureStdio cap;
    { Piped p(cmd, "r"); }
    cap.Stop();
    iConsoleLevel = m_savedConsole;
    auto between = [&](const std::string &key) {
      size_t at = cap.err().find(key);
      if (at == std::string::npos) return std::string("<none>");
      at += key.size();
      return cap.err().substr(at, cap.err().find("]\n", at) - at);
    };
    return {between("iPIPE_OPEN: CreateProcess exe: ["),
            between("iPIPE_OPEN:               cmd: [")};
  }

  std::string m_root, m_bin;
  // A registry of the test's own (on Windows it stands in for the machine's
  // in this process only).
  std::optional<vdtest::OwnRegistry> m_registry;
  int m_savedConsole = 0;
};

TEST_F(Pipe, ProgramComesFromTheProgramsDirectoryAndKeepsItsName) {
  Standin(m_bin + "lister.exe");
  WriteFile(Root("start.log"), "");
  vdtest::SetEnv("VD_STANDIN_OPTS", "--standin-exit-code=0 --standin-log=" + Root("start.log"));
  const std::string before = CurrentDir();
  {
    Piped p("lister list", "r");
    ASSERT_EQ(p.result, 1) << p.err;
    EXPECT_GT(p.rec.dwProcessId, 0u);
    EXPECT_EQ(p.rec.dwThreadId, p.rec.dwProcessId);
    EXPECT_EQ(p.rec.hStdinWrite, VD_NULL_HANDLE);
    EXPECT_TRUE(p.ReadAll().empty());
    EXPECT_EQ(p.Close(), 0);
  }
  EXPECT_EQ(CurrentDir(), before);
  // The child calls itself by the name as written, and runs where we run.
  std::string log = ReadFile(Root("start.log"));
  EXPECT_EQ(log.substr(0, log.find(" pid=")), "lister");
#ifdef _WIN32
  // The stand-in writes its log as a text file: CR LF line ends.
  log.erase(std::remove(log.begin(), log.end(), '\r'), log.end());
#endif
  EXPECT_NE(log.find(" cwd=" + before + " args=list\n"), std::string::npos) << log;
}

TEST_F(Pipe, ApplicationNameAndChildCommandLine) {
  std::filesystem::create_directory(Root("apps dir"));
  Standin(m_bin + "lister.exe");
  Standin(m_bin + "plain");
  const std::string tool = Root("apps dir") + kSep + "tool.exe";
  Standin(tool);
  // A tool of the system, found on the search path.
#ifdef _WIN32
  const std::string systemTool = "hostname";
#else
  const std::string systemTool = "echo";
#endif
  char systemPath[4096];
  ASSERT_EQ(iPlatFindProgram(systemTool.c_str(), systemPath, sizeof systemPath), 0);
  struct Case {
    std::string cmd, exe, cmdLine;
  } cases[] = {
      {"lister list", m_bin + "lister.exe", "lister list"},
      {"lister", m_bin + "lister.exe", "lister"},
      {"sub/../lister a  b", m_bin + "lister.exe", "lister a  b"},
      {"\"" + tool + "\" -x", tool, "tool.exe -x"},
      {"\"" + tool + "\"", tool, "tool.exe"},
      {"plain x", m_bin + "plain", "plain x"},            // installed without ending
      {systemTool + " hi", systemPath, systemTool + " hi"},  // a system tool: from PATH
      {"missing x", m_bin + "missing.exe", "missing x"},  // not found: the rule's name
      {Root("abs"), Root("abs.exe"), "abs"},              // absolute: no search path
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cmd);
    auto got = Resolved(c.cmd);
    EXPECT_EQ(got.first, c.exe);
    EXPECT_EQ(got.second, c.cmdLine);
  }
  // The ending goes by the file's name: a dot in a directory does not hide
  // the installed program; one installed without the ending still runs.
  TempDir top;
  const std::string dotted = top.file("varda-1.2") + kSep;
  std::filesystem::create_directory(dotted);
  Standin(dotted + "vd_kill.exe");
  Standin(dotted + "lister");
  SetProgramsDir(dotted);
  EXPECT_EQ(Resolved("vd_kill list").first, dotted + "vd_kill.exe");
  EXPECT_EQ(Resolved(dotted + "vd_kill list").first, dotted + "vd_kill.exe");
  EXPECT_EQ(Resolved("lister list").first, dotted + "lister");
  EXPECT_EQ(Resolved(dotted + "lister").first, dotted + "lister");
  Piped p("lister list --standin-exit-code=3", "r");
  ASSERT_EQ(p.result, 1) << p.err;
  p.ReadAll();
  EXPECT_EQ(p.Close(), 3);
}

TEST_F(Pipe, LongProgramNameIsResolvedInTwoStepsAndEndedAsAWhole) {
  // Beyond 259 characters only the front is resolved; the rest follows the
  // resolved path, and the ending rule looks at the joined path.
  const std::string dir(200, 'd');
  ASSERT_TRUE(std::filesystem::create_directory((m_bin + dir)));
  const std::string plain(100, 'p');
  Standin(m_bin + dir + kSep + plain + ".exe");
  const std::string dotted = std::string(60, 'q') + ".x";
  Standin(m_bin + dir + kSep + dotted);
  struct Case {
    std::string cmd, exe, cmdLine;
  } cases[] = {
      {dir + kSep + plain + " a", m_bin + dir + kSep + plain + ".exe", plain + " a"},
      {dir + kSep + dotted, m_bin + dir + kSep + dotted, dotted},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cmd);
    auto got = Resolved(c.cmd);
    EXPECT_EQ(got.first, c.exe);
    EXPECT_EQ(got.second, c.cmdLine);
    Piped p(c.cmd + " --standin-exit-code=4", "r");
#ifdef _WIN32
    // The ANSI process creation takes no program path of MAX_PATH (260)
    // characters or more, and these are longer: the open fails, naming the
    // path and the system's error 206.
    ASSERT_GE(c.exe.size(), 260u);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(std::string(p.err), c.exe + ErrorShown(kPlatErrNameTooLong));
#else
    ASSERT_EQ(p.result, 1) << p.err;
    p.ReadAll();
    EXPECT_EQ(p.Close(), 4);
#endif
  }
}

TEST_F(Pipe, OpenFailuresAndTheirTexts) {
  const std::string cwd = CurrentDir();
#ifdef _WIN32
  // The system's texts are Windows' own (and Wine's differ): the numbers and
  // our own parts of the message are what is fixed.
  const std::string notFound = ErrorShown(kPlatErrNotFound);
  const std::string isDirectory = ErrorShown(kPlatErrIsDirectory);
#else
  const std::string notFound = "(2) No such file or directory";
  const std::string isDirectory = "(21) Is a directory";
#endif
  struct Case {
    std::string cmd, mode, error;
  } cases[] = {
      {"lister", "a", "Mode \"a\" is not allowed! Use \"r\" or \"w\"."},
      {"lister", "", "Mode \"\" is not allowed! Use \"r\" or \"w\"."},
      {"\"/opt/x y/prog -v", "r", "Error: Closing \" missing in [\"/opt/x y/prog -v]"},
      {"nothere -a", "r", m_bin + "nothere.exe" + notFound},
      {"dir" + kSep, "r", "GetFullPathName() failed: " + isDirectory},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cmd + " / " + c.mode);
    Piped p(c.cmd, c.mode.c_str());
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(std::string(p.err), c.error);
    EXPECT_EQ(p.rec.hProcess, VD_NULL_HANDLE);
    EXPECT_EQ(p.rec.hStdoutRead, VD_NULL_HANDLE);
    EXPECT_EQ(p.rec.hControlThread, VD_NULL_HANDLE);
    EXPECT_EQ(p.rec.dwSpare1, 0u);
    EXPECT_EQ(p.Close(), 0);  // a close after a failed open is harmless
  }
  // Without a programs directory the current directory is the base.
  glbv('d', "gv_ro_bin", nullptr);
  Piped p("nothere", "r");
  EXPECT_EQ(std::string(p.err), cwd + kSep + "nothere.exe" + notFound);

  // The message is cut to the caller's buffer.
  PIPE_PROC rec;
  char small[16 + 1];
  small[16] = '#';
  EXPECT_EQ(iPIPE_OPEN("x", "q", small, 16, &rec), 0);
  EXPECT_STREQ(small, "Mode \"q\" is not");
  EXPECT_EQ(small[16], '#');
}

TEST_F(Pipe, LinesPiecesCarriageReturnsAndTheLastLine) {
  Tool(m_bin + "cr.exe", {"out:one\\r\\ntwo"});
  Piped cr("cr", "r");
  ASSERT_EQ(cr.result, 1) << cr.err;
  // The last line has no line end and still arrives.
  EXPECT_EQ(cr.ReadAll(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(cr.Close(), 0);

  Tool(m_bin + "long.exe", {"repeat:3000:x", "out:\\nab\\rhidden\\ncd\\n"});
  Piped lp("long", "r");
  ASSERT_EQ(lp.result, 1) << lp.err;
  char buf[2047 + 2];
  buf[2048] = '#';
  ASSERT_EQ(iPIPE_READ(lp.rec, buf, 2047), 1);
  EXPECT_EQ(std::string(buf), std::string(2047, 'x'));
  ASSERT_EQ(iPIPE_READ(lp.rec, buf, 2047), 1);
  EXPECT_EQ(std::string(buf), std::string(953, 'x'));
  ASSERT_EQ(iPIPE_READ(lp.rec, buf, 2047), 1);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(memcmp(buf + 3, "hidden", 6), 0);  // consumed behind the terminator
  ASSERT_EQ(iPIPE_READ(lp.rec, buf, 2047), 1);
  EXPECT_STREQ(buf, "cd");
  EXPECT_EQ(iPIPE_READ(lp.rec, buf, 2047), 0);
  EXPECT_EQ(iPIPE_READ(lp.rec, buf, 2047), 0);
  EXPECT_EQ(buf[2048], '#');
  EXPECT_EQ(lp.Close(), 0);

  Tool(m_bin + "counter.exe", {"seq:20000"});
  Piped many("counter 20000", "r");
  ASSERT_EQ(many.result, 1) << many.err;
  auto lines = many.ReadAll();
  ASSERT_EQ(lines.size(), 20000u);
  EXPECT_EQ(lines[0], "1");
  EXPECT_EQ(lines[12345], "12346");
  EXPECT_EQ(many.Close(), 0);
}

TEST_F(Pipe, RedirectionSuffixes) {
  Tool(m_bin + "errout.exe", {"line:out", "err:err\\n"});
  iConsoleLevel = 2;
  CaptureStdio cap;
  std::vector<std::string> lines;
  {
    Piped p("errout arg 2>&1", "r");
    if (p.result == 1) lines = p.ReadAll();
    p.Close();
  }
  cap.Stop();
  iConsoleLevel = m_savedConsole;
  EXPECT_EQ(lines, (std::vector<std::string>{"out", "err"}));
  const size_t cmdLine = cap.err().find("iPIPE_OPEN:               cmd: [errout arg ]\n");
  EXPECT_NE(cmdLine, std::string::npos);
  EXPECT_NE(cap.err().find("iPIPE_OPEN: got '2>&1'"), std::string::npos);
  // The creation flags follow the command line: no window, no attribute list.
  EXPECT_GT(cap.err().find("iPIPE_OPEN: dwFlags 0x8000000\n"), cmdLine);
  EXPECT_NE(cap.err().find("iPIPE_OPEN: dwFlags 0x8000000\n"), std::string::npos);

  // No input: the child sees the end at once although we hold a write end.
  Tool(m_bin + "catter.exe", {"cat"});
  {
    Piped p("catter <nul", "rw");
    ASSERT_EQ(p.result, 1) << p.err;
    ASSERT_NE(p.rec.hStdinWrite, VD_NULL_HANDLE);
    EXPECT_TRUE(p.ReadAll().empty());
    EXPECT_EQ(p.Close(), 0);
  }
  // With input: what we write comes back; closing while it runs gives 0.
  {
    Piped p("catter", "rw");
    ASSERT_EQ(p.result, 1) << p.err;
    ASSERT_EQ(iPlatWrite(p.rec.hStdinWrite, "hello\n", 6), 6);
    char buf[64];
    ASSERT_EQ(iPIPE_READ(p.rec, buf, 63), 1);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(p.Close(), 0);
  }
  // Mode "w" with "2>&1": the child's error stream is the null device. Its
  // writing there succeeds (the tool ends with 121 when it cannot write),
  // and nothing reaches our own error stream, which it would inherit.
  Tool(m_bin + "where.exe", {"err:where-error-line\\n", "touch:" + Root("ran")});
  {
    CaptureStdio capWhere;
    Piped p("where 2>&1", "w");
    ASSERT_EQ(p.result, 1) << p.err;
    EXPECT_EQ(p.rec.hStdoutRead, VD_NULL_HANDLE);
    char buf[8];
    EXPECT_EQ(iPIPE_READ(p.rec, buf, 7), 0);
    ASSERT_EQ(iPlatWaitAny(&p.rec.hProcess, 1, 20000), 0);
    EXPECT_EQ(p.Close(), 0);
    capWhere.Stop();
    EXPECT_EQ(capWhere.err().find("where-error-line"), std::string::npos) << capWhere.err();
  }
  EXPECT_TRUE(std::filesystem::exists(Root("ran")));

  // Only the suffix at the very end counts; the other one stays a plain
  // argument, as process creation passes it, and no shell acts on it. The
  // child's error line arrives in the pipe only with "2>&1"; else it goes
  // to the error stream it inherits, ours.
  Tool(m_bin + "show.exe", {"args", "err:err-line\\n", "echo-line:in="});
  struct Case {
    const char *cmd;
    bool input;
    std::vector<std::string> lines;
    bool errInherited;
  } cases[] = {
      {"show a <nul 2>&1", true, {"[a]", "[<nul]", "err-line", "in=hi"}, false},
      {"show a 2>&1 <nul", false, {"[a]", "[2>&1]", "in="}, true},
      {"show a>b", true, {"[a>b]", "in=hi"}, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cmd);
    CaptureStdio capShow;
    std::vector<std::string> got;
    int code = -1;
    {
      Piped p(c.cmd, "rw");
      ASSERT_EQ(p.result, 1) << p.err;
      if (c.input) {
        ASSERT_EQ(iPlatWrite(p.rec.hStdinWrite, "hi\n", 3), 3);
      }
      got = p.ReadAll();
      code = p.Close();
    }
    capShow.Stop();
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(capShow.err() == "err-line\n", c.errInherited) << capShow.err();
  }
}

TEST_F(Pipe, ExitCodesAndTheReaping) {
  Tool(m_bin + "five.exe", {"line:x", "exit:5"});
  int pid = 0;
  {
    Piped p("five", "r");
    ASSERT_EQ(p.result, 1) << p.err;
    pid = static_cast<int>(p.rec.dwProcessId);
    p.ReadAll();
    EXPECT_EQ(p.Close(), 5);
  }
#ifdef _WIN32
  // Wine keeps an ended process openable by its id for a moment (about half
  // a second measured) after the last handle to it is closed; Windows drops
  // it with that handle.
  EXPECT_TRUE(Eventually([&] { return !vdtest::ProcessExists(pid); }));
#else
  EXPECT_FALSE(vdtest::ProcessExists(pid));
#endif

  // Closed while it runs: 0, and the child runs on until we end it.
  Standin(m_bin + "daemon.exe");
  {
    Piped p("daemon -D", "r");
    ASSERT_EQ(p.result, 1) << p.err;
    pid = static_cast<int>(p.rec.dwProcessId);
    EXPECT_EQ(p.Close(), 0);
  }
  ASSERT_TRUE(vdtest::ProcessExists(pid));
#ifndef _WIN32
  EXPECT_EQ(ReadFile("/proc/" + std::to_string(pid) + "/stat").find(") Z"), std::string::npos);
#endif
  ASSERT_TRUE(vdtest::KillPid(pid));
  EXPECT_TRUE(Eventually([&] { return !vdtest::ProcessExists(pid); }));
}

TEST_F(Pipe, CloseGivesTheChildsCodeWhetherItEndedOrRunsOn) {
  // Ends at once, with and without output.
  Tool(m_bin + "six.exe", {"exit:6"});
  Tool(m_bin + "zero.exe", {"line:done"});
  struct Case {
    const char *cmd;
    std::vector<std::string> lines;
    int code;
  } cases[] = {{"six", {}, 6}, {"zero", {"done"}, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cmd);
    Piped p(c.cmd, "r");
    ASSERT_EQ(p.result, 1) << p.err;
    EXPECT_EQ(p.ReadAll(), c.lines);
    EXPECT_EQ(p.Close(), c.code);
  }

  // Runs on long after its output ended: 0, not a broken pipe, and the
  // child is left running.
  Tool(m_bin + "linger.exe", {"line:last", "close-out", "sleep:30"});
  Piped p("linger", "r");
  ASSERT_EQ(p.result, 1) << p.err;
  const int pid = static_cast<int>(p.rec.dwProcessId);
  EXPECT_EQ(p.ReadAll(), std::vector<std::string>{"last"});
  int code = 0;
  ASSERT_TRUE(bPlatGetExitCode(p.rec.hProcess, &code));
  ASSERT_EQ(code, VD_STILL_ACTIVE);
  EXPECT_EQ(p.Close(), 0);
  EXPECT_TRUE(vdtest::ProcessExists(pid));
  ASSERT_TRUE(vdtest::KillPid(pid));  // still unreaped, so still ours
  EXPECT_TRUE(Eventually([&] { return !vdtest::ProcessExists(pid); }));
}

// A control thread that answers its end request only after the close's
// first wait has passed, as on a machine too busy to run it.
struct SlowAnswer {
  VdHandle hChild = VD_NULL_HANDLE;  // the record's hThread
  int pid = 0;
  bool childHandleStillOpen = false;
};

int AnswerLate(void *pv) {
  auto *sp = static_cast<SlowAnswer *>(pv);
  VdHandle hRequest = hPlatThreadEndRequest();
  if (iPlatWaitAny(&hRequest, 1, 60000) != 0) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  // The close must not have closed the handle this thread waits on.
  sp->childHandleStillOpen = iPlatProcessId(sp->hChild) == sp->pid;
  return 0;
}

TEST_F(Pipe, CloseWaitsForAControlThreadSlowToAnswer) {
  Standin(m_bin + "code.exe");
  for (int expected : {0, 6}) {
    SCOPED_TRACE(expected);
    Piped p("code --standin-exit-code=" + std::to_string(expected), "r");
    ASSERT_EQ(p.result, 1) << p.err;
    // The record's own control thread makes way for a slow one.
    ASSERT_TRUE(bPlatAskThreadToEnd(p.rec.hControlThread));
    ASSERT_EQ(iPlatWaitAny(&p.rec.hControlThread, 1, 20000), 0);
    vPlatCloseThread(p.rec.hControlThread);
    static SlowAnswer slow;  // outlives the test even if the close did not wait
    slow = SlowAnswer{p.rec.hThread, static_cast<int>(p.rec.dwProcessId), false};
    p.rec.hControlThread = hPlatCreateThread(AnswerLate, &slow);
    ASSERT_NE(p.rec.hControlThread, VD_NULL_HANDLE);
    EXPECT_TRUE(p.ReadAll().empty());
    EXPECT_EQ(p.Close(), expected);
    EXPECT_TRUE(slow.childHandleStillOpen);
  }
}

TEST_F(Pipe, StoppedChildIsLetRunAndMarksTheResult) {
  Standin(m_bin + "slow.exe");
  const int saved = iPipeControlInterval();
  vPipeSetControlInterval(50);
  struct Case {
    const char *code;
    int expected;
  } cases[] = {{"0", VD_PIPE_BROKEN}, {"5", 5}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.code);
    Piped p(std::string("slow --standin-exit-after=0.5 --standin-exit-code=") + c.code, "r");
    ASSERT_EQ(p.result, 1) << p.err;
    ASSERT_TRUE(vdtest::StopPid(static_cast<int>(p.rec.dwProcessId)));
    EXPECT_TRUE(p.ReadAll().empty());  // ends only because it was continued
    EXPECT_EQ(p.Close(), c.expected);
  }
  vPipeSetControlInterval(saved);
}

TEST(ErrorMsg, FormatsTheLastErrorWithPrefix) {
  char buf[64 + 1];
  buf[64] = '#';
  vPlatSetLastError(kPlatErrNotFound, nullptr);
  const std::string notFound = cpPlatLastErrorText();
#ifdef _WIN32
  const int denied = 5;  // ERROR_ACCESS_DENIED
#else
  const int denied = EACCES;
  EXPECT_EQ(notFound, "No such file or directory");
#endif
  EXPECT_EQ(iGetErrorMsg(buf, 64, "open: "), static_cast<int>(notFound.size()));
  EXPECT_EQ(std::string(buf), "open: (2) " + notFound);
  vPlatSetLastError(denied, nullptr);
  const std::string deniedText = cpPlatLastErrorText();
  EXPECT_EQ(iGetErrorMsg(buf, 12, nullptr), static_cast<int>(deniedText.size()));
  EXPECT_EQ(std::string(buf), ("(" + std::to_string(denied) + ") " + deniedText).substr(0, 11));
#ifndef _WIN32
  EXPECT_STREQ(buf, "(13) Permis");
#endif
  vPlatSetLastError(77, "line one\n");
  EXPECT_EQ(iGetErrorMsg(buf, 64, "p"), 9);
  EXPECT_STREQ(buf, "p(77) line one");
  EXPECT_EQ(buf[64], '#');
  EXPECT_EQ(iGetErrorMsg(nullptr, 0, "x"), 9);  // no buffer: nothing written
}

#ifdef _WIN32
TEST(ExtendedAttributes, OfferedByTheSystem) {
  // Windows (and Wine) have the attribute-list calls: all three are given.
  void *a = nullptr, *b = nullptr, *c = nullptr;
  EXPECT_EQ(bCheckExtendedAttributeList(&a, &b, &c), 1);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_NE(c, nullptr);
}
#else
TEST(ExtendedAttributes, NoneOnThisSystem) {
  int dummy = 0;
  void *a = &dummy, *b = &dummy, *c = &dummy;
  EXPECT_EQ(bCheckExtendedAttributeList(&a, &b, &c), 0);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(c, nullptr);
}
#endif

}  // namespace
