// Job control on builder installations: what "vd_main reload" and
// "vd_main hardkill" do to running stand-ins and to the PID file, and the
// reload the running service asks for, called in this process.
#include "daemon/config/init.h"
#include "daemon/supervision/jobctl.h"
#include "platform/plat_process.h"

#include "child_guard.h"
#include "installation.h"
#include "tool_dir.h"
#include "trace_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using vdtest::Has;
using vdtest::NativePath;
using vdtest::ChildGuard;
using vdtest::Installation;
using vdtest::RunResult;

std::string PidFile(const Installation &inst) {
  return inst.rw() + NativePath("var/work/vd_main.pid");
}
// The queue tool stand-in's calls, one line each.
std::string QmLog(const Installation &inst) {
  // Line ends are made Unix ones so the comparisons against "\n" hold on every platform.
  return vdtest::UnixLineEnds(vdtest::ReadFile(inst.rw() + NativePath("var/tmp/qmtool.state.log")));
}
std::string QmState(const Installation &inst) {
  return inst.rw() + NativePath("var/tmp/qmtool.state");
}

bool Gone(int pid) { return !vdtest::ProcessExists(pid); }

TEST(JobControl, ReloadOfOneJobAsksTheQueueManagerToShutDownAndKillsIt) {
  Installation inst;
  ChildGuard children;
  const int qm = children.Start({inst.varda() + "vd_qm_main.exe"});
  const int cronel = children.Start({inst.varda() + "vd_cronel.exe"});
  // Both jobs are recorded by their real ids, so the reload can find qm through this file.
  vdtest::WriteFile(PidFile(inst), "[PID_VD_MAIN]\ncronel=" + std::to_string(cronel) +
                                       "\nqm=" + std::to_string(qm) + "\nSTATUS=ONLINE\n");
  RunResult r = inst.VdMain({"reload", "qm", "-v", "2"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(ChildGuard::Killed(children.Reap(qm)));
  EXPECT_FALSE(Gone(cronel));
  // Only qm's value changes to TERMINATED. Every other line, and the order of the lines, is kept.
  EXPECT_EQ(vdtest::ReadFile(PidFile(inst)), "[PID_VD_MAIN]\ncronel=" + std::to_string(cronel) +
                                                 "\nqm=TERMINATED\nSTATUS=ONLINE\n");
  // The queue tool was called exactly once, and only with "shutdown".
  EXPECT_EQ(QmLog(inst), "shutdown\n");
  EXPECT_TRUE(Has(r.err, "hJobHandle() subMode 'qm'\n")) << r.err;
  EXPECT_TRUE(Has(r.err, "hJobHandle() INFO QM EXTRA JOB '" + inst.varda() + "vd_qm.exe shutdown'.\n"));
  EXPECT_TRUE(Has(r.err, "hJobHandle() SHUTDOWN qm done\n"));
}

TEST(JobControl, ReloadWithoutTargetStopsEveryJobAndTheDataServerFirst) {
  Installation inst;
  ChildGuard children;
  const std::string s = inst.ro() + NativePath("bin/sms/");
  struct Job {
    const char *cpName;
    std::vector<std::string> argv;
    int pid;
  } jobs[] = {
      {"cronel", {inst.varda() + "vd_cronel.exe"}, 0},
      {"db", {inst.ro() + NativePath("bin/db/vd_db_main.exe")}, 0},
      {"rmi", {inst.javaStandin(), "-classpath", inst.ro() + NativePath("bin/gui/vd_rmigui.jar"),
               "varda.gui.server.GUIServer"}, 0},
      {"stpd", {s + "vd_stpd_main.exe", "-D"}, 0},
      {"ctrl", {inst.varda() + "vd_ctrld_main.exe", "-D"}, 0},
  };
  // Both texts follow the order of jobs. The expected file turns each id into TERMINATED and has
  // no line for qm, sms or passd.
  std::string pidFile = "[PID_VD_MAIN]\n", expected = "[PID_VD_MAIN]\n";
  for (Job &j : jobs) {
    j.pid = children.Start(j.argv);
    pidFile += std::string(j.cpName) + "=" + std::to_string(j.pid) + "\n";
    expected += std::string(j.cpName) + "=TERMINATED\n";
  }
  vdtest::WriteFile(PidFile(inst), pidFile + "STATUS=ONLINE\n");
  // The data server runs from a directory outside the installation, yet it is still killed, as the
  // "first kill vd_data_server" trace line shows.
  vdtest::ToolDir other;
  const std::string dataServer = std::string("vd_data_server") + vdtest::kExeSuffix;
  other.Copy(vdtest::BuildProgram("standin"), dataServer);
  const int dataServerPid = children.Start({other.file(dataServer)});
  // A process of a job without a pid line is taken for one the service
  // restarted meanwhile: it is left running.
  const int passd = children.Start({s + "vd_passd.exe", "-D"});

  // An option right after "reload" would be taken for a target.
  RunResult r = inst.VdMain({"reload"});
  EXPECT_EQ(r.exitCode, 0);
  for (const Job &j : jobs) EXPECT_TRUE(ChildGuard::Killed(children.Reap(j.pid))) << j.cpName;
  EXPECT_TRUE(ChildGuard::Killed(children.Reap(dataServerPid)));
  EXPECT_FALSE(Gone(passd));
  // No line is added for the jobs that had none: the file only has its recorded ids turned into
  // TERMINATED.
  EXPECT_EQ(vdtest::ReadFile(PidFile(inst)), expected + "STATUS=ONLINE\n");
  const std::string log = vdtest::ReadFile(inst.traceFile());
  // All eight jobs are logged as shut down, including those with no pid line.
  for (const char *job : {"cronel", "db", "qm", "rmi", "sms", "stpd", "passd", "ctrl"})
    EXPECT_TRUE(Has(log, "] hJobHandle() SHUTDOWN " + std::string(job) + " done\n")) << job;
  EXPECT_TRUE(Has(log, "] hJobHandle() SMS >> first kill vd_data_server\n"));
  // With no pid line the recorded id reads as '0', so the running passd counts as a restart and is
  // spared.
  EXPECT_TRUE(Has(log, "] hJobHandle() process passd restarted: PID changed from '0' into " +
                           std::to_string(passd) + "\n"));
}

TEST(JobControl, HardkillLeavesJobsThatAreNotExactlyOn) {
  Installation inst({"--on", "cronel,stpd"});
  // "On" is not "on".
  std::string ini = vdtest::ReadFile(inst.vdIni());
  // Seven is the length of "stpd=on", so exactly that key and value become "stpd=On".
  ini.replace(ini.find("stpd=on"), 7, "stpd=On");
  vdtest::WriteFile(inst.vdIni(), ini);
  ChildGuard children;
  const int cronel = children.Start({inst.varda() + "vd_cronel.exe"});
  const int stpd = children.Start({inst.ro() + NativePath("bin/sms/vd_stpd_main.exe"), "-D"});
  const int qm = children.Start({inst.varda() + "vd_qm_main.exe"});
  vdtest::WriteFile(PidFile(inst), "[PID_VD_MAIN]\ncronel=1\nstpd=2\n");
  RunResult r = inst.VdMain({"hardkill", "-v", "2"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(ChildGuard::Killed(children.Reap(cronel)));
  EXPECT_FALSE(Gone(stpd));
  EXPECT_FALSE(Gone(qm));
  // The line of the job that was left running keeps its recorded value.
  EXPECT_EQ(vdtest::ReadFile(PidFile(inst)), "[PID_VD_MAIN]\ncronel=TERMINATED\nstpd=2\n");
  EXPECT_TRUE(Has(r.err, "hJobHandle() SHUTDOWN cronel (KILL BY NAME)\n"));
}

// The service's side: the loop's reload of one job, in this process.
class ServiceReload : public ::testing::Test {
 protected:
  // Builds an installation, exports its environment into this process, and then initialises the
  // daemon context as if it had been started as "vd_main vServiceStart" (argc 2, argv ending in
  // null).
  void Load(const std::vector<std::string> &options) {
    m_inst = std::make_unique<Installation>(options);
    m_inst->Export();
    char szProgram[] = "vd_main", szWord[] = "vServiceStart";
    char *apArgs[] = {szProgram, szWord, nullptr};
    m_spVD = std::make_unique<DaemonContext>();
    vInit(m_spVD.get(), 2, apArgs);
  }
  void TearDown() override {
    if (m_hProcess != VD_NULL_HANDLE) {
      bPlatTerminateProcess(m_hProcess);
      iPlatWaitAny(&m_hProcess, 1, 10000);
      vPlatCloseHandle(m_hProcess);
    }
  }
  std::unique_ptr<Installation> m_inst;
  std::unique_ptr<DaemonContext> m_spVD;
  VdHandle m_hProcess = VD_NULL_HANDLE;
};

TEST_F(ServiceReload, RestartsTheJobRecordsItsPidAndRunsTheQueueCommandsOnce) {
  Load({});
  // A count of 5 keeps the queue tool busy, so "init" answers 2 for every call made in this test.
  vdtest::WriteFile(QmState(*m_inst), "5\n");
  vdtest::WriteFile(PidFile(*m_inst), "[PID_VD_MAIN]\nqm=TERMINATED\nSTATUS=ONLINE\n");
  vdtest::TraceFile trace(2);
  // Job index 2 is qm in the job order cronel, db, qm, and so on. Index 1 below is db.
  m_spVD->iJob = 2;
  m_hProcess = hJobHandle("reload", m_spVD.get());
  ASSERT_NE(m_hProcess, VD_NULL_HANDLE);
  // The daemon records the id of the process it started, and that id is what goes into the PID
  // file.
  EXPECT_EQ(m_spVD->lPid, iPlatProcessId(m_hProcess));
  // The TERMINATED value is replaced by the new id, and STATUS is left as it was.
  EXPECT_EQ(vdtest::ReadFile(PidFile(*m_inst)),
            "[PID_VD_MAIN]\nqm=" + std::to_string(m_spVD->lPid) + "\nSTATUS=ONLINE\n");
  // The first start-up command runs once even though it answers 2.
  const std::string log = QmLog(*m_inst);
  EXPECT_EQ(log.substr(0, log.find('\n')), "init qu_all 20");
  EXPECT_TRUE(Has(log, "\nsubmit qu_all 00:00 ")) << log;
  EXPECT_TRUE(trace.Has("hJobHandle() WARNING qm IS OFFLINE"));
  // The Unix command sends the tool's output away itself; on Windows the
  // daemon hands it the null device.
#ifdef _WIN32
  const std::string init = "vd_qm.exe init qu_all 20";
#else
  const std::string init = "vd_qm init qu_all 20  >/dev/null 2>&1";
#endif
  EXPECT_TRUE(Has(trace.Text(), "hJobHandle() INFO QM EXTRA JOB '" + m_inst->varda() + init +
                                    "' RETURNED 2."))
      << trace.Text();
}

TEST_F(ServiceReload, MissingLineStaysMissingAndOutsideTheRangeNothingStarts) {
  Load({"--on", "cronel"});
  vdtest::WriteFile(PidFile(*m_inst), "[PID_VD_MAIN]\nSTATUS=ONLINE\n");
  // Index 0 is cronel. With no cronel line in the file, the restart adds none.
  m_spVD->iJob = 0;
  m_hProcess = hJobHandle("reload", m_spVD.get());
  ASSERT_NE(m_hProcess, VD_NULL_HANDLE);
  EXPECT_EQ(vdtest::ReadFile(PidFile(*m_inst)), "[PID_VD_MAIN]\nSTATUS=ONLINE\n");
  // A switched-off job fails to start: its command is empty.
  vdtest::TraceFile trace(2);
  m_spVD->iJob = 1;
  EXPECT_EQ(hJobHandle("reload", m_spVD.get()), VD_NULL_HANDLE);
  EXPECT_TRUE(trace.Has("hJobHandle() FAIL TO RELOAD db CMD:''"));
  // iJobMin 4 lies above job 0, so that job is out of range: nothing starts and no offline warning
  // is traced.
  m_spVD->iJobMin = 4;
  m_spVD->iJob = 0;
  EXPECT_EQ(hJobHandle("reload", m_spVD.get()), VD_NULL_HANDLE);
  EXPECT_FALSE(Has(trace.Text(), "cronel IS OFFLINE"));
}

TEST_F(ServiceReload, TheStopEventMarksShutdownAndStopsTheRange) {
  Load({"--on", "cronel"});
  ChildGuard children;
  const int cronel = children.Start({m_inst->varda() + "vd_cronel.exe"});
  vdtest::WriteFile(PidFile(*m_inst), "[PID_VD_MAIN]\ncronel=" + std::to_string(cronel) +
                                          "\nSTATUS=ONLINE\nmain=1\n");
  // Index 8 is one past ctrl, the last job (index 7). It acts as the stop event: it kills cronel,
  // sets STATUS to SHUTDOWN and keeps the unrelated main line.
  m_spVD->iJob = 8;
  EXPECT_EQ(hJobHandle("reload", m_spVD.get()), VD_NULL_HANDLE);
  EXPECT_TRUE(ChildGuard::Killed(children.Reap(cronel)));
  EXPECT_EQ(vdtest::ReadFile(PidFile(*m_inst)),
            "[PID_VD_MAIN]\ncronel=TERMINATED\nSTATUS=SHUTDOWN\nmain=1\n");
}

}  // namespace
