// The PID file's three ways of being written, in the orders the supervision
// loop and job control use them.
#include "daemon/supervision/pidfile.h"

#include "test_support.h"
#include "vd_inifile.h"

#include "platform/plat_fs.h"

#include <gtest/gtest.h>


#include <filesystem>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using vdtest::ReadFile;
using vdtest::TempDir;
using vdtest::WriteFile;

// The file as the daemon's own readers open it (fpPlatOpenFile): on Windows
// they let writers rename over the file meanwhile, which the C library's
// streams do not. "(unreadable)" when it cannot be opened.
std::string ReadAsTheDaemon(const std::string &path) {
  FILE *fp = fpPlatOpenFile(path.c_str(), "rb");
  if (fp == nullptr) return "(unreadable)";
  std::string text;
  char achChunk[512];
  for (size_t n; (n = fread(achChunk, 1, sizeof achChunk, fp)) > 0;) text.append(achChunk, n);
  fclose(fp);
  return text;
}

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
  ASSERT_EQ(iPidFileHalt(path.c_str()), 0);
  EXPECT_EQ(ReadFile(path), "[PID_VD_MAIN]\nSTATUS=HALT\n");
  // Made of the two single writes, the result is the same.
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
  EXPECT_EQ(iPidFileHalt(path.c_str()), -1);
  // A directory in the file's place is not replaced.
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("dir.pid")));
  EXPECT_EQ(iPidFileAppendPid(dir.file("dir.pid").c_str(), "main", 1), -1);
  EXPECT_EQ(iPidFileCreate(dir.file("dir.pid").c_str()), -1);
}

TEST(PidFile, ReplaceWritesTheGivenLinesWhole) {
  TempDir dir;
  const std::string path = dir.file("vd_main.pid");
  const char *const lines[] = {kPidSection, "STATUS=HALT", "cronel=TERMINATED"};
  ASSERT_EQ(iPidFileReplace(path.c_str(), lines, 3), 0);  // no file yet
  EXPECT_EQ(ReadFile(path), "[PID_VD_MAIN]\nSTATUS=HALT\ncronel=TERMINATED\n");
  ASSERT_EQ(iPidFileReplace(path.c_str(), lines, 1), 0);
  EXPECT_EQ(ReadFile(path), "[PID_VD_MAIN]\n");
  EXPECT_EQ(iPidFileReplace(path.c_str(), nullptr, 2), -1);
  EXPECT_EQ(ReadFile(path), "[PID_VD_MAIN]\n");
}

// A new file gets the permissions any new file gets; a replaced one keeps
// its own. No temporary file is left behind either way.
TEST(PidFile, PermissionsOfNewAndReplacedFiles) {
  if (!vdtest::kHasFileModes) GTEST_SKIP() << "Windows files have no POSIX mode bits";
  TempDir dir;
  const std::string path = dir.file("vd_main.pid");
  const int old = vdtest::SetUmask(022);
  ASSERT_EQ(iPidFileAppendPid(path.c_str(), "main", 7), 0);
  vdtest::SetUmask(old);
  EXPECT_EQ(vdtest::FileMode(path) & 0777, 0644);
  ASSERT_TRUE(vdtest::SetFileMode(path, 0640));
  ASSERT_EQ(iPidFileAppendPid(path.c_str(), "main", 8), 0);
  ASSERT_EQ(iPidFileHalt(path.c_str()), 0);
  EXPECT_EQ(vdtest::FileMode(path) & 0777, 0640);
  EXPECT_EQ(vdtest::ListDir(dir.path()), "vd_main.pid\n");
}

// Every way of writing goes through the one temporary, renamed into place or,
// when a write fails half-way, removed.
TEST(PidFile, WritesLeaveNoTemporaryBehind) {
  TempDir dir;
  const std::string path = dir.file("vd_main.pid");
  const char *const lines[] = {kPidSection, "STATUS=HALT"};
  ASSERT_EQ(iPidFileCreate(path.c_str()), 0);
  ASSERT_EQ(iPidFileAppendPid(path.c_str(), "main", 7), 0);
  ASSERT_EQ(iPidFileChange(path.c_str(), "main", kPidTerminated), 0);
  ASSERT_EQ(iPidFileReplace(path.c_str(), lines, 2), 0);
  ASSERT_EQ(iPidFileHalt(path.c_str()), 0);
  const char *const broken[] = {kPidSection, nullptr};
  EXPECT_EQ(iPidFileReplace(path.c_str(), broken, 2), -1);
  EXPECT_EQ(ReadFile(path), "[PID_VD_MAIN]\nSTATUS=HALT\n");
  EXPECT_EQ(vdtest::ListDir(dir.path()), "vd_main.pid\n");
}

// "vd_main status" reads the file while the service writes it: whatever
// moment it reads at, it finds a whole file, never an empty or cut one, and
// no write fails for it. Under Wine the rename over a file that a reader
// holds open fails with error 5 (Windows 10 renames over it with the file
// system's POSIX rename, which Wine lacks), so there the backend tries the
// rename again until the reader has let go.
TEST(PidFile, AReaderNeverSeesAHalfWrittenFile) {
  TempDir dir;
  const std::string path = dir.file("vd_main.pid");
  ASSERT_EQ(iPidFileHalt(path.c_str()), 0);
  std::atomic<bool> bDone{false};
  std::atomic<int> iReads{0};
  std::string bad;
  // Whole: the section line first, then key=value lines, each ending in a
  // line end.
  auto whole = [](const std::string &text) {
    if (text.rfind("[PID_VD_MAIN]\n", 0) != 0 || text.back() != '\n') return false;
    for (size_t pos = 14; pos < text.size();) {
      size_t nl = text.find('\n', pos);
      std::string line = text.substr(pos, nl - pos);
      size_t eq = line.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == line.size()) return false;
      pos = nl + 1;
    }
    return true;
  };
  std::thread reader([&] {
    while (!bDone.load()) {
      std::string text = ReadAsTheDaemon(path);
      ++iReads;
      if (!whole(text) && bad.empty()) bad = text.empty() ? "(empty)" : text;
#ifdef _WIN32
      // Without the POSIX rename (Wine) every rename waits for a moment
      // when no reader holds the file: this reader, unlike any real one,
      // would hardly ever leave one.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
#endif
    }
  });
  const char *modes[] = {"cronel", "db", "qm", "rmi", "sms", "stpd", "passd", "ctrl"};
  for (int i = 0; i < 500; ++i) {
    const char *cpMode = modes[i % 8];
    switch (i % 5) {
    case 0:
      EXPECT_EQ(iPidFileCreate(path.c_str()), 0);
      EXPECT_EQ(iPidFileAppendPid(path.c_str(), cpMode, 1000 + i), 0);
      EXPECT_EQ(iPidFileAppend(path.c_str(), kPidStatusKey, kPidStartup), 0);
      break;
    case 1:
    case 2:
      EXPECT_EQ(iPidFileAppendPid(path.c_str(), cpMode, 2000 + i), 0);
      break;
    case 3:
      EXPECT_EQ(iPidFileChange(path.c_str(), kPidStatusKey, kPidOnline), 0);
      EXPECT_EQ(iPidFileChange(path.c_str(), cpMode, kPidTerminated), 0);
      break;
    default:
      EXPECT_EQ(iPidFileHalt(path.c_str()), 0);
    }
  }
  bDone = true;
  reader.join();
  EXPECT_GT(iReads.load(), 0);
  EXPECT_EQ(bad, "") << "seen after " << iReads.load() << " reads";
}

}  // namespace
