// The listing and kill tools: their exact line formats, no ended (zombie)
// process listed, forged line ends defused, and the kill tool's refusals.
// The command lines they show are those the test started its processes
// with (Linux: read from /proc; Windows: from the process's own memory, as
// the backend reads it, through the Toolhelp snapshot's process list).
#include "platform/plat_process.h"

#include "installation.h"
#include "plat_children.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <climits>
#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vdtest::BuildProgram;
using vdtest::Children;
using vdtest::TempDir;

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Tool(const std::string &name, const std::vector<std::string> &args = {}) {
  std::vector<std::string> argv{BuildProgram(name)};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = vdtest::Run(argv, {}, 60);
  r.out = vdtest::UnixLineEnds(r.out);
  EXPECT_EQ(r.exitCode, 0) << name;
  EXPECT_EQ(r.err, "") << name;
  EXPECT_EQ(r.out.empty() ? '\n' : r.out.back(), '\n') << name;
  return Lines(r.out);
}

// Whether line is made of fields separated by one blank: per letter of
// kinds a decimal number (d) or a word (w), then a non-empty rest.
bool Matches(const std::string &line, const std::string &kinds) {
  size_t at = 0;
  for (char kind : kinds) {
    size_t end = line.find(' ', at);
    if (end == std::string::npos || end == at) return false;
    for (size_t i = at; kind == 'd' && i < end; ++i) {
      if (line[i] < '0' || line[i] > '9') return false;
    }
    at = end + 1;
  }
  return at < line.size() && line[at] != ' ';
}

bool Contains(const std::vector<std::string> &lines, const std::string &line) {
  for (const auto &l : lines) {
    if (l == line) return true;
  }
  return false;
}

// Whether a line of the tool's output is about pid (the pid in field k).
bool Lists(const std::vector<std::string> &lines, int pid, int field) {
  for (const auto &l : lines) {
    std::istringstream in(l);
    std::string word;
    for (int i = 0; i <= field && in >> word; ++i) {
    }
    if (word == std::to_string(pid)) return true;
  }
  return false;
}

class Tools : public ::testing::Test {
 protected:
  void SetUp() override {
    m_exe = m_dir.file("vd_cronel.exe");
    std::filesystem::copy_file(BuildProgram("standin"), m_exe);
    m_h = m_kids.Launch(m_exe + " -D -c 11401", &m_pid);
    ASSERT_NE(m_h, VD_NULL_HANDLE);
    WaitForArguments(m_pid);
  }
  // The launch returns when exec has begun; the kernel sets up the new
  // argument list a moment later. (Windows puts the command line into the
  // new process before the launch returns.)
  static void WaitForArguments([[maybe_unused]] int pid) {
#ifndef _WIN32
    const std::string path = "/proc/" + std::to_string(pid) + "/cmdline";
    ASSERT_TRUE(vdtest::Eventually([&] { return !vdtest::ReadFile(path).empty(); }));
#endif
  }
  TempDir m_dir;
  Children m_kids;
  std::string m_exe;
  VdHandle m_h = VD_NULL_HANDLE;
  int m_pid = -1;
};

TEST_F(Tools, VdKillListsPidParentAndCommandLine) {
  auto lines = Tool("vd_kill", {"list"});
  ASSERT_GT(lines.size(), 2u);
  for (const auto &l : lines) {
    EXPECT_TRUE(Matches(l, "dd")) << l;
    EXPECT_LE(l.size(), 2047u);
  }
  EXPECT_TRUE(Contains(lines, std::to_string(m_pid) + " " + std::to_string(vdtest::OwnPid()) + " " +
                                  m_exe + " -D -c 11401"));
}

TEST_F(Tools, TlistGivesImageLinesEachWithItsCommandLine) {
  auto lines = Tool("tlist");
  ASSERT_EQ(lines.size() % 2, 0u);
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    EXPECT_TRUE(Matches(lines[i], "d")) << lines[i];
    EXPECT_EQ(lines[i + 1].rfind("   CmdLine: ", 0), 0u) << lines[i + 1];
  }
  const std::string name = std::to_string(m_pid) + " vd_cronel.exe";
  bool found = false;
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    if (lines[i] != name) continue;
    found = true;
    EXPECT_EQ(lines[i + 1], "   CmdLine: " + m_exe + " -D -c 11401");
  }
  EXPECT_TRUE(found);
}

TEST_F(Tools, DummyGivesThePsForm) {
#ifdef _WIN32
  GTEST_SKIP() << "Linux only: dummy, the listing in the form of ps -ef, is built for Linux only";
#else
  auto lines = Tool("dummy");
  for (const auto &l : lines) EXPECT_TRUE(Matches(l, "wdd")) << l;
  const passwd *pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_TRUE(Contains(lines, std::string(pw->pw_name) + " " + std::to_string(m_pid) + " " +
                                  std::to_string(vdtest::OwnPid()) + " " + m_exe + " -D -c 11401"));
#endif
}

TEST_F(Tools, AnEndedProcessIsNotListed) {
  int pid = -1;
#ifdef _WIN32
  VdHandle h = m_kids.Launch(BuildProgram("standin") + " --standin-exit-code=0", &pid);
#else
  VdHandle h = m_kids.Launch("/bin/true", &pid);
#endif
  ASSERT_NE(h, VD_NULL_HANDLE);
  ASSERT_EQ(iPlatWaitAny(&h, 1, 20000), 0);
  // Ended, but not collected while we hold its handle (a zombie on Linux).
#ifndef _WIN32
  ASSERT_NE(vdtest::ReadFile("/proc/" + std::to_string(pid) + "/stat").find(") Z "), std::string::npos);
#endif
  ASSERT_TRUE(vdtest::ProcessExists(pid));
  EXPECT_FALSE(Lists(Tool("vd_kill", {"list"}), pid, 0));
  EXPECT_FALSE(Lists(Tool("tlist"), pid, 0));
#ifndef _WIN32
  EXPECT_FALSE(Lists(Tool("dummy"), pid, 1));
#endif
  EXPECT_TRUE(Lists(Tool("vd_kill", {"list"}), m_pid, 0));
}

// A quoted argument: Linux keeps the arguments (the tools join them with
// blanks), Windows the command line as it was given, quotes and all.
TEST_F(Tools, BothToolsShowTheCommandLineAsTheSystemKeepsIt) {
  int pid = -1;
  VdHandle h = m_kids.Launch(m_exe + " -c \"two  words\" end", &pid);
  ASSERT_NE(h, VD_NULL_HANDLE);
  WaitForArguments(pid);
#ifdef _WIN32
  const std::string shown = m_exe + " -c \"two  words\" end";
#else
  const std::string shown = m_exe + " -c two  words end";
#endif
  EXPECT_TRUE(Contains(Tool("vd_kill", {"list"}),
                       std::to_string(pid) + " " + std::to_string(vdtest::OwnPid()) + " " + shown));
  const auto lines = Tool("tlist");
  bool found = false;
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    if (lines[i] != std::to_string(pid) + " vd_cronel.exe") continue;
    found = true;
    EXPECT_EQ(lines[i + 1], "   CmdLine: " + shown);
  }
  EXPECT_TRUE(found);
}

TEST_F(Tools, ArgumentsCannotForgeListingLines) {
  // A line end inside an argument would otherwise start a line of its own
  // that names another process; and an over-long line would come in pieces.
  int pid = -1;
  const std::string forged = "x\n4242 1 vd_db.exe\x01";
  VdHandle h = m_kids.Launch(m_exe + " " + forged + " " + std::string(3000, 'y'), &pid);
  ASSERT_NE(h, VD_NULL_HANDLE);
  WaitForArguments(pid);
#ifdef _WIN32
  const char *const tools[] = {"vd_kill", "tlist"};  // dummy is built for Linux only
#else
  const char *const tools[] = {"vd_kill", "tlist", "dummy"};
#endif
  for (const char *tool : tools) {
    SCOPED_TRACE(tool);
    auto lines = std::string(tool) == "vd_kill" ? Tool(tool, {"list"}) : Tool(tool);
    std::string mine;
    for (const auto &l : lines) {
      EXPECT_NE(l.rfind("4242", 0), 0u) << l;
      for (char c : l) EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << l;
      EXPECT_LE(l.size(), 2047u);
      if (l.find(m_exe + " x?4242 1 vd_db.exe? yyy") != std::string::npos) mine = l;
    }
    EXPECT_FALSE(mine.empty());
  }
}

TEST_F(Tools, VdKillEndsTheProcessAndRefusesWhatIsNoPid) {
  const std::string pid = std::to_string(m_pid);
  for (const std::string &bad : {std::string("abc"), std::string("-5"), std::string("0"),
                                 std::string("+5"), pid + "x", std::string(""), " " + pid,
                                 std::string("99999999999"), std::string("4294967296")}) {
    SCOPED_TRACE(bad);
    auto r = vdtest::Run({BuildProgram("vd_kill"), bad});
    r.err = vdtest::UnixLineEnds(r.err);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vd_kill: not a process id: '" + bad + "'\n");
  }
  EXPECT_EQ(iPlatWaitAny(&m_h, 1, 0), VD_WAIT_TIMEOUT);  // untouched

  auto r = vdtest::Run({BuildProgram("vd_kill"), pid});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out + r.err, "");
  // Gone by the time the tool returns.
  EXPECT_EQ(iPlatWaitAny(&m_h, 1, 0), 0);
  int code = 0;
  EXPECT_TRUE(bPlatGetExitCode(m_h, &code));
  EXPECT_EQ(code, 128 + 9);

  // A pid nobody has, nor ever will: above the highest the kernel hands out
  // (a reaped pid of ours could meanwhile be somebody else's).
  const int gone = INT_MAX;
  r = vdtest::Run({BuildProgram("vd_kill"), std::to_string(gone)});
  r.err = vdtest::UnixLineEnds(r.err);
  EXPECT_EQ(r.exitCode, 1);
#ifdef _WIN32
  // The system's own text of the error follows, and Wine's texts are not
  // Windows': only our part of the line is checked.
  const std::string ours = "vd_kill: " + std::to_string(gone) + ": ";
  EXPECT_EQ(r.err.rfind(ours, 0), 0u) << r.err;
  EXPECT_GT(r.err.size(), ours.size() + 1) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
#else
  EXPECT_EQ(r.err, "vd_kill: " + std::to_string(gone) + ": No such process\n");
#endif

  r = vdtest::Run({BuildProgram("vd_kill")});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
}

}  // namespace
