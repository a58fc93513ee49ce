// The listing and kill tools: their exact line formats, no ended (zombie)
// process listed, forged line ends defused, and the kill tool's refusals.
#include "platform/plat_process.h"

#include "plat_children.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <pwd.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using vdtest::BinDir;
using vdtest::Children;
using vdtest::TempDir;

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Tool(const std::string &name, const std::vector<std::string> &args = {}) {
  std::vector<std::string> argv{BinDir() + "/" + name};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = vdtest::Run(argv, {}, 60);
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
    std::string cmd = "cp '" + BinDir() + "/standin' '" + m_exe + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    m_h = m_kids.Launch(m_exe + " -D -c 11401", &m_pid);
    ASSERT_NE(m_h, VD_NULL_HANDLE);
    WaitForArguments(m_pid);
  }
  // The launch returns when exec has begun; the kernel sets up the new
  // argument list a moment later.
  static void WaitForArguments(int pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/cmdline";
    ASSERT_TRUE(vdtest::Eventually([&] { return !vdtest::ReadFile(path).empty(); }));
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
  auto lines = Tool("dummy");
  for (const auto &l : lines) EXPECT_TRUE(Matches(l, "wdd")) << l;
  const passwd *pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_TRUE(Contains(lines, std::string(pw->pw_name) + " " + std::to_string(m_pid) + " " +
                                  std::to_string(vdtest::OwnPid()) + " " + m_exe + " -D -c 11401"));
}

TEST_F(Tools, AnEndedProcessIsNotListed) {
  int pid = -1;
  VdHandle h = m_kids.Launch("/bin/true", &pid);
  ASSERT_NE(h, VD_NULL_HANDLE);
  ASSERT_EQ(iPlatWaitAny(&h, 1, 20000), 0);
  // Ended, but not reaped while we hold its handle: a zombie.
  ASSERT_NE(vdtest::ReadFile("/proc/" + std::to_string(pid) + "/stat").find(") Z "), std::string::npos);
  EXPECT_FALSE(Lists(Tool("vd_kill", {"list"}), pid, 0));
  EXPECT_FALSE(Lists(Tool("tlist"), pid, 0));
  EXPECT_FALSE(Lists(Tool("dummy"), pid, 1));
  EXPECT_TRUE(Lists(Tool("vd_kill", {"list"}), m_pid, 0));
}

TEST_F(Tools, ArgumentsCannotForgeListingLines) {
  // A line end inside an argument would otherwise start a line of its own
  // that names another process; and an over-long line would come in pieces.
  int pid = -1;
  const std::string forged = "x\n4242 1 vd_db.exe\x01";
  VdHandle h = m_kids.Launch(m_exe + " " + forged + " " + std::string(3000, 'y'), &pid);
  ASSERT_NE(h, VD_NULL_HANDLE);
  WaitForArguments(pid);
  for (const char *tool : {"vd_kill", "tlist", "dummy"}) {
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
    auto r = vdtest::Run({BinDir() + "/vd_kill", bad});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vd_kill: not a process id: '" + bad + "'\n");
  }
  EXPECT_EQ(iPlatWaitAny(&m_h, 1, 0), VD_WAIT_TIMEOUT);  // untouched

  auto r = vdtest::Run({BinDir() + "/vd_kill", pid});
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
  r = vdtest::Run({BinDir() + "/vd_kill", std::to_string(gone)});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "vd_kill: " + std::to_string(gone) + ": No such process\n");

  r = vdtest::Run({BinDir() + "/vd_kill"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
}

}  // namespace
