// The daemon end to end, as an operator runs it on a builder installation:
// installed as the service vd_main, started with "vd_main start" (net start),
// supervising stand-in sub-daemons, answering "vd_main status", stopped with
// "vd_main stop" (net stop) and removed.
#include "service_installation.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstdio>
#include <thread>

#include <string>
#include <vector>

namespace {

using vdtest::Has;
using vdtest::LastLine;
using vdtest::ReadFile;
using vdtest::RunResult;
using vdtest::ServiceInstallation;

// Order matters: the PID file is expected to list these in this order, with STATUS after the
// first, and the trace speaks of subprocesses 0 to 8, one past the last of these eight entries.
const char *const kJobs[] = {"cronel", "db", "qm", "rmi", "sms", "stpd", "passd", "ctrl"};

// Kills a sub-daemon of the test's installation by its pid; never a pid
// below 2 (0 would be the test's own process group).
void KillPid(int pid) {
  // ASSERT in a void helper returns only from the helper; the test itself goes on after a failed
  // check.
  ASSERT_GT(pid, 1);
  kill(pid, SIGKILL);
}

// As KillPid, with the signal chosen by the caller, such as SIGTERM.
void KillPidWith(int pid, int signal) {
  ASSERT_GT(pid, 1);
  kill(pid, signal);
}

// readdir also yields "." and "..", hence minus 2: a process with descriptors 0, 1 and 2 gives
// five entries and returns 3; -1 when the directory can't be opened.
int OpenDescriptors(int pid) {
  int n = 0;
  DIR *d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (d == nullptr) return -1;
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n - 2;
}

// Children of pid that have ended but are not reaped.
int Zombies(int pid) {
  int n = 0;
  DIR *d = opendir("/proc");
  while (dirent *e = readdir(d)) {
    // Non-numeric entries such as "self" give 0 from atoi and are skipped.
    int child = atoi(e->d_name);
    if (child <= 0) continue;
    std::string stat = ReadFile("/proc/" + std::to_string(child) + "/stat");
    // The process name in stat is in parentheses and may hold blanks or ')' itself, so parsing
    // starts after the last ')'.
    size_t rp = stat.rfind(')');
    if (rp == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    // After the name come the state letter and the parent pid, in that order.
    if (sscanf(stat.c_str() + rp + 1, " %c %d", &state, &ppid) == 2 && ppid == pid && state == 'Z')
      ++n;
  }
  closedir(d);
  return n;
}

TEST(Service, InstallStartStatusStopRemove) {
  ServiceInstallation inst;
  // Installing a second time still exits 0; the failure and its code 1073 are only in the output.
  RunResult r = inst.VdMain({"install", "-v", "2"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(Has(r.err, "vInstallService() try to install Orvane Varda Server with path '\"" +
                             inst.varda() + "vd_main.exe\"'\n"))
      << r.err;
  EXPECT_TRUE(Has(r.err, "Orvane Varda Server installed.\n"));
  r = inst.VdMain({"install", "-v", "1"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "CreateService failed - The specified service already exists. (1073)\n");

  r = inst.VdMain({"start"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(Has(r.out, "The Orvane Varda Server service was started successfully.")) << r.out;
  ASSERT_TRUE(inst.WaitOnline());
  r = inst.VdMain({"status"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(LastLine(r.out), "STATUS=ONLINE");

  // The PID file: the section, the first job, STATUS, the others in start
  // order, the daemon itself.
  std::string expected = "[PID_VD_MAIN]\n";
  for (const char *job : kJobs) {
    const int pid = inst.Pid(job);
    EXPECT_GT(pid, 0) << job;
    expected += std::string(job) + "=" + std::to_string(pid) + "\n";
    // A pointer comparison: job runs over the same array, so only its first element matches.
    if (job == kJobs[0]) expected += "STATUS=ONLINE\n";
    EXPECT_TRUE(Has(r.out, std::string(job) + "=" + std::to_string(pid) + "\n")) << job;
  }
  const int main = inst.Pid("main");
  expected += "main=" + std::to_string(main) + "\n";
  // The whole file is compared, so order, the STATUS line and the final main entry must all be
  // exact.
  EXPECT_EQ(ReadFile(inst.PidFile()), expected);
  EXPECT_EQ(inst.Count("vd_main.exe"), 1);
  EXPECT_EQ(ReadFile(inst.rw() + "var/work/vd_main_cronel.cmd"), inst.varda() + "vd_cronel.exe\n");
  // The two blanks before the redirection are part of the expected file text.
  EXPECT_EQ(ReadFile(inst.rw() + "var/work/vd_main_qm.cmd"),
            inst.varda() + "vd_qm_main.exe  >/dev/null 2>&1\n");
  // The queue manager's two start-up commands ran once it had started.
  const std::string qmLog = ReadFile(inst.rw() + "var/tmp/qmtool.state.log");
  // rfind with position 0 is a starts-with check; what follows "submit qu_all 00:00 " is not
  // compared.
  EXPECT_EQ(qmLog.rfind("init qu_all 20\nsubmit qu_all 00:00 ", 0), 0u) << qmLog;
  RunResult sc = inst.Tool("sc", {"query", "vd_main"});
  // sc's output is compared with its exact padding.
  EXPECT_TRUE(Has(sc.out, "        STATE              : 4  RUNNING\n")) << sc.out;
  EXPECT_TRUE(Has(sc.out, "        CHECKPOINT         : 0x0\n"));

  r = inst.VdMain({"stop"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(Has(r.out, "The Orvane Varda Server service was stopped successfully.")) << r.out;
  // After the stop the PID file keeps only its section and STATUS=HALT.
  EXPECT_EQ(ReadFile(inst.PidFile()), "[PID_VD_MAIN]\nSTATUS=HALT\n");
  EXPECT_TRUE(inst.Processes().empty());
  r = inst.VdMain({"status"});
  // status exits 4 for HALT, against 0 when online; the tests below see 1, 2 and 3 for offline
  // cases.
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(LastLine(r.out), "STATUS=HALT");

  // Both events of the run; the stop path marked SHUTDOWN before the kills.
  const std::string events = ReadFile(inst.EventLog());
  // Either case of the hex digits is accepted.
  EXPECT_TRUE(Has(events, "INFORMATION 0x400007d0") || Has(events, "INFORMATION 0x400007D0"))
      << events;
  EXPECT_TRUE(Has(events, "INFORMATION 0x400007d1") || Has(events, "INFORMATION 0x400007D1"));
  const std::string trace = ReadFile(inst.ServiceTrace());
  // Each state line must appear; the order of the lines is not checked here.
  for (const char *line :
       {"] ReportStatusToSCMgr() set state to SERVICE_START_PENDING (2)\n",
        "] vServiceStart(): start subprocesses from 0 to 8\n",
        "] ReportStatusToSCMgr() set state to SERVICE_RUNNING (4)\n",
        "] ReportStatusToSCMgr() set state to SERVICE_STOP_PENDING (3)\n",
        "] ReportStatusToSCMgr() set state to SERVICE_STOPPED (1)\n"})
    EXPECT_TRUE(Has(trace, line)) << line;

  // Removing a stopped service stops nothing.
  r = inst.VdMain({"remove", "-v", "2"});
  EXPECT_EQ(r.out, "Orvane Varda Server removed.\n");
  EXPECT_FALSE(Has(r.err, "Stopping"));
  // Only the message is checked for the second remove, not its exit code.
  r = inst.VdMain({"remove", "-v", "1"});
  EXPECT_EQ(r.out, "OpenService failed - The specified service does not exist as an installed "
                   "service. (1060)\n");
}

TEST(Service, EndedSubDaemonsAreRestartedAndReloadsRestartTheirTargets) {
  ServiceInstallation inst;
  inst.VdMain({"install"});
  inst.VdMain({"start"});
  ASSERT_TRUE(inst.WaitOnline());

  const int cronel = inst.Pid("cronel");
  KillPid(cronel);
  // WaitNewPid waits for a pid different from the old one; a result above 0 is the new pid.
  const int restarted = inst.WaitNewPid("cronel", cronel);
  ASSERT_GT(restarted, 0);
  RunResult r = inst.VdMain({"status"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(Has(r.out, "cronel=" + std::to_string(restarted) + "\n")) << r.out;
  EXPECT_TRUE(Has(ReadFile(inst.ServiceTrace()),
                  "] vServiceStart() cronel restarted with pid " + std::to_string(restarted) + "\n"));

  // reload qm: the queue manager is asked to shut down, killed, and the
  // service starts it again and runs its start-up commands once more.
  const int qm = inst.Pid("qm");
  r = inst.VdMain({"reload", "qm"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_GT(inst.WaitNewPid("qm", qm, 30), 0);
  // The shutdown line followed by a fresh init and submit shows the queue manager's start-up
  // commands ran again after the reload.
  EXPECT_TRUE(inst.WaitFor([&] {
    return Has(ReadFile(inst.rw() + "var/tmp/qmtool.state.log"), "\nshutdown\ninit qu_all 20\nsubmit");
  }));

  // reload of everything: every job comes back with a new pid.
  std::vector<int> before;
  // Pids are taken before the reload so each job can be checked for a new one.
  for (const char *job : kJobs) before.push_back(inst.Pid(job));
  r = inst.VdMain({"reload"});
  EXPECT_EQ(r.exitCode, 0);
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_GT(inst.WaitNewPid(kJobs[i], before[i], 40), 0) << kJobs[i];
  // Status may be non-zero while jobs come back, hence the wait for 0.
  ASSERT_TRUE(inst.WaitFor([&] { return inst.VdMain({"status"}).exitCode == 0; }));
  // The pid text in the PID file must match each job's current pid.
  for (const char *job : kJobs) EXPECT_EQ(inst.PidValue(job), std::to_string(inst.Pid(job)));
  // One cronel left: the old process did not survive beside the new one.
  EXPECT_EQ(inst.Count("vd_cronel.exe"), 1);
}

TEST(Service, RestartStopsAndStartsTheWholeService) {
  ServiceInstallation inst({"--on", "cronel,ctrl"});
  inst.VdMain({"install"});
  inst.VdMain({"start"});
  ASSERT_TRUE(inst.WaitOnline());
  const int main = inst.Pid("main");
  // Given a job name, restart still stops and starts the whole service, as the new main pid below
  // shows.
  RunResult r = inst.VdMain({"restart", "qm", "-v", "2"});
  EXPECT_EQ(r.exitCode, 0);
  // The restart's trace at level 2 includes the pause message.
  EXPECT_TRUE(Has(r.err, "SLEEP 5s TO LET IPC CALM DOWN\n"));
  EXPECT_TRUE(Has(r.out, "was stopped successfully")) << r.out;
  EXPECT_TRUE(Has(r.out, "was started successfully")) << r.out;
  ASSERT_TRUE(inst.WaitOnline());
  EXPECT_NE(inst.Pid("main"), main);
  EXPECT_EQ(inst.VdMain({"status"}).exitCode, 0);
}

TEST(Service, StatusNumbersWithoutAutoReload) {
  // With auto-reload 0, ended sub-daemons are not started again, so status reports them.
  ServiceInstallation inst({"--auto-reload", "0", "--trace", "2"});
  inst.VdMain({"install"});
  inst.VdMain({"start"});
  ASSERT_TRUE(inst.WaitOnline());
  const int ctrl = inst.Pid("ctrl");
  KillPid(ctrl);
  // Wait until the killed ctrl is gone before asking status.
  ASSERT_TRUE(inst.WaitFor([&] { return inst.Count("vd_ctrld_main.exe") == 0; }));
  RunResult r = inst.VdMain({"status"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(LastLine(r.out), "STATUS=OFFLINE ctrl ");
  KillPid(inst.Pid("cronel"));
  ASSERT_TRUE(inst.WaitFor([&] { return inst.Count("vd_cronel.exe") == 0; }));
  r = inst.VdMain({"status"});
  EXPECT_EQ(r.exitCode, 3);
  // Each ended job is named after OFFLINE, and the exit code grows from 2 to 3 with the second.
  EXPECT_EQ(LastLine(r.out), "STATUS=OFFLINE cronel ctrl ");
  // Nothing restarts them; the PID file keeps their pids; the service has
  // reaped them all the same.
  EXPECT_EQ(inst.Pid("ctrl"), ctrl);
  // No unreaped children under main, though none of them was restarted.
  EXPECT_TRUE(inst.WaitFor([&] { return Zombies(inst.Pid("main")) == 0; }));
  // The stop-only path kills the rest without SHUTDOWN and ends in HALT.
  r = inst.VdMain({"stop"});
  EXPECT_TRUE(Has(r.out, "was stopped successfully")) << r.out;
  EXPECT_EQ(ReadFile(inst.PidFile()), "[PID_VD_MAIN]\nSTATUS=HALT\n");
  EXPECT_TRUE(inst.Processes().empty());
  EXPECT_TRUE(Has(ReadFile(inst.ServiceTrace()), "] vServiceStart() GOT SIGNAL FOR EVENT OBJECT\n"));
}

TEST(Service, KilledServiceLeavesItsSubDaemonsAndStartsAgain) {
  ServiceInstallation inst({"--on", "cronel,ctrl"});
  inst.VdMain({"install"});
  inst.VdMain({"start"});
  ASSERT_TRUE(inst.WaitOnline());
  const int main = inst.Pid("main"), cronel = inst.Pid("cronel");
  // Only the service process is killed; its sub-daemons keep running.
  KillPid(main);
  ASSERT_TRUE(inst.WaitFor([&] { return inst.Count("vd_main.exe") == 0; }));
  RunResult r = inst.VdMain({"status"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(LastLine(r.out), "STATUS=OFFLINE main ");
  // kill with signal 0 only tests that the process exists; the pid check keeps 0 and -1, which
  // name groups, out of it.
  EXPECT_TRUE(cronel > 1 && kill(cronel, 0) == 0);
  RunResult sc = inst.Tool("sc", {"query", "vd_main"});
  EXPECT_TRUE(Has(sc.out, "STATE              : 1  STOPPED")) << sc.out;
  // The stale status and control socket do not stand in the way.
  r = inst.VdMain({"start"});
  EXPECT_TRUE(Has(r.out, "was started successfully")) << r.out;
  EXPECT_GT(inst.WaitNewPid("main", main), 0);
}

TEST(Service, FailedStartAtTheFirstJob) {
  ServiceInstallation inst({"--on", "cronel,ctrl"});
  // The first job's program is removed before install, so the first start fails.
  unlink((inst.varda() + "vd_cronel.exe").c_str());
  inst.VdMain({"install"});
  RunResult r = inst.VdMain({"start"});
  // The command still exits 0; the failure is in its error text.
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(Has(r.err, "The Orvane Varda Server service could not be started.")) << r.err;
  EXPECT_EQ(ReadFile(inst.PidFile()), "[PID_VD_MAIN]\nSTATUS=HALT\n");
  EXPECT_TRUE(Has(ReadFile(inst.ServiceTrace()),
                  "] vServiceStart() ERROR: FAILED TO START cronel CMD: '" + inst.varda() +
                      "vd_cronel.exe'\n"));
  EXPECT_TRUE(inst.Processes().empty());
}

TEST(Service, RemoveWhileRunningStopsItFirst) {
  ServiceInstallation inst({"--on", "ctrl"});
  inst.VdMain({"install"});
  inst.VdMain({"start"});
  ASSERT_TRUE(inst.WaitOnline());
  RunResult r = inst.VdMain({"remove", "-v", "2"});
  EXPECT_TRUE(Has(r.err, "Stopping Orvane Varda Server.\n")) << r.err;
  EXPECT_TRUE(Has(r.out, "Orvane Varda Server stopped.\n\nOrvane Varda Server removed.\n")) << r.out;
  EXPECT_TRUE(inst.Processes().empty());
}

TEST(Service, SubDaemonThatEndsAtOnceIsRestartedWithoutLeaks) {
  ServiceInstallation inst({"--on", "ctrl"});
  inst.VdMain({"install"});
  inst.VdMain({"start"}, {"VD_STANDIN_OPTS_VD_CTRLD_MAIN_EXE=--standin-exit-after=0.05"});
  ASSERT_TRUE(inst.WaitOnline());
  const int main = inst.Pid("main");
  auto restarts = [&] {
    std::string t = ReadFile(inst.ServiceTrace());
    int n = 0;
    // ++p moves past each match so the same one isn't counted twice.
    for (size_t p = 0; (p = t.find("] vServiceStart() ctrl restarted with pid", p)) != std::string::npos; ++p)
      ++n;
    return n;
  };
  ASSERT_TRUE(inst.WaitFor([&] { return restarts() >= 3; }, 30));
  // The descriptor count is taken after a few restarts, then must be unchanged after 30: each
  // restart frees what it took.
  const int fds = OpenDescriptors(main);
  ASSERT_TRUE(inst.WaitFor([&] { return restarts() >= 30; }, 90));
  EXPECT_EQ(OpenDescriptors(main), fds);
  EXPECT_EQ(Zombies(main), 0);
  // At most one, since during a restart there may be none.
  EXPECT_LE(inst.Count("vd_ctrld_main.exe"), 1);
  RunResult r = inst.VdMain({"stop"});
  EXPECT_TRUE(Has(r.out, "was stopped successfully")) << r.out;
}

TEST(Service, StopDuringTheQueueManagersPauseEndsTheService) {
  ServiceInstallation inst({"--on", "qm,rmi,ctrl", "--trace", "2"});
  inst.VdMain({"install"});
  inst.VdMain({"start"});
  ASSERT_TRUE(inst.WaitOnline());
  // Killing qm makes the service pause, as the trace line waited for shows; the stop arrives
  // inside that pause.
  KillPid(inst.Pid("qm"));
  ASSERT_TRUE(inst.WaitFor(
      [&] { return Has(ReadFile(inst.ServiceTrace()), "SLEEP 5s TO LET IPC CALM DOWN"); }));
  RunResult r = inst.VdMain({"stop"});
  EXPECT_TRUE(Has(r.out, "was stopped successfully")) << r.out;
  EXPECT_EQ(ReadFile(inst.PidFile()), "[PID_VD_MAIN]\nSTATUS=HALT\n");
  EXPECT_TRUE(inst.Processes().empty());
}

TEST(Service, JobSwitchedOffByAReloadEndsTheServiceWhenItEnds) {
  ServiceInstallation inst({"--on", "cronel,ctrl"});
  inst.VdMain({"install"});
  inst.VdMain({"start"});
  ASSERT_TRUE(inst.WaitOnline());
  std::string ini = ReadFile(inst.vdIni());
  // 9 is the length of "cronel=on", so exactly that text becomes "cronel=off".
  ini.replace(ini.find("cronel=on"), 9, "cronel=off");
  vdtest::WriteFile(inst.vdIni(), ini);
  const int ctrl = inst.Pid("ctrl");
  KillPid(inst.Pid("cronel"));
  // Once the switched-off job ends, the whole service ends instead of restarting it.
  ASSERT_TRUE(inst.WaitFor([&] { return inst.Count("vd_main.exe") == 0; }));
  EXPECT_EQ(ReadFile(inst.PidFile()), "[PID_VD_MAIN]\nSTATUS=HALT\n");
  // The other sub-daemons stay running.
  EXPECT_TRUE(ctrl > 1 && kill(ctrl, 0) == 0);
}

TEST(Service, SubDaemonIgnoringSigtermIsStillStopped) {
  ServiceInstallation inst({"--on", "cronel"});
  inst.VdMain({"install"});
  // The option without an executable suffix; here the only job is cronel.
  inst.VdMain({"start"}, {"VD_STANDIN_OPTS=--standin-ignore-term"});
  ASSERT_TRUE(inst.WaitOnline());
  RunResult r = inst.VdMain({"stop"});
  EXPECT_TRUE(Has(r.out, "was stopped successfully")) << r.out;
  EXPECT_TRUE(inst.Processes().empty());
  // The stop must not record cronel as failing, though it ignored SIGTERM.
  EXPECT_FALSE(Has(ReadFile(inst.ServiceTrace()), "cronel=FAIL"));
}

TEST(Service, DeletedPidFileDoesNotStopTheSupervision) {
  ServiceInstallation inst({"--on", "cronel"});
  inst.VdMain({"install"});
  inst.VdMain({"start"});
  ASSERT_TRUE(inst.WaitOnline());
  const int cronel = inst.Pid("cronel");
  // The PID file is removed while the service runs, and a job is then killed.
  unlink(inst.PidFile().c_str());
  KillPid(cronel);
  ASSERT_TRUE(inst.WaitFor([&] {
    return Has(ReadFile(inst.ServiceTrace()), "] vServiceStart() cronel restarted with pid");
  }));
  EXPECT_EQ(inst.Count("vd_cronel.exe"), 1);
  RunResult r = inst.VdMain({"stop"});
  EXPECT_TRUE(Has(r.out, "was stopped successfully")) << r.out;
  // The stop writes the PID file again from scratch.
  EXPECT_EQ(ReadFile(inst.PidFile()), "[PID_VD_MAIN]\nSTATUS=HALT\n");
}

TEST(Service, TwoStartsAtOnceGiveOneService) {
  ServiceInstallation inst({"--on", "ctrl"});
  inst.VdMain({"install"});
  RunResult a, b;
  // Both starts run at once, one on another thread.
  std::thread t([&] { a = inst.Net({"start", "vd_main"}); });
  b = inst.Net({"start", "vd_main"});
  t.join();
  // Exit codes summing to 2: one start succeeds with 0, the other is refused with 2.
  EXPECT_EQ(a.exitCode + b.exitCode, 2) << a.out << b.out;
  ASSERT_TRUE(inst.WaitOnline());
  EXPECT_EQ(inst.Count("vd_main.exe"), 1);
  EXPECT_EQ(inst.Count("vd_ctrld_main.exe"), 1);
}

TEST(Service, StopRequestDuringStartUpIsServedOnceTheStartIsOver) {
  ServiceInstallation inst({"--on", "qm,rmi,ctrl", "--trace", "2"});
  // The queue tool answers "not ready" three times: the start takes seconds.
  vdtest::WriteFile(inst.rw() + "var/tmp/qmtool.state", "3\n");
  inst.VdMain({"install"});
  RunResult start;
  std::thread starter([&] { start = inst.Net({"start", "vd_main"}); });
  // The service's own first report: start-pending, check point 1, no
  // control accepted.
  RunResult sc;
  // Poll sc until the service's check point 1 is visible.
  ASSERT_TRUE(inst.WaitFor([&] {
    sc = inst.Tool("sc", {"query", "vd_main"});
    return Has(sc.out, "        CHECKPOINT         : 0x1\n");
  }));
  EXPECT_TRUE(Has(sc.out, "        STATE              : 2  START_PENDING\n")) << sc.out;
  EXPECT_TRUE(Has(sc.out, "(NOT_STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN)")) << sc.out;
  EXPECT_TRUE(Has(sc.out, "        WAIT_HINT          : 0xbb8\n")) << sc.out;
  // The manager refuses the control while the service starts.
  RunResult stop = inst.Net({"stop", "vd_main"});
  // Exit 2: net's code for a refused control.
  EXPECT_EQ(stop.exitCode, 2);
  // A termination signal is kept and served once the service accepts stop.
  auto service = inst.Processes();
  int pid = 0;
  // Processes gives pairs of pid and program name; the service's pid is picked by name.
  for (auto &p : service)
    if (p.second == "vd_main.exe") pid = p.first;
  KillPidWith(pid, SIGTERM);
  starter.join();
  EXPECT_TRUE(inst.WaitFor([&] { return inst.Count("vd_main.exe") == 0; }));
  EXPECT_EQ(ReadFile(inst.PidFile()), "[PID_VD_MAIN]\nSTATUS=HALT\n");
  EXPECT_TRUE(inst.Processes().empty());
  const std::string trace = ReadFile(inst.ServiceTrace());
  // Both results appear: the init first returned 2 and was retried until it returned 0.
  EXPECT_TRUE(Has(trace, "vd_qm init qu_all 20  >/dev/null 2>&1' RETURNED 2.\n"));
  EXPECT_TRUE(Has(trace, "vd_qm init qu_all 20  >/dev/null 2>&1' RETURNED 0.\n"));
  const size_t running = trace.find("] ReportStatusToSCMgr() set state to SERVICE_RUNNING (4)\n");
  const size_t stopping = trace.find("] ReportStatusToSCMgr() set state to SERVICE_STOP_PENDING (3)\n");
  EXPECT_NE(running, std::string::npos);
  EXPECT_NE(stopping, std::string::npos);
  // The stop was served only after the service reported RUNNING.
  EXPECT_LT(running, stopping);
}

TEST(Service, ReloadFromTheCommandLineWhileTheServiceRestartsTheSameJob) {
  ServiceInstallation inst({"--on", "cronel"});
  inst.VdMain({"install"});
  inst.VdMain({"start"});
  ASSERT_TRUE(inst.WaitOnline());
  KillPid(inst.Pid("cronel"));
  // The reload runs while the service may already be restarting the same killed job.
  EXPECT_EQ(inst.VdMain({"reload", "cronel"}).exitCode, 0);
  // However the two interleave, the service ends up with one cronel, and
  // the PID file names it.
  EXPECT_TRUE(inst.WaitFor([&] {
    auto procs = inst.Processes();
    int cronel = 0, n = 0;
    for (auto &p : procs)
      if (p.second == "vd_cronel.exe") cronel = p.first, ++n;
    // Holds only once one cronel runs, the PID file names that one, and status is online.
    return n == 1 && inst.Pid("cronel") == cronel && inst.VdMain({"status"}).exitCode == 0;
  }, 30));
}

TEST(Service, GarbageOnTheControlSocketIsIgnoredAndLogged) {
  ServiceInstallation inst({"--on", "ctrl"});
  inst.VdMain({"install"});
  inst.VdMain({"start"});
  ASSERT_TRUE(inst.WaitOnline());
  const std::string socketPath = inst.root() + "/run/vd_main.ctl";
  // Three clients: a line of junk, 300 bytes with no newline, and one that connects and sends
  // nothing.
  for (const std::string &text : {std::string("garbage\n"), std::string(300, 'x'), std::string()}) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    // MSG_NOSIGNAL: if the service has already closed its end, send fails instead of raising
    // SIGPIPE in the test.
    if (!text.empty()) send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    close(fd);
  }
  EXPECT_TRUE(inst.WaitFor([&] {
    return Has(ReadFile(inst.ServiceTrace()),
               "] ServiceDispatcher() a control client sent no valid request: ignored\n");
  }));
  RunResult sc = inst.Tool("sc", {"query", "vd_main"});
  // Still RUNNING after the bad clients.
  EXPECT_TRUE(Has(sc.out, "STATE              : 4  RUNNING")) << sc.out;
  RunResult r = inst.VdMain({"stop"});
  EXPECT_TRUE(Has(r.out, "was stopped successfully")) << r.out;
}

}  // namespace
