// State files under sudden death and on a full disk: writers of an INI file and of the PID file
// are killed (SIGKILL) at random moments, alone and two at a time, and after
// every kill a reader must find one whole version that some writer wrote,
// never an empty or cut file; what a killed writer leaves beside the file is
// at most its one temporary, which never takes the file's place and which
// the next writer takes over. A service whose writes fail as on a full
// disk keeps running.
#include "child_guard.h"
#include "crash_versions.h"
#include "service_installation.h"
#include "test_support.h"

#include "daemon/supervision/pidfile.h"
#include "vd_inifile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using vdtest::ChildGuard;
using vdtest::ReadFile;
using vdtest::TempDir;
using vdtest::WriteFile;

const std::string kWriter = VD_CRASH_WRITER;

std::vector<std::string> Entries(const std::string &dir) {
  std::vector<std::string> out;
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return out;
  while (dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") out.push_back(name);
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

struct Kind {
  const char *cpMode;  // the writer's mode
  const char *cpFile;
};

const Kind kKinds[] = {{"ini", "vd.ini"}, {"pid", "vd_main.pid"}};

// The file as the test lays it first: the version of tag "I".
std::string Initial(const Kind &k) {
  return std::string(k.cpMode) == "ini" ? vdtest::CrashIni(vdtest::CrashValue("I", 0))
                                        : vdtest::CrashPidFile("I", 0);
}

// Every whole version writers of the given tags may leave, and the first.
std::set<std::string> Versions(const Kind &k, const std::vector<std::string> &tags) {
  std::set<std::string> out = {Initial(k)};
  for (const std::string &tag : tags)
    for (int n = 0; n < vdtest::kCrashVersions; ++n) {
      if (std::string(k.cpMode) == "ini") {
        out.insert(vdtest::CrashIni(vdtest::CrashValue(tag, n)));
      } else {
        out.insert(vdtest::CrashPidFile(tag, n));
        out.insert(vdtest::kCrashPidHalt);
      }
    }
  return out;
}

// What a reader finds, in a form a failure message can show.
std::string Describe(const std::string &content) {
  const size_t n = content.find('\n', 0);
  return std::to_string(content.size()) + " bytes, first line '" + content.substr(0, n) +
         "', last bytes '" + content.substr(content.size() > 40 ? content.size() - 40 : 0) + "'";
}

// Starts one writer per tag on the file, lets them run for a random moment,
// kills them in a random order and checks what is left. Returns how many
// rounds ended with a writer caught half-way (its temporary left behind).
int KillRounds(const Kind &k, const std::vector<std::string> &tags, int rounds) {
  TempDir dir;
  const std::string path = dir.file(k.cpFile);
  const std::string temp = std::string(".") + k.cpFile + ".new";
  WriteFile(path, Initial(k));
  const std::set<std::string> versions = Versions(k, tags);
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delayUs(0, 10000);
  ChildGuard guard;
  int caught = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<pid_t> pids;
    for (const std::string &tag : tags) {
      const pid_t pid = guard.Start({kWriter, k.cpMode, path, tag});
      EXPECT_GT(pid, 0);
      if (pid > 0) pids.push_back(pid);
    }
    std::shuffle(pids.begin(), pids.end(), rng);
    for (pid_t pid : pids) {
      std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
      kill(pid, SIGKILL);  // not reaped yet: still our child
    }
    for (pid_t pid : pids) {
      const int status = guard.Reap(pid);
      // A writer that ended by itself had a write fail.
      EXPECT_TRUE(ChildGuard::Killed(status)) << "writer status " << status;
    }
    const std::string content = ReadFile(path);
    if (versions.count(content) == 0) {
      ADD_FAILURE() << "not a whole version: " << Describe(content);
      return caught;
    }
    const std::vector<std::string> entries = Entries(dir.path());
    if (entries.size() == 2) ++caught;
    EXPECT_TRUE(entries == std::vector<std::string>{k.cpFile} ||
                entries == (std::vector<std::string>{temp, k.cpFile}))
        << entries.size() << " entries, first " << entries.front();
    if (testing::Test::HasFailure()) return caught;
  }
  // A writer after the kills takes over what they left and leaves nothing.
  const vdtest::RunResult r = vdtest::Run({kWriter, k.cpMode, path, "Z", "2"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{k.cpFile});
  EXPECT_EQ(Versions(k, {"Z"}).count(ReadFile(path)), 1u) << Describe(ReadFile(path));
  return caught;
}

TEST(CrashSafe, KilledWriterLeavesOldOrNewFileWhole) {
  for (const Kind &k : kKinds) {
    SCOPED_TRACE(k.cpMode);
    const int caught = KillRounds(k, {"A"}, 200);
    printf("%s: %d of 200 kills caught a writer half-way\n", k.cpMode, caught);
  }
}

TEST(CrashSafe, TwoWritersKilledLeaveOneWrittenVersion) {
  for (const Kind &k : kKinds) {
    SCOPED_TRACE(k.cpMode);
    const int caught = KillRounds(k, {"A", "B"}, 100);
    printf("%s: %d of 100 double kills caught a writer half-way\n", k.cpMode, caught);
  }
}

// What another writer may have left at the temporary's place is never
// trusted: not its contents, not its mode, not where a link leads.
TEST(CrashSafe, LeftTemporaryIsTakenOverNotTrusted) {
  TempDir dir;
  const std::string pid = dir.file("vd_main.pid");
  const std::string pidTemp = dir.file(".vd_main.pid.new");
  const std::string ini = dir.file("vd.ini");
  const std::string iniTemp = dir.file(".vd.ini.new");
  const std::string victim = dir.file("victim");
  WriteFile(victim, "keep me\n");
  const mode_t umaskNow = umask(022);
  umask(umaskNow);

  // A cut temporary, private, beside a PID file not made yet.
  WriteFile(pidTemp, "[PID_VD_MAIN]\nST");
  chmod(pidTemp.c_str(), 0600);
  EXPECT_EQ(iPidFileHalt(pid.c_str()), 0);
  EXPECT_EQ(ReadFile(pid), vdtest::kCrashPidHalt);
  struct stat st {};
  ASSERT_EQ(stat(pid.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~umaskNow);

  // A link at the temporary's place: the file it leads to stays as it was.
  WriteFile(ini, "[DATA]\nKEY=old\n");
  chmod(ini.c_str(), 0640);
  ASSERT_EQ(symlink(victim.c_str(), iniTemp.c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), pidTemp.c_str()), 0);
  EXPECT_EQ(iChangeIniKey(ini.c_str(), "[DATA]", "KEY=new"), 0);
  EXPECT_EQ(iPidFileHalt(pid.c_str()), 0);
  EXPECT_EQ(ReadFile(ini), "[DATA]\nKEY=new\n");
  ASSERT_EQ(stat(ini.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadFile(victim), "keep me\n");

  // A second name of another file at the temporary's place: not emptied.
  ASSERT_EQ(link(victim.c_str(), iniTemp.c_str()), 0);
  EXPECT_EQ(iChangeIniKey(ini.c_str(), "[DATA]", "KEY=newer"), 0);
  EXPECT_EQ(ReadFile(ini), "[DATA]\nKEY=newer\n");
  EXPECT_EQ(ReadFile(victim), "keep me\n");

  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"vd.ini", "vd_main.pid", "victim"}));
}

// The service under a file-size limit its trace log and event log have
// already reached: every line fails as on a full disk, and the service still
// starts, supervises and stops, with its PID file written all the while.
TEST(FullDisk, ServiceKeepsRunningWhenItsWritesFail) {
  vdtest::ServiceInstallation inst({"--on", "cronel,ctrl"});
  ASSERT_EQ(inst.VdMain({"install"}).exitCode, 0);
  const size_t limit = 256 * 1024;
  const std::string full(limit, 'x');
  WriteFile(inst.ServiceTrace(), full);
  WriteFile(inst.EventLog(), full);
  const vdtest::RunResult r =
      vdtest::Run({"/usr/bin/prlimit", "--fsize=" + std::to_string(limit), inst.varda() + "vd_main.exe",
                   "start"},
                  inst.env(), 60, inst.rw() + "var/work");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  ASSERT_TRUE(inst.WaitOnline());
  const int main = inst.Pid("main");
  const int cronel = inst.Pid("cronel");
  ASSERT_GT(cronel, 1);
  kill(cronel, SIGKILL);
  EXPECT_GT(inst.WaitNewPid("cronel", cronel), 0);
  EXPECT_EQ(inst.Pid("main"), main);
  EXPECT_EQ(inst.Count("vd_main.exe"), 1);
  EXPECT_EQ(ReadFile(inst.ServiceTrace()), full);
  EXPECT_EQ(ReadFile(inst.EventLog()), full);
  EXPECT_EQ(inst.VdMain({"stop"}).exitCode, 0);
  EXPECT_EQ(ReadFile(inst.PidFile()), vdtest::kCrashPidHalt);
}

}  // namespace
