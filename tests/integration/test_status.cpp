// "vd_main status" on builder installations: the report an operator reads
// and the exit status scripts test, with stand-ins started by the test under
// the installation's names.
#include "child_guard.h"
#include "installation.h"
#include "tool_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using vdtest::Has;
using vdtest::LastLine;
using vdtest::NativePath;
using vdtest::ChildGuard;
using vdtest::Installation;
using vdtest::RunResult;

// Starts the installation's sub-daemons (and a process named vd_main.exe
// standing for the service) as the service would, except those in skip.
class Running {
 public:
  Running(const Installation &inst, const std::vector<std::string> &jobs) {
    inst.Export();
    // v and s are prefixes that file names are appended to directly, so each must already end in a
    // separator.
    const std::string v = inst.varda(), s = inst.ro() + NativePath("bin/sms/");
    std::map<std::string, std::vector<std::string>> argv = {
        {"main", {m_main.file("vd_main.exe")}},
        {"cronel", {v + "vd_cronel.exe"}},
        {"db", {inst.ro() + NativePath("bin/db/vd_db_main.exe")}},
        {"qm", {v + "vd_qm_main.exe"}},
        {"rmi", {inst.javaStandin(), "-classpath", inst.ro() + NativePath("bin/gui/vd_rmigui.jar"),
                 "varda.gui.server.GUIServer"}},
        {"sms", {s + "vd_sms_main.exe", "-D"}},
        {"stpd", {s + "vd_stpd_main.exe", "-D"}},
        {"passd", {s + "vd_passd.exe", "-D"}},
        {"ctrl", {v + "vd_ctrld_main.exe", "-D"}},
    };
    // The "main" command line names this copy, so it must exist before any job below is started.
    m_main.Copy(vdtest::BuildProgram("standin"), "vd_main.exe");
    // argv.at throws std::out_of_range for a name missing from the map; a failed start is reported
    // with the job's name, and the later jobs are still started.
    for (const std::string &job : jobs) EXPECT_GT(m_children.Start(argv.at(job)), 0) << job;
  }

 private:
  // Declared before m_children, so it is destroyed after the children's guard.
  vdtest::ToolDir m_main;
  ChildGuard m_children;
};

// The operating system's name as the report gives it.
#ifdef _WIN32
const std::string kOs = "Windows_NT";
#else
// Compared against the OS= line of the report's header.
const std::string kOs = "Linux";
#endif

// The jobs of a server installation, in the order the report checks and lists them.
const std::vector<std::string> kAll = {"main", "cronel", "db", "qm", "rmi",
                                       "sms", "stpd", "passd", "ctrl"};

// Keeps kAll's order and ignores names not in kAll: AllBut({"cronel", "ctrl"}) gives main, db, qm,
// rmi, sms, stpd, passd.
std::vector<std::string> AllBut(std::initializer_list<std::string> missing) {
  std::vector<std::string> jobs;
  for (const std::string &j : kAll) {
    bool skip = false;
    for (const std::string &m : missing) skip = skip || m == j;
    if (!skip) jobs.push_back(j);
  }
  return jobs;
}

TEST(Status, ServerVerdictsAndExitStatuses) {
  Installation inst;
  // The four lines every server report must begin with, in this order.
  const std::string header = "VERSION='server'\nOS=" + kOs + "\ngv_ro='" + inst.ro() +
                             "'\ngv_rw='" +
                             inst.rw() + "'\n";
  struct Case {
    std::vector<std::string> running;
    int exitCode;
    std::string last;
  } cases[] = {
      {kAll, 0, "STATUS=ONLINE"},
      {AllBut({"ctrl"}), 2, "STATUS=OFFLINE ctrl "},
      {AllBut({"cronel", "ctrl"}), 3, "STATUS=OFFLINE cronel ctrl "},
      {AllBut({"main"}), 1, "STATUS=OFFLINE main "},
      {{}, 4, "STATUS=HALT"},
  };
  // Each case's Running lives only for one pass, so its processes are gone before the next case
  // starts its own.
  for (const Case &c : cases) {
    Running running(inst, c.running);
    RunResult r = inst.VdMain({"status"});
    SCOPED_TRACE(r.out);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(LastLine(r.out), c.last);
    // rfind from position 0 can only match at the very start, so this is a prefix test.
    EXPECT_EQ(r.out.rfind(header, 0), 0u);
    // The daemon's own line is written at level 2: never on the console.
    EXPECT_FALSE(Has(r.out, "main="));
    // cronel is reported TERMINATED exactly in the two cases where it is not running, those with
    // exit statuses 3 and 4.
    EXPECT_EQ(Has(r.out, "cronel=TERMINATED\n"), c.exitCode == 3 || c.exitCode == 4);
  }
  // Nothing runs: every name of the list is missing, in checking order.
  Running none(inst, {});
  RunResult r = inst.VdMain({"status"});
  EXPECT_TRUE(Has(r.out, "cronel=TERMINATED\ndb=TERMINATED\nqm=TERMINATED\nrmi=TERMINATED\n"
                         "sms=TERMINATED\nstpd=TERMINATED\npassd=TERMINATED\nctrl=TERMINATED\n"))
      << r.out;
  EXPECT_TRUE(Has(r.out, "main cronel db qm rmi sms stpd passd ctrl  =?= "
                         "main cronel db qm rmi sms stpd passd ctrl \n"));
}

TEST(Status, TwoProcessesOfOneJobAreBothListed) {
  Installation inst;
  Running running(inst, kAll);
  ChildGuard second;
  // A second db process besides the one Running started; the status stays 0.
  const int pid = second.Start({inst.ro() + NativePath("bin/db/vd_db_main.exe")});
  RunResult r = inst.VdMain({"status"});
  EXPECT_EQ(r.exitCode, 0);
  // The second pid ends the db line, after a comma, right before the line of qm, the next job in
  // checking order.
  EXPECT_TRUE(Has(r.out, "," + std::to_string(pid) + "\nqm=")) << r.out;
}

TEST(Status, SwitchedOffJobIsNeverMissing) {
  // Every job but passd is switched on; main is checked all the same.
  Installation inst({"--on", "cronel,db,qm,rmi,sms,stpd,ctrl"});
  Running none(inst, {});
  RunResult r = inst.VdMain({"status"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_FALSE(Has(r.out, "passd="));
  // Nothing runs, yet passd is absent from the missing list while main leads it.
  EXPECT_EQ(LastLine(r.out), "STATUS=OFFLINE main cronel db qm rmi sms stpd ctrl ");
}

TEST(Status, SqliteDatabaseIsNotLookedUp) {
  Installation inst({"--db-type", "sqlite"});
  inst.VdMain({"status"});  // the first load switches db off in vd.ini
  Running none(inst, {});
  RunResult r = inst.VdMain({"status"});
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_FALSE(Has(r.out, "db="));
  EXPECT_TRUE(Has(r.out, " =?= main cronel qm rmi sms stpd passd ctrl \n")) << r.out;
}

TEST(Status, FailLimitLineComesBeforeTheJobsLine) {
  Installation inst;
  vdtest::WriteFile(inst.rw() + "var/work/vd_main.pid", "[PID_VD_MAIN]\nfail_limit_qm=3\n");
  Running none(inst, {});
  RunResult r = inst.VdMain({"status"});
  // The fail limit read from the pid file is written as its own line just before qm's verdict.
  EXPECT_TRUE(Has(r.out, "db=TERMINATED\nqm=3\nqm=TERMINATED\n")) << r.out;
}

TEST(Status, ClientAndOtherVersions) {
  {
    Installation inst({"--version", "client", "--on", "ctrl"});
    {
      Running none(inst, {});
      RunResult r = inst.VdMain({"status"});
      EXPECT_EQ(r.exitCode, 4);
      // A client installation checks ctrl before main, and only those two.
      EXPECT_TRUE(Has(r.out, "ctrl=TERMINATED\nmain=TERMINATED\nctrl main  =?= ctrl main \n"))
          << r.out;
    }
    Running ctrl(inst, {"ctrl"});
    RunResult r = inst.VdMain({"status"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(LastLine(r.out), "STATUS=OFFLINE main ");
  }
  {
    Installation inst({"--version", "gui2", "--on", "ctrl"});
    Running none(inst, {});
    EXPECT_EQ(inst.VdMain({"status"}).exitCode, 4);
  }
  {
    // With an empty version, check prints only the header lines and succeeds.
    Installation inst({"--version", ""});
    Running none(inst, {});
    RunResult r = inst.VdMain({"check"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "VERSION=''\nOS=" + kOs + "\ngv_ro='" + inst.ro() + "'\ngv_rw='" + inst.rw() + "'\n");
  }
}

}  // namespace
