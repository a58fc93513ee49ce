// The process utilities: locks, parent lookup, kill, environment, sort, the
// UTF-8 conversion and the small helpers.
#include <gtest/gtest.h>

#include "test_support.h"

#include "vd_process.h"
#include "vd_registry.h"

#include "platform/plat_registry.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

const char kKey[] = "SOFTWARE\\Orvane Systems\\varda";

using vdtest::kDirSep;
using vdtest::kExeSuffix;

// A private registry, run directory and temporary directory, and a PATH
// that finds the fake sibling programs of the test first.
class Putil : public ::testing::Test {
 protected:
  void SetUp() override {
    m_savedPath = vdtest::GetEnv("PATH");
    vdtest::SetEnv("VD_RUNDIR", m_dir.file("run"));
    std::filesystem::create_directory(m_dir.file("bin"));
    std::filesystem::create_directory(m_dir.file("tmp"));
    char value[VD_GLBV_VALUE_SIZE];
    snprintf(value, sizeof value, "%s%c", m_dir.file("tmp").c_str(), kDirSep);
    ASSERT_STREQ(glbv('w', "gv_rw_tmp", value), value);
    vdtest::SetEnv("PATH", m_dir.file("bin") + vdtest::kPathListSep + m_savedPath);
  }
  void TearDown() override {
    vdtest::SetEnv("PATH", m_savedPath);
    vdtest::UnsetEnv("VD_RUNDIR");
  }
  // A sibling program found through PATH that runs the stand-in tool's steps.
  void FakeTool(const std::string &name, const std::vector<std::string> &steps) {
    vdtest::StandinCopy(ToolPath(name), steps);
  }
  std::string ToolPath(const std::string &name) {
    return m_dir.file("bin") + kDirSep + name + kExeSuffix;
  }
  bool Exists(const std::string &path) { return std::filesystem::exists(path); }

  vdtest::TempDir m_dir;
  // A registry of the test's own (on Windows it stands in for the machine's
  // in this process only).
  vdtest::OwnRegistry m_registry{m_dir.path()};
  std::string m_savedPath;
};

TEST_F(Putil, LockKeptIsRefusedTestLockLeavesNameFree) {
  char msg[128];
  EXPECT_EQ(i_GET_LOCK_FOR_PROCESS('-', "vd_t1", msg, sizeof msg), 1);
  EXPECT_STREQ(msg, "got and released lock for vd_t1");
  EXPECT_EQ(i_GET_LOCK_FOR_PROCESS('-', "vd_t1", msg, sizeof msg), 1);
  EXPECT_EQ(i_GET_LOCK_FOR_PROCESS('+', "vd_t1", msg, sizeof msg), 1);
  EXPECT_STREQ(msg, "got exclusive lock for vd_t1");
  EXPECT_EQ(i_GET_LOCK_FOR_PROCESS('-', "vd_t1", msg, sizeof msg), 0);
  EXPECT_STREQ(msg, "MUTEX vd_t1 is yet occupied");
  // Cut to the buffer, always terminated.
  char small[8];
  EXPECT_EQ(i_GET_LOCK_FOR_PROCESS('+', "vd_t1", small, sizeof small), 0);
  EXPECT_STREQ(small, "MUTEX v");

  // POSIX locks are files of the run directory (Windows: named mutexes).
  if (vdtest::kHasFileModes) {
    EXPECT_EQ(vdtest::FileMode(m_dir.file("run")), 0770);
    EXPECT_EQ(vdtest::FileMode(m_dir.file("run/vd_t1.lock")), 0660);
  }
}

TEST_F(Putil, LockNamesThatAreNoFileNameAreRefused) {
  for (const char *name : {"", ".", "..", "a/b", "../x"}) {
    char msg[128];
    EXPECT_EQ(i_GET_LOCK_FOR_PROCESS('+', name, msg, sizeof msg), 0) << name;
    EXPECT_EQ(std::string(msg).rfind(std::string("MUTEX ") + name + " is yet occupied", 0), 0u)
        << msg;
  }
  EXPECT_FALSE(Exists(m_dir.file("x.lock")));
}

TEST_F(Putil, AvoidMultiProcessEndsTheSecondHolder) {
  char msg[128];
  ASSERT_EQ(i_GET_LOCK_FOR_PROCESS('+', "vd_t2", msg, sizeof msg), 1);
  EXPECT_EXIT(AVOID_MULTI_PROCESS("vd_t2"), ::testing::ExitedWithCode(1), "");
  AVOID_MULTI_PROCESS("vd_t3");  // free: returns and keeps it
  EXPECT_EQ(i_GET_LOCK_FOR_PROCESS('-', "vd_t3", msg, sizeof msg), 0);
}

// The parent lookups read the last line of what vd_list writes.
TEST_F(Putil, ParentLookupReadsTheLastLine) {
  struct Case {
    const char *output;  // text of the fake vd_list (escapes as printf's)
    int info;
    const char *text;
    int pid;
  } cases[] = {
      {"process: 5 a\\nparent process: 77 sh sh -c x (PPID=77)\\n", 1, "77 sh sh -c x (PPID=77)",
       77},
      {"parent process: 12 x (PPID=4321", 1, "12 x (PPID=4321", 4321},
      {"parent process: 12 x (PPID=12345678901)\\n", 1, "12 x (PPID=12345678901)", 123456789},
      {"no label here\\n", 1, "no label here", 0},
      {"parent process: 9 x (PPID=)\\n", 1, "9 x (PPID=)", 0},
      {"", -1, "vd_list output file is empty", -1},
  };
  for (const Case &c : cases) {
    FakeTool("vd_list", {std::string("out:") + c.output});
    char out[256];
    EXPECT_EQ(get_parent_info(out, sizeof out), c.info) << c.output;
    EXPECT_STREQ(out, c.text) << c.output;
    EXPECT_EQ(get_parent_pid(), c.pid) << c.output;
  }
  // A long last line is cut to the caller's buffer.
  FakeTool("vd_list", {"out:parent process: 1 " + std::string(300, '0') + " (PPID=1)\\n"});
  char small[10];
  EXPECT_EQ(get_parent_info(small, sizeof small), 1);
  EXPECT_STREQ(small, "1 0000000");
  // No vd_list at all: the redirection still makes the file, which stays empty.
  std::filesystem::remove(ToolPath("vd_list"));
  vdtest::SetEnv("PATH", m_dir.file("bin"));
  char out[64];
  EXPECT_EQ(get_parent_info(out, sizeof out), -1);
  EXPECT_STREQ(out, "vd_list output file is empty");
  EXPECT_EQ(get_parent_pid(), -1);
  // The temporary file never stays.
  EXPECT_FALSE(Exists(m_dir.file("tmp/get_ppid_" + std::to_string(vdtest::OwnPid()) + ".tmp")));
}

TEST_F(Putil, ParentLookupWithTheRealTool) {
#ifdef _WIN32
  // A Wine program started from Linux has no Windows parent ("none
  // (PPID=0)"): the lookup is checked in a copy of this test started by
  // this process, whose parent is then a listed Windows process.
  if (!vdtest::HasEnv("VD_PUTIL_PARENT_CHECK")) {
    vdtest::RunResult r =
        vdtest::Run({vdtest::OwnProgramPath(), "--gtest_filter=Putil.ParentLookupWithTheRealTool"},
                    {"VD_PUTIL_PARENT_CHECK=1",
                     "VD_PUTIL_PARENT_PID=" + std::to_string(vdtest::OwnPid())},
                    120);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(vdtest::Has(r.out, "[  PASSED  ] 1 test.")) << r.out;
    return;
  }
  ASSERT_EQ(vdtest::ParentPid(), std::stoi(vdtest::GetEnv("VD_PUTIL_PARENT_PID")));
#endif
  vdtest::SetEnv("PATH", vdtest::BinDir() + vdtest::kPathListSep + m_savedPath);
  const int parent = vdtest::ParentPid();
  EXPECT_EQ(get_parent_pid(), parent);
  char out[256];
  EXPECT_EQ(get_parent_info(out, sizeof out), 1);
  std::string text = out;
  EXPECT_EQ(text.rfind(std::to_string(parent) + " ", 0), 0u) << text;
  EXPECT_TRUE(vdtest::Has(text, "(PPID=" + std::to_string(parent) + ")")) << text;
}

TEST(VdList, BadArgumentsGiveUsage) {
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {}, {"x"}, {"0"}, {"-1"}, {"12a"}, {"99999999999"}, {"1", "2"}}) {
    std::vector<std::string> argv = {vdtest::BinDir() + kDirSep + "vd_list" + kExeSuffix};
    argv.insert(argv.end(), args.begin(), args.end());
    vdtest::RunResult r = vdtest::Run(argv);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, vdtest::StdoutText("usage: vd_list <pid>\n"));
  }
}

TEST_F(Putil, KillHandsOnlyPositiveNumbersToTheCommand) {
  std::string log = m_dir.file("kill.log");
  std::string marker = m_dir.file("marker");
  FakeTool("vd_kill", {"log-args:" + log});
  struct Case {
    std::string pid;
    const char *logged;
  } cases[] = {
      {"42", "vd_kill|42|\n"},  {"0", ""},  {"-3", ""}, {"", ""}, {"4 5", ""},
      {"7;touch " + marker, ""}, {"7&touch " + marker, ""}, {"99999999999", ""},
  };
  for (const Case &c : cases) {
    std::filesystem::remove(log);
    EXPECT_EQ(i_KILL_PROCESS(c.pid.c_str()), 1) << c.pid;
    EXPECT_EQ(Exists(log) ? vdtest::ReadFile(log) : "", c.logged) << c.pid;
  }
  EXPECT_FALSE(Exists(marker));
}

TEST_F(Putil, SortUsesByteOrderAndQuotesNames) {
#ifdef _WIN32
  // cmd.exe takes no '"' or '%' inside quotes: such a name is refused before
  // anything runs.
  EXPECT_EQ(sort_file(m_dir.file("it's \"q\"").c_str(), m_dir.file("o").c_str()), -1);
  EXPECT_EQ(sort_file(m_dir.file("in").c_str(), m_dir.file("%PATH%").c_str()), -1);
  if (!Exists(vdtest::GetEnv("SystemRoot") + "\\system32\\sort.exe"))
    GTEST_SKIP() << "Wine has no sort.exe (Windows has, in system32)";
  const std::vector<std::string> names = {"plain", "with blank", "it's", "$(x) & ver ^ x"};
#else
  const std::vector<std::string> names = {"plain", "with blank", "it's \"q\"",
                                          "$(echo x)`echo y`"};
#endif
  // A substituted name would sort into another file than the one read.
  for (const std::string &name : names) {
    std::string in = m_dir.file("in " + name);
    std::string out = m_dir.file("out " + name);
    vdtest::WriteFile(in, "b\nB\na\n_\n");
    EXPECT_EQ(sort_file(in.c_str(), out.c_str()), 0) << name;
    EXPECT_EQ(vdtest::ReadFile(out), vdtest::StdoutText("B\n_\na\nb\n")) << name;
  }
  EXPECT_NE(sort_file(m_dir.file("missing").c_str(), m_dir.file("o").c_str()), 0);
  std::string longName(1100, 'x');
  EXPECT_EQ(sort_file(longName.c_str(), "o"), -1);
}

TEST(Utf8, ConvertsWindows1252Once) {
  struct Case {
    const char *in;
    int size;
    int result;
    const char *out;
  } cases[] = {
      {"abc", 10, 1, "abc"},                              // ASCII
      {"gr\xC3\xBC\xC3\x9F", 10, 1, "gr\xC3\xBC\xC3\x9F"},   // UTF-8, no umlaut byte
      {"\xFC", 10, 2, "\xC3\xBC"},                        // ü
      {"\xFC", 3, 2, "\xC3\xBC"},                         // just fits
      {"\xFC", 2, 0, "\xFC"},                             // too small: unchanged
      {"a\x80", 4, 0, "a\x80"},                           // € needs 3 bytes
      {"a\x80", 5, 3, "a\xE2\x82\xAC"},
      {"\xC3(", 10, 3, "\xC3\x83("},                      // invalid UTF-8
      {"\xC4\x80", 10, 3, "\xC3\x84\xE2\x82\xAC"},        // valid, but an umlaut byte
      {"x\x81y", 10, 1, "x\x81y"},                        // no such character
      {"", 1, 1, ""},
  };
  for (const Case &c : cases) {
    char buf[32];
    memset(buf, '#', sizeof buf);
    strcpy(buf, c.in);
    EXPECT_EQ(cm_convert2utf8(buf, c.size), c.result) << c.in;
    EXPECT_STREQ(buf, c.out) << c.in;
    EXPECT_EQ(buf[c.size], c.size > static_cast<int>(strlen(c.in)) + 1 ? '#' : buf[c.size]);
  }
  // No terminator inside the given size: nothing is read beyond it.
  char raw[3] = {'a', 'b', 'c'};
  EXPECT_EQ(cm_convert2utf8(raw, 3), 0);
  EXPECT_EQ(memcmp(raw, "abc", 3), 0);
}

class SetEnv : public Putil {
 protected:
  void SetUp() override {
    Putil::SetUp();
    m_ini = m_dir.file("vd.ini");
    ASSERT_EQ(iPlatRegSetString(kKey, "VD_INI", m_ini.c_str()), VD_REG_OK);
    m_savedPort = vdtest::GetEnv("PGPORT");
  }
  void TearDown() override {
    vdtest::SetEnv("PGPORT", m_savedPort);
    Putil::TearDown();
  }
  std::string m_ini;
  std::string m_savedPort;
};

// PATH as the platform writes it: ';' between directories and a backslash
// before the programs' folders on Windows.
namespace {
std::string PathText(std::string text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ':') text[i] = vdtest::kPathListSep;
    if (text.compare(i, 4, "bin/") == 0) text[i + 3] = vdtest::kDirSep;
  }
  return text;
}
}  // namespace

TEST_F(SetEnv, PathGetsTheProgramsDirectories) {
  vdtest::WriteFile(m_ini, "[SERVER]\ngv_port_db=5433\n[PATHES]\ngv_ro=/opt/ro/\n");
  struct Case {
    const char *command;
    std::string path;
    int result;
    std::string after;
  } cases[] = {
      {"  /opt/ro/bin/db/vd_db -x", "/usr/bin", 1, "/usr/bin:/opt/ro/bin/varda:/opt/ro/bin/db"},
      {"vd_db.exe -x", "/usr/bin", 1, "/usr/bin:/opt/ro/bin/varda"},
      {"vd_sms_interface", "/usr/bin", 1, "/usr/bin:/opt/ro/bin/varda:/opt/ro/bin/sms"},
      {"vd_db", "/opt/ro/bin/db:/opt/ro/bin/varda", 1, "/opt/ro/bin/db:/opt/ro/bin/varda"},
      {"other", std::string(2000, 'p'), -3, std::string(2000, 'p')},
      {"other", std::string(2400, 'p'), -3, std::string(2400, 'p')},
      // Fits by the count of the directories, not with "PATH=" and the
      // separator.
      {"other", std::string(1980, 'p'), -3, std::string(1980, 'p')},
      {"other", std::string(1900, 'p'), 1, std::string(1900, 'p') + ":/opt/ro/bin/varda"},
  };
  for (const Case &c : cases) {
    vdtest::SetEnv("PATH", PathText(c.path));
    EXPECT_EQ(i_setenv_varda(c.command), c.result) << c.command;
    EXPECT_EQ(std::string(getenv("PATH")), PathText(c.after)) << c.command;
    EXPECT_STREQ(getenv("PGPORT"), "5433");
  }
  vdtest::UnsetEnv("PATH");
  EXPECT_EQ(i_setenv_varda("vd_db"), -2);
}

TEST_F(SetEnv, MissingKeys) {
  vdtest::SetEnv("PATH", "/usr/bin");
  vdtest::WriteFile(m_ini, "[PATHES]\ngv_ro=/opt/ro/\n");
  EXPECT_EQ(i_setenv_varda("/x/vd_db"), 0);  // the database program needs its port
  EXPECT_EQ(i_setenv_varda("vd_x"), 1);
  vdtest::WriteFile(m_ini, "[SERVER]\ngv_port_db=1\n");
  EXPECT_EQ(i_setenv_varda("vd_x"), -1);
}

TEST_F(Putil, IniScanReadsTheRegistry) {
  iPlatRegDeleteValue(kKey, "VD_INI");
  char out[VD_INI_SCAN_SIZE];
  EXPECT_EQ(i_INI_SCAN(out), 0);
  EXPECT_STREQ(out, "registry HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane Systems\\varda - VD_INI");
  ASSERT_EQ(iPlatRegSetString(kKey, "VD_INI", "/opt/rw/var/ini/vd.ini"), VD_REG_OK);
  EXPECT_EQ(i_INI_SCAN(out), 1);
  EXPECT_STREQ(out, "/opt/rw/var/ini/vd.ini");
}

TEST(PutilSmall, TimeHostAndChmod) {
  int32_t sec = 0, ms = -1, tz = 0, dst = -1;
  time_t before = time(nullptr);
  EXPECT_EQ(i_MY_FTIME(&sec, &ms, &tz, &dst), 1);
  EXPECT_GE(static_cast<long long>(sec), static_cast<long long>(before));
  EXPECT_GE(ms, 0);
  EXPECT_LE(ms, 999);
  EXPECT_TRUE(dst == 0 || dst == 1);
  EXPECT_EQ(i_MY_FTIME(nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(cm_chmod("/nonexistent", 0777), 0);

  char addr[VD_TCPIP_ADDRESS_SIZE];
  if (i_GET_LOCAL_TCPIP_ADRESS(addr) == 1) {
    // Dotted IPv4 addresses, one blank apart.
    std::string text = addr;
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find("  "), std::string::npos) << text;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
      unsigned a, b, c, d;
      int used = 0;
      EXPECT_EQ(sscanf(word.c_str(), "%u.%u.%u.%u%n", &a, &b, &c, &d, &used), 4) << word;
      EXPECT_EQ(used, static_cast<int>(word.size())) << word;
      EXPECT_TRUE(a < 256 && b < 256 && c < 256 && d < 256) << word;
    }
  } else {
    EXPECT_STREQ(addr, "");
  }
}

}  // namespace
