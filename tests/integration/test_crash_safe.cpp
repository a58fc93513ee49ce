// State files under sudden death and on a full disk: writers of an INI file and of the PID file
// are killed (SIGKILL; TerminateProcess on Windows) at random moments, alone and two at a time,
// and after every kill a reader must find one whole version that some writer wrote,
// never an empty or cut file; what a killed writer leaves beside the file is
// at most its one temporary, which never takes the file's place and which
// the next writer takes over. A service whose writes fail as on a full
// disk keeps running.
#include "crash_versions.h"
#include "installation.h"
#include "test_support.h"
#ifndef _WIN32
#include "service_installation.h"
#endif

#include "daemon/supervision/pidfile.h"
#include "vd_inifile.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using vdtest::ReadFile;
using vdtest::TempDir;
using vdtest::WriteFile;

const std::string kWriter = vdtest::HostPath(VD_CRASH_WRITER);

// Rounds of kills. Under Wine every start of a program costs a good part of
// a second, and a round starts one writer per tag: fewer rounds there.
#ifdef _WIN32
constexpr int kSingleRounds = 40;
constexpr int kDoubleRounds = 20;
// A writer under Wine takes tens of milliseconds to start writing: the
// kills are spread over that time too, so some land inside a write.
constexpr int kMaxDelayUs = 200000;
#else
constexpr int kSingleRounds = 200;
constexpr int kDoubleRounds = 100;
constexpr int kMaxDelayUs = 10000;
#endif

std::vector<std::string> Entries(const std::string &dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(dir, ec))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The writers of one round: killed and collected when it goes, also when
// the round fails half-way.
class Writers {
 public:
  ~Writers() {
    for (vdtest::Process &p : m_list) {
      if (!p.Started()) continue;
      vdtest::KillProcess(p);
      vdtest::WaitProcess(p, 20000);
      vdtest::ReleaseProcess(p);
    }
  }
  bool Start(const std::vector<std::string> &argv) {
    vdtest::Process p = vdtest::StartProcess(argv);
    if (p.Started()) m_list.push_back(p);
    return p.Started();
  }
  std::vector<vdtest::Process> &list() { return m_list; }

 private:
  std::vector<vdtest::Process> m_list;
};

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
  std::uniform_int_distribution<int> delayUs(0, kMaxDelayUs);
  int caught = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Writers writers;
    for (const std::string &tag : tags) EXPECT_TRUE(writers.Start({kWriter, k.cpMode, path, tag}));
    std::vector<vdtest::Process> &list = writers.list();
    std::shuffle(list.begin(), list.end(), rng);
    for (const vdtest::Process &p : list) {
      std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
      vdtest::KillProcess(p);  // not collected yet: still our child
    }
    for (vdtest::Process &p : list) {
      const int status = vdtest::WaitProcess(p, 20000);
      if (status != vdtest::kStillRunning) vdtest::ReleaseProcess(p);
      // A writer that ended by itself had a write fail.
      EXPECT_EQ(status, vdtest::kKilledStatus) << "writer status " << status;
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
    const int caught = KillRounds(k, {"A"}, kSingleRounds);
    printf("%s: %d of %d kills caught a writer half-way\n", k.cpMode, caught, kSingleRounds);
  }
}

// Under Wine the replacement cannot rename over a file the other writer is
// reading (error 5: Wine has no POSIX rename); the backend waits for that
// reader, so here too a writer that ends by itself is a fault.
TEST(CrashSafe, TwoWritersKilledLeaveOneWrittenVersion) {
  for (const Kind &k : kKinds) {
    SCOPED_TRACE(k.cpMode);
    const int caught = KillRounds(k, {"A", "B"}, kDoubleRounds);
    printf("%s: %d of %d double kills caught a writer half-way\n", k.cpMode, caught, kDoubleRounds);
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
  const int umaskNow = vdtest::SetUmask(022);
  vdtest::SetUmask(umaskNow);

  // A cut temporary, private, beside a PID file not made yet.
  WriteFile(pidTemp, "[PID_VD_MAIN]\nST");
  vdtest::SetFileMode(pidTemp, 0600);
  EXPECT_EQ(iPidFileHalt(pid.c_str()), 0);
  EXPECT_EQ(ReadFile(pid), vdtest::kCrashPidHalt);
  if (vdtest::kHasFileModes) {
    EXPECT_EQ(vdtest::FileMode(pid), 0666 & ~umaskNow);
  }

  // A cut temporary beside an INI file: the file keeps its own mode.
  WriteFile(ini, "[DATA]\nKEY=old\n");
  vdtest::SetFileMode(ini, 0640);
  WriteFile(iniTemp, "[DATA]\nKE");
  EXPECT_EQ(iChangeIniKey(ini.c_str(), "[DATA]", "KEY=new"), 0);
  EXPECT_EQ(ReadFile(ini), "[DATA]\nKEY=new\n");
  if (vdtest::kHasFileModes) {
    EXPECT_EQ(vdtest::FileMode(ini), 0640);
  }
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"vd.ini", "vd_main.pid"}));
}

TEST(CrashSafe, LinkAtTheTemporaryPlaceIsNotFollowed) {
#ifdef _WIN32
  GTEST_SKIP() << "Linux only: symbolic links need a privilege on Windows that tests do not "
                  "have, and the hard-link case is about the POSIX file's second name";
#else
  TempDir dir;
  const std::string pid = dir.file("vd_main.pid");
  const std::string pidTemp = dir.file(".vd_main.pid.new");
  const std::string ini = dir.file("vd.ini");
  const std::string iniTemp = dir.file(".vd.ini.new");
  const std::string victim = dir.file("victim");
  WriteFile(victim, "keep me\n");
  ASSERT_EQ(iPidFileHalt(pid.c_str()), 0);

  // A link at the temporary's place: the file it leads to stays as it was.
  WriteFile(ini, "[DATA]\nKEY=old\n");
  chmod(ini.c_str(), 0640);
  ASSERT_EQ(symlink(victim.c_str(), iniTemp.c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), pidTemp.c_str()), 0);
  EXPECT_EQ(iChangeIniKey(ini.c_str(), "[DATA]", "KEY=new"), 0);
  EXPECT_EQ(iPidFileHalt(pid.c_str()), 0);
  EXPECT_EQ(ReadFile(ini), "[DATA]\nKEY=new\n");
  struct stat st {};
  ASSERT_EQ(stat(ini.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadFile(victim), "keep me\n");

  // A second name of another file at the temporary's place: not emptied.
  ASSERT_EQ(link(victim.c_str(), iniTemp.c_str()), 0);
  EXPECT_EQ(iChangeIniKey(ini.c_str(), "[DATA]", "KEY=newer"), 0);
  EXPECT_EQ(ReadFile(ini), "[DATA]\nKEY=newer\n");
  EXPECT_EQ(ReadFile(victim), "keep me\n");

  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"vd.ini", "vd_main.pid", "victim"}));
#endif
}

// The service under a file-size limit its trace log and event log have
// already reached: every line fails as on a full disk, and the service still
// starts, supervises and stops, with its PID file written all the while.
TEST(FullDisk, ServiceKeepsRunningWhenItsWritesFail) {
#ifdef _WIN32
  GTEST_SKIP() << "Linux only: the full disk is a file-size limit (prlimit), and the service is "
                  "the one of the Linux service manager stand-in";
#else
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
#endif
}

}  // namespace
