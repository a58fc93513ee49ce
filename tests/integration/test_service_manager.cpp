// The service manager as administrators and the daemon meet it: services
// installed in a registry of the test's own, started and stopped with net,
// shown with sc, and the stand-in service svc_fixture in between.
//
// The test process makes itself the subreaper of what it starts, so every
// detached service it starts through net becomes its child once the
// starter is gone: it can tell "gone" from "zombie", and kills and reaps
// every one of them when a test ends, passed or failed.
#include "child_guard.h"
#include "test_support.h"

#include "platform/plat_error.h"
#include "platform/plat_registry.h"
#include "platform/plat_service.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

using vdtest::RunResult;

namespace {

// The service's name, its display name and the registry key under which services are kept.
const char kName[] = "svc_fixture";
const char kDisplay[] = "Fixture Service";
const char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services\\";

std::string Bin(const std::string &name) { return vdtest::BinDir() + "/" + name; }

// Splits text into lines and each line at its first '='; lines without '=' are skipped, a last
// line without newline still counts, a repeated key keeps the last value. "pid=42\nstate=4" gives
// pid 42 and state 4.
std::map<std::string, std::string> ParseKeyValues(const std::string &text) {
  std::map<std::string, std::string> values;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    pos = end + 1;
  }
  return values;
}

std::string Link(const std::string &path) {
  std::error_code ec;
  return std::filesystem::read_symlink(path, ec).string();
}

// The process runs (a zombie is reaped here, being this process's child).
bool Alive(int pid) {
  if (pid <= 0) return false;
  waitpid(pid, nullptr, WNOHANG);
  const std::string stat = vdtest::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  // The state letter sits two characters after the last ')': in "123 (svc) S ..." it is 'S'.
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Up to 2000 tries 10 ms apart, about 20 seconds, then a final try.
template <class F> bool Eventually(F cond) {
  for (int i = 0; i < 2000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return cond();
}

// "The ... is starting." and its dots, then the result lines.
::testing::AssertionResult Progress(const std::string &out, const std::string &first,
                                    const std::string &rest) {
  // out must start with first, then any number of dots, even none, then a newline and exactly
  // rest.
  if (out.compare(0, first.size(), first) != 0)
    return ::testing::AssertionFailure() << "output: " << out;
  size_t pos = first.size();
  while (pos < out.size() && out[pos] == '.') ++pos;
  if (out.substr(pos) != "\n" + rest) return ::testing::AssertionFailure() << "output: " << out;
  return ::testing::AssertionSuccess();
}

// Builds the exact text sc query prints: exit codes in decimal and hex, STOPPABLE or
// NOT_STOPPABLE, check point and wait hint always 0.
std::string ScQueryText(const std::string &name, const std::string &state, bool stoppable,
                        unsigned win32Exit, unsigned serviceExit) {
  char buf[1024];
  snprintf(buf, sizeof buf,
           "\nSERVICE_NAME: %s\n"
           "        TYPE               : 10  WIN32_OWN_PROCESS\n"
           "        STATE              : %s\n"
           "                                (%s, NOT_PAUSABLE, IGNORES_SHUTDOWN)\n"
           "        WIN32_EXIT_CODE    : %u  (0x%x)\n"
           "        SERVICE_EXIT_CODE  : %u  (0x%x)\n"
           "        CHECKPOINT         : 0x0\n"
           "        WAIT_HINT          : 0x0\n\n",
           name.c_str(), state.c_str(), stoppable ? "STOPPABLE" : "NOT_STOPPABLE", win32Exit,
           win32Exit, serviceExit, serviceExit);
  return buf;
}

class ServiceManager : public ::testing::Test {
 protected:
  // Makes this process the subreaper: an orphaned descendant, such as a service whose starter has
  // ended, becomes its child and can be reaped here.
  static void SetUpTestSuite() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

  // The registry and run directory live in this test's temporary directory; setting them in our
  // own environment makes the platform calls here use the same ones as the tools started with
  // Env().
  void SetUp() override {
    m_registry = m_dir.file("registry.db");
    m_run = m_dir.file("run");
    m_log = m_dir.file("fixture.log");
    vdtest::SetEnv("VD_REGISTRY", m_registry.c_str());
    vdtest::SetEnv("VD_RUNDIR", m_run.c_str());
  }

  void TearDown() override {
    // Services are killed before the variables go, while the run directory is still known.
    KillServices();
    vdtest::UnsetEnv("VD_REGISTRY");
    vdtest::UnsetEnv("VD_RUNDIR");
  }

  // Every service process of this test's run directory: only children of
  // this process are touched, so nothing another test started.
  void KillServices() {
    DIR *dir = opendir(m_run.c_str());
    if (dir == nullptr) return;
    std::vector<int> pids;
    while (dirent *entry = readdir(dir)) {
      const std::string file = entry->d_name;
      // 7 is the length of ".status"; each status file names one service's pid.
      if (file.size() > 7 && file.compare(file.size() - 7, 7, ".status") == 0)
        pids.push_back(PidIn(m_run + "/" + file));
    }
    closedir(dir);
    for (int pid : pids) {
      // waitpid with WNOHANG returns 0 only for a running child of ours: an ended one is reaped
      // there and a stranger gives -1, and both are skipped.
      if (pid <= 0 || waitpid(pid, nullptr, WNOHANG) != 0) continue;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  static int PidIn(const std::string &statusFile) {
    // atoi gives 0 when the key is missing, and callers treat a pid of 0 or less as none.
    return atoi(ParseKeyValues(vdtest::ReadFile(statusFile))["pid"].c_str());
  }

  std::vector<std::string> Env() const {
    return {"VD_REGISTRY=" + m_registry, "VD_RUNDIR=" + m_run};
  }
  RunResult Net(const std::vector<std::string> &args) const {
    std::vector<std::string> argv{Bin("net")};
    argv.insert(argv.end(), args.begin(), args.end());
    return vdtest::Run(argv, Env(), 200);
  }
  RunResult Sc(const std::vector<std::string> &args) const {
    std::vector<std::string> argv{Bin("sc")};
    argv.insert(argv.end(), args.begin(), args.end());
    return vdtest::Run(argv, Env(), 60);
  }

  // The binary's path is quoted; options follow after a blank only when given. Empty options give
  // "\"<bin>/svc_fixture\" --log <log>".
  std::string ImagePath(const std::string &options) const {
    return "\"" + Bin("svc_fixture") + "\" --log " + m_log + (options.empty() ? "" : " ") +
           options;
  }

  // Installs svc_fixture with the options; false with a message otherwise.
  void Install(const std::string &options, const char *name = kName,
               const char *display = kDisplay, uint32_t start = VD_SERVICE_AUTO_START) {
    // ASSERTs here return only from this helper; callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test too.
    VdScHandle manager = hPlatOpenSCManager();
    ASSERT_NE(manager, nullptr);
    VdScHandle service =
        hPlatCreateService(manager, name, display, VD_SERVICE_WIN32_OWN_PROCESS, start,
                           VD_SERVICE_ERROR_NORMAL, ImagePath(options).c_str());
    ASSERT_NE(service, nullptr) << cpPlatLastErrorText();
    vPlatCloseServiceHandle(service);
    vPlatCloseServiceHandle(manager);
  }

  std::map<std::string, std::string> Status(const char *name = kName) const {
    return ParseKeyValues(vdtest::ReadFile(m_run + "/" + name + ".status"));
  }
  int ServicePid(const char *name = kName) const { return atoi(Status(name)["pid"].c_str()); }
  std::string Log() const { return vdtest::ReadFile(m_log); }

  vdtest::TempDir m_dir;
  std::string m_registry, m_run, m_log;
};

// "?" when the value can't be read, otherwise the type as prefix: "dword:" or "sz:".
std::string RegText(const std::string &key, const char *value) {
  char text[VD_REG_DATA_MAX] = "";
  VdRegValue type{};
  if (iPlatRegGetValue(key.c_str(), value, &type, text, sizeof text) != VD_REG_OK) return "?";
  return (type.iType == VD_REG_TYPE_DWORD ? "dword:" : "sz:") + std::string(text);
}

TEST_F(ServiceManager, InstallsStartsQueriesAndStopsAService) {
  // The main routine first uses 10 MiB of its stack, more than a thread
  // gets by default.
  ASSERT_NO_FATAL_FAILURE(Install("--stack-kb 10240"));
  VdScHandle manager = hPlatOpenSCManager();
  // The name differs from the installed one only in case and is still refused with 1073.
  VdScHandle again = hPlatCreateService(manager, "SVC_Fixture", "Other", 0x10, 3, 1, "x");
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(iPlatLastError(), 1073);
  EXPECT_STREQ(cpPlatLastErrorText(), "The specified service already exists.");
  // Opening by an all-capital name finds the service too.
  VdScHandle service = hPlatOpenService(manager, "SVC_FIXTURE");
  ASSERT_NE(service, nullptr);
  EXPECT_TRUE(bPlatChangeServiceDescription(service, "Stands in for a service."));
  vPlatCloseServiceHandle(service);
  vPlatCloseServiceHandle(manager);

  const std::string key = std::string(kServicesKey) + kName;
  EXPECT_EQ(RegText(key, "ImagePath"), "sz:" + ImagePath("--stack-kb 10240"));
  EXPECT_EQ(RegText(key, "DisplayName"), std::string("sz:") + kDisplay);
  EXPECT_EQ(RegText(key, "Description"), "sz:Stands in for a service.");
  EXPECT_EQ(RegText(key, "Start"), "dword:2");
  // 16 here is the 10 that sc prints in hex as WIN32_OWN_PROCESS.
  EXPECT_EQ(RegText(key, "Type"), "dword:16");
  EXPECT_EQ(RegText(key, "ErrorControl"), "dword:1");
  EXPECT_EQ(RegText(key, "ObjectName"), "sz:LocalSystem");

  // A descriptor net inherits from here must not reach the service.
  const std::string marker = m_dir.file("marker");
  vdtest::WriteFile(marker, "");
  // Opened without O_CLOEXEC, so net inherits it.
  const int markerFd = open(marker.c_str(), O_RDONLY);
  const RunResult start = Net({"start", kName});
  // Closed only after net returned, so it was open for the whole start.
  close(markerFd);
  EXPECT_EQ(start.exitCode, 0) << start.err;
  EXPECT_TRUE(Progress(start.out, "The Fixture Service service is starting.",
                       "The Fixture Service service was started successfully.\n\n"));
  auto status = Status();
  EXPECT_EQ(status["state"], "4");
  const int pid = atoi(status["pid"].c_str());
  ASSERT_TRUE(Alive(pid));
  const std::string proc = "/proc/" + std::to_string(pid);
  EXPECT_EQ(Link(proc + "/exe"), Bin("svc_fixture"));
  // The service runs in "/", with its three standard descriptors on /dev/null and in a session
  // other than the test's.
  EXPECT_EQ(Link(proc + "/cwd"), "/");
  for (int fd = 0; fd < 3; ++fd) EXPECT_EQ(Link(proc + "/fd/" + std::to_string(fd)), "/dev/null");
  for (const auto &entry : std::filesystem::directory_iterator(proc + "/fd"))
    EXPECT_NE(Link(entry.path().string()), marker);
  EXPECT_NE(getsid(pid), getsid(0));
  // The control socket is readable and writable by its owner only.
  EXPECT_EQ(std::filesystem::status(m_run + "/svc_fixture.ctl").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  const RunResult query = Sc({"query", kName});
  EXPECT_EQ(query.exitCode, 0);
  EXPECT_EQ(query.out, ScQueryText(kName, "4  RUNNING", true, 0, 0));

  // net start without a name lists the started services by display name.
  const RunResult list = Net({"start"});
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(list.out,
            "These Windows services are started:\n\n   Fixture Service\n\n"
            "The command completed successfully.\n\n");

  // A second start is refused with 2 and leaves the running process as it was.
  const RunResult twice = Net({"start", kName});
  EXPECT_EQ(twice.exitCode, 2);
  EXPECT_EQ(twice.err, "The requested service has already been started.\n\n");
  EXPECT_EQ(ServicePid(), pid);

  const RunResult stop = Net({"stop", kName});
  EXPECT_EQ(stop.exitCode, 0) << stop.err;
  EXPECT_TRUE(Progress(stop.out, "The Fixture Service service is stopping.",
                       "The Fixture Service service was stopped successfully.\n\n"));
  EXPECT_EQ(Status()["state"], "1");
  EXPECT_TRUE(Eventually([&] { return !Alive(pid); }));
  EXPECT_FALSE(std::filesystem::exists(m_run + "/svc_fixture.ctl"));
  // "control 1" is the stop; the interrogate in a test below logs as "control 4".
  EXPECT_EQ(Log(), "main svc_fixture\nrunning\ncontrol 1\nstopped\ndispatcher returned\n");

  const RunResult stopAgain = Net({"stop", kName});
  EXPECT_EQ(stopAgain.exitCode, 2);
  EXPECT_EQ(stopAgain.err, "The Fixture Service service is not started.\n\n");
  EXPECT_EQ(Sc({"query", kName}).out, ScQueryText(kName, "1  STOPPED", false, 0, 0));
}

TEST_F(ServiceManager, FindsServicesByNameOrDisplayNameInAnyCase) {
  ASSERT_NO_FATAL_FAILURE(Install(""));
  const RunResult start = Net({"start", "fixture SERVICE"});
  EXPECT_EQ(start.exitCode, 0) << start.err;
  const RunResult stop = Net({"stop", "SVC_Fixture"});
  EXPECT_EQ(stop.exitCode, 0) << stop.err;

  for (const char *verb : {"start", "stop"}) {
    const RunResult unknown = Net({verb, "No Such Service"});
    EXPECT_EQ(unknown.exitCode, 2) << verb;
    EXPECT_EQ(unknown.err, "The service name is invalid.\n\n") << verb;
  }
  const RunResult query = Sc({"query", "nosuch"});
  // A process exit status keeps only 8 bits: 1060 & 0xff is 36.
  EXPECT_EQ(query.exitCode, 1060 & 0xff);
  EXPECT_EQ(query.out,
            "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\n\n"
            "The specified service does not exist as an installed service.\n\n");
}

TEST_F(ServiceManager, AServiceThatFailsAtStartIsReportedNotStarted) {
  // The service fails its start with its own error 5.
  ASSERT_NO_FATAL_FAILURE(Install("--fail-start 5"));
  const RunResult start = Net({"start", kName});
  EXPECT_EQ(start.exitCode, 2);
  EXPECT_EQ(start.out.rfind("The Fixture Service service is starting.", 0), 0u) << start.out;
  EXPECT_EQ(start.err,
            "The Fixture Service service could not be started.\n\n"
            "A service specific error occurred: 5.\n\n");
  // sc shows 1066 as the general code and 5 as the service's own.
  EXPECT_EQ(Sc({"query", kName}).out, ScQueryText(kName, "1  STOPPED", false, 1066, 5));
}

// Killed, or ended by itself without a word: the status it left reads as
// stopped, and neither it nor the socket stands in the way of the next start.
TEST_F(ServiceManager, AServiceThatEndsUnannouncedReadsStoppedAndStartsAgain) {
  // Two rounds: the first deletes the service at its end so the second can install it again.
  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "killed" : "crashed");
    ASSERT_NO_FATAL_FAILURE(Install(killed ? "" : "--crash-after-ms 0"));
    // The crashing one may be gone before net has seen it run.
    const RunResult start = Net({"start", kName});
    if (killed) {
      EXPECT_EQ(start.exitCode, 0) << start.err;
    }
    const int pid = ServicePid();
    ASSERT_GT(pid, 0);
    if (killed) kill(pid, SIGKILL);
    ASSERT_TRUE(Eventually([&] { return !Alive(pid); }));
    // The dead process left its status file at state 4 and its socket behind, yet sc reports
    // STOPPED with 1067.
    EXPECT_EQ(Status()["state"], "4");
    EXPECT_TRUE(std::filesystem::exists(m_run + "/svc_fixture.ctl"));
    EXPECT_EQ(Sc({"query", kName}).out, ScQueryText(kName, "1  STOPPED", false, 1067, 0));
    EXPECT_EQ(Net({"stop", kName}).err, "The Fixture Service service is not started.\n\n");

    VdScHandle manager = hPlatOpenSCManager();
    VdScHandle service = hPlatOpenService(manager, kName);
    ASSERT_NE(service, nullptr);
    if (killed) {
      const RunResult restart = Net({"start", kName});
      EXPECT_EQ(restart.exitCode, 0) << restart.err;
      const int again = ServicePid();
      EXPECT_NE(again, pid);
      // The manager's view of the pid matches the status file.
      EXPECT_EQ(iPlatServiceProcessId(service), again);
      const RunResult stop = Net({"stop", kName});
      EXPECT_EQ(stop.exitCode, 0) << stop.err;
      // Reaped here: the next round's start replaces the status file that
      // names it.
      EXPECT_TRUE(Eventually([&] { return !Alive(again); }));
    }
    // 0 once no process of the service runs.
    EXPECT_EQ(iPlatServiceProcessId(service), 0);
    EXPECT_TRUE(bPlatDeleteService(service));
    vPlatCloseServiceHandle(service);
    vPlatCloseServiceHandle(manager);
  }
}

TEST_F(ServiceManager, TwoStartsAtOnceGiveOneService) {
  // A slow start widens the window in which both starts overlap.
  ASSERT_NO_FATAL_FAILURE(Install("--start-ms 500"));
  RunResult results[2];
  std::thread other([&] { results[1] = Net({"start", kName}); });
  results[0] = Net({"start", kName});
  other.join();
  EXPECT_EQ(results[0].exitCode + results[1].exitCode, 2)
      << results[0].err << results[1].err;
  for (const RunResult &r : results)
    if (r.exitCode != 0) {
      EXPECT_EQ(r.err, "The requested service has already been started.\n\n");
    }
  int fixtures = 0;
  // Counts live processes running the svc_fixture binary across the whole system.
  for (const auto &entry : std::filesystem::directory_iterator("/proc"))
    if (Link(entry.path().string() + "/exe") == Bin("svc_fixture") &&
        Alive(atoi(entry.path().filename().c_str())))
      ++fixtures;
  EXPECT_EQ(fixtures, 1);
  // One "main" line: the service's main routine ran once.
  EXPECT_EQ(Log(), "main svc_fixture\nrunning\n");
}

int ConnectControl(const std::string &path) {
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  // -1 when connecting fails; the socket is closed first.
  if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// True when the service closed the connection without an answer.
bool DroppedUnanswered(int fd) {
  // Waits up to 20 seconds for the socket to be readable; recv returning 0 is an orderly close
  // with no data, while data or a timeout give false.
  pollfd pfd{fd, POLLIN, 0};
  char buf[64];
  return poll(&pfd, 1, 20000) == 1 && recv(fd, buf, sizeof buf, 0) == 0;
}

TEST_F(ServiceManager, ClientsSendingGarbageOrNothingAreDropped) {
  ASSERT_NO_FATAL_FAILURE(Install(""));
  ASSERT_EQ(Net({"start", kName}).exitCode, 0);
  const std::string ctl = m_run + "/svc_fixture.ctl";
  // Stays connected and silent through the whole test.
  const int silent = ConnectControl(ctl);
  ASSERT_GE(silent, 0);
  // No '=', no newline, a repeated request, a number too big, and 4000 bytes of junk.
  const std::string bad[] = {"hello\n", "control=1", "control=1\ncontrol=1\n",
                             "control=99999999999\n", std::string(4000, 'x')};
  for (const std::string &text : bad) {
    const int fd = ConnectControl(ctl);
    ASSERT_GE(fd, 0);
    // The whole message must be accepted before the drop is checked.
    ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    EXPECT_TRUE(DroppedUnanswered(fd)) << text.substr(0, 20);
    close(fd);
  }
  // Still running and served, and the silent caller holds up no one.
  VdScHandle manager = hPlatOpenSCManager();
  VdScHandle service = hPlatOpenService(manager, kName);
  VdServiceStatus st{};
  // The service still answers an interrogate, logged as control 4.
  EXPECT_TRUE(bPlatControlService(service, VD_SERVICE_CONTROL_INTERROGATE, &st))
      << cpPlatLastErrorText();
  EXPECT_EQ(st.dwCurrentState, VD_SERVICE_RUNNING);
  vPlatCloseServiceHandle(service);
  vPlatCloseServiceHandle(manager);
  const RunResult stop = Net({"stop", kName});
  EXPECT_EQ(stop.exitCode, 0) << stop.err;
  // The silent client is dropped unanswered when the service stops.
  EXPECT_TRUE(DroppedUnanswered(silent));
  close(silent);
  EXPECT_EQ(Log(),
            "main svc_fixture\nrunning\ncontrol 4\ncontrol 1\nstopped\ndispatcher returned\n");
}

// While it starts, a service takes no controls: net stop is refused and the
// handler never hears of it; a SIGTERM then is kept and delivered as a
// stop once the service runs.
TEST_F(ServiceManager, StopWhileStartingIsRefusedButASignalWaitsForRunning) {
  ASSERT_NO_FATAL_FAILURE(Install("--start-ms 4000"));
  VdScHandle manager = hPlatOpenSCManager();
  VdScHandle service = hPlatOpenService(manager, kName);
  ASSERT_TRUE(bPlatStartService(service)) << cpPlatLastErrorText();
  // Check point 1 and more: the handler is registered, the start goes on.
  ASSERT_TRUE(Eventually([&] { return atoi(Status()["checkpoint"].c_str()) >= 1; }));
  VdServiceStatus st{};
  // Refused with 1061, yet st is filled in with the current START_PENDING state.
  EXPECT_FALSE(bPlatControlService(service, VD_SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(iPlatLastError(), 1061);
  EXPECT_STREQ(cpPlatLastErrorText(), "The service cannot accept control messages at this time.");
  EXPECT_EQ(st.dwCurrentState, VD_SERVICE_START_PENDING);
  const RunResult refused = Net({"stop", kName});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.err, "The service is starting or stopping.  Please try again later.\n\n");

  const int pid = iPlatServiceProcessId(service);
  ASSERT_GT(pid, 0);
  // The SIGTERM during the start shows up in the log as control 1, the same as a stop.
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_TRUE(Eventually([&] { return !Alive(pid); }));
  EXPECT_EQ(Log(), "main svc_fixture\nrunning\ncontrol 1\nstopped\ndispatcher returned\n");
  EXPECT_TRUE(bPlatQueryServiceStatus(service, &st));
  EXPECT_EQ(st.dwCurrentState, VD_SERVICE_STOPPED);
  // Stopped by the signal, the service reports exit code 0.
  EXPECT_EQ(st.dwWin32ExitCode, 0u);
  vPlatCloseServiceHandle(service);
  vPlatCloseServiceHandle(manager);
}

TEST_F(ServiceManager, AutoStartStartsOnlyAutomaticServicesAndStopAllStopsThem) {
  ASSERT_NO_FATAL_FAILURE(Install("", "auto_one", "Auto One", VD_SERVICE_AUTO_START));
  ASSERT_NO_FATAL_FAILURE(Install("", "manual_one", "Manual One", VD_SERVICE_DEMAND_START));
  // --auto starts only the services whose start type is automatic.
  const RunResult start = Net({"start", "--auto"});
  EXPECT_EQ(start.exitCode, 0) << start.err;
  EXPECT_TRUE(Progress(start.out, "The Auto One service is starting.",
                       "The Auto One service was started successfully.\n\n"));
  EXPECT_EQ(Status("auto_one")["state"], "4");
  // The manual service was never started, so it has no status file.
  EXPECT_FALSE(std::filesystem::exists(m_run + "/manual_one.status"));
  // --all stops the running service.
  const RunResult stop = Net({"stop", "--all"});
  EXPECT_EQ(stop.exitCode, 0) << stop.err;
  EXPECT_TRUE(Progress(stop.out, "The Auto One service is stopping.",
                       "The Auto One service was stopped successfully.\n\n"));
  EXPECT_EQ(Status("auto_one")["state"], "1");
}

// Keys below the services key that hold no ImagePath (the event log keeps
// its sources there) are no services.
TEST_F(ServiceManager, EnumeratesInstalledServicesOnly) {
  ASSERT_NO_FATAL_FAILURE(Install("", "b_service", "B"));
  ASSERT_NO_FATAL_FAILURE(Install("", "A_service", "A"));
  // A key with no ImagePath, created below the services key.
  ASSERT_EQ(iPlatRegCreateKey((std::string(kServicesKey) + "EventLog\\Application\\x").c_str()),
            VD_REG_OK);
  VdScHandle manager = hPlatOpenSCManager();
  char name[257];
  std::vector<std::string> names;
  // Enumeration goes on until bPlatEnumServices returns false, with 259 as last error.
  for (int i = 0; bPlatEnumServices(manager, i, name, sizeof name); ++i) names.push_back(name);
  EXPECT_EQ(iPlatLastError(), 259);
  EXPECT_STREQ(cpPlatLastErrorText(), "No more data is available.");
  // The names come out as A_service then b_service, though b_service was installed first.
  EXPECT_EQ(names, (std::vector<std::string>{"A_service", "b_service"}));
  EXPECT_EQ(hPlatOpenService(manager, "EventLog"), nullptr);
  EXPECT_EQ(iPlatLastError(), 1060);
  // A display name taken by another service is refused.
  EXPECT_EQ(hPlatCreateService(manager, "c_service", "a", 0x10, 3, 1, "x"), nullptr);
  EXPECT_EQ(iPlatLastError(), 1078);
  vPlatCloseServiceHandle(manager);
}

TEST_F(ServiceManager, TheDispatcherRefusesAProcessNotStartedByTheManager) {
  // Unset, empty, non-numeric, "0", "2", "99", and a number with trailing text.
  const char *const cases[] = {nullptr, "", "abc", "0", "2", "99", "3x"};
  for (const char *value : cases) {
    std::vector<std::string> env = Env();
    if (value != nullptr) env.push_back(std::string("VD_SCM_FD=") + value);
    const RunResult r = vdtest::Run({Bin("svc_fixture"), "--log", m_log}, env, 60);
    EXPECT_EQ(r.exitCode, 1) << (value ? value : "(unset)");
    EXPECT_EQ(r.out,
              "dispatch failed 1063: The service process could not connect to the service "
              "controller.\n")
        << (value ? value : "(unset)");
  }
  // No log file: the service's main routine never ran in any case.
  EXPECT_FALSE(std::filesystem::exists(m_log));
}

TEST_F(ServiceManager, TheBootUnitIsValid) {
  const std::string unit = std::string(VD_SOURCE_DIR) + "/packaging/systemd/varda-services.service";
  // Skipped when systemd-analyze is not at either path.
  if (access("/usr/bin/systemd-analyze", X_OK) != 0 && access("/bin/systemd-analyze", X_OK) != 0)
    GTEST_SKIP() << "systemd-analyze is not installed";
  // The unit names the installed net; here the one just built stands in.
  std::string text = vdtest::ReadFile(unit);
  ASSERT_NE(text.find("ExecStart=/opt/varda/bin/varda/net start --auto\n"), std::string::npos);
  ASSERT_NE(text.find("ExecStop=/opt/varda/bin/varda/net stop --all\n"), std::string::npos);
  // Every occurrence of the installed path is replaced with the built net, so verify finds a real
  // executable.
  for (size_t pos; (pos = text.find("/opt/varda/bin/varda/net")) != std::string::npos;)
    text.replace(pos, strlen("/opt/varda/bin/varda/net"), Bin("net"));
  const std::string copy = m_dir.file("varda-services.service");
  vdtest::WriteFile(copy, text);
  const RunResult r = vdtest::Run({"systemd-analyze", "verify", copy}, {}, 60);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // Beyond a zero exit, no diagnostic may mention the unit.
  EXPECT_EQ(r.err.find("varda-services"), std::string::npos) << r.err;
}

}  // namespace
