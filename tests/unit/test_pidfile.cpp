// The PID file's three ways of being written, in the orders the supervision
// loop and job control use them.
#include "daemon/supervision/pidfile.h"

#include "test_support.h"
#include "vd_inifile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vdtest::ReadFile;
using vdtest::TempDir;
using vdtest::WriteFile;

TEST(PidFile, StartSequenceThenOnline) {
  TempDir dir;
  const std::string path = dir.file("vd_main.pid");
  // First sub-daemon: the file is created with its section, pid and state.
  ASSERT_EQ(iPidFileCreate(path.c_str()), 0);
  ASSERT_EQ(iPidFileAppendPid(path.c_str(), "cronel", 1234), 0);
  ASSERT_EQ(iPidFileAppend(path.c_str(), kPidStatusKey, kPidStartup), 0);
  ASSERT_EQ(iPidFileAppendPid(path.c_str(), "db", 2345), 0);
  ASSERT_EQ(iPidFileAppendPid(path.c_str(), "main", 999), 0);
  ASSERT_EQ(iPidFileChange(path.c_str(), kPidStatusKey, kPidOnline), 0);
  EXPECT_EQ(ReadFile(path), "[PID_VD_MAIN]\ncronel=1234\nSTATUS=ONLINE\ndb=2345\nmain=999\n");

  char szValue[VD_INI_VALUE_MAX];
  ASSERT_EQ(iReadIniKey(path.c_str(), kPidSection, "db", szValue), 0);
  EXPECT_STREQ(szValue, "2345");
}

TEST(PidFile, RestartKillAndFailChangeOnlyTheirLine) {
  TempDir dir;
  const std::string path = dir.file("vd_main.pid");
  WriteFile(path, "[PID_VD_MAIN]\ncronel=1234\nSTATUS=ONLINE\nqm=3456\nmain=999\n");
  ASSERT_EQ(iPidFileChangePid(path.c_str(), "qm", 4567), 0);
  EXPECT_EQ(ReadFile(path), "[PID_VD_MAIN]\ncronel=1234\nSTATUS=ONLINE\nqm=4567\nmain=999\n");
  ASSERT_EQ(iPidFileChange(path.c_str(), "cronel", kPidTerminated), 0);
  ASSERT_EQ(iPidFileChange(path.c_str(), "qm", kPidFail), 0);
  ASSERT_EQ(iPidFileChange(path.c_str(), kPidStatusKey, kPidShutdown), 0);
  EXPECT_EQ(ReadFile(path),
            "[PID_VD_MAIN]\ncronel=TERMINATED\nSTATUS=SHUTDOWN\nqm=FAIL\nmain=999\n");
}

TEST(PidFile, MissingKeyIsNotAdded) {
  TempDir dir;
  const std::string path = dir.file("vd_main.pid");
  const std::string before = "[PID_VD_MAIN]\ncronel=1234\nSTATUS=ONLINE\n";
  WriteFile(path, before);
  EXPECT_EQ(iPidFileChangePid(path.c_str(), "db", 777), 0);
  EXPECT_EQ(ReadFile(path), before);
}

TEST(PidFile, AppendWithoutFileMakesALoneLine) {
  TempDir dir;
  const std::string path = dir.file("vd_main.pid");
  ASSERT_EQ(iPidFileAppendPid(path.c_str(), "main", 4242), 0);
  EXPECT_EQ(ReadFile(path), "main=4242\n");
  // Without a section there is no STATUS line to change.
  EXPECT_EQ(iPidFileChange(path.c_str(), kPidStatusKey, kPidOnline), 0);
  EXPECT_EQ(ReadFile(path), "main=4242\n");
}

TEST(PidFile, HaltRewriteDropsEveryPid) {
  TempDir dir;
  const std::string path = dir.file("vd_main.pid");
  WriteFile(path, "[PID_VD_MAIN]\ncronel=1234\nSTATUS=SHUTDOWN\nmain=999\n");
  ASSERT_EQ(iPidFileCreate(path.c_str()), 0);
  ASSERT_EQ(iPidFileAppend(path.c_str(), kPidStatusKey, kPidHalt), 0);
  EXPECT_EQ(ReadFile(path), "[PID_VD_MAIN]\nSTATUS=HALT\n");
  // The next start appends, while STATUS stays HALT until it goes online.
  ASSERT_EQ(iPidFileAppendPid(path.c_str(), "cronel", 5555), 0);
  EXPECT_EQ(ReadFile(path), "[PID_VD_MAIN]\nSTATUS=HALT\ncronel=5555\n");
}

TEST(PidFile, LinesThatDoNotFitAreRefused) {
  TempDir dir;
  const std::string path = dir.file("vd_main.pid");
  const std::string before = "[PID_VD_MAIN]\nSTATUS=ONLINE\n";
  WriteFile(path, before);
  const std::string longValue(600, 'x');
  EXPECT_EQ(iPidFileAppend(path.c_str(), "cronel", longValue.c_str()), -1);
  EXPECT_EQ(iPidFileChange(path.c_str(), kPidStatusKey, longValue.c_str()), -1);
  EXPECT_EQ(iPidFileAppend(path.c_str(), "", "1"), -1);
  EXPECT_EQ(ReadFile(path), before);
}

TEST(PidFile, UnwritablePlaceFails) {
  TempDir dir;
  const std::string path = dir.file("missing/vd_main.pid");
  EXPECT_EQ(iPidFileCreate(path.c_str()), -1);
  EXPECT_EQ(iPidFileAppendPid(path.c_str(), "main", 1), -1);
}

}  // namespace
