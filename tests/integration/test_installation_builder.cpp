// The installation builder as tests, the demo and developers call it: what
// it refuses, and the options that shape the installation it makes.
#include <gtest/gtest.h>

#include "installation.h"
#include "test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using vdtest::BinDir;
using vdtest::ReadFile;
using vdtest::RunResult;
using vdtest::TempDir;

const std::string kScript = std::string(VD_SOURCE_DIR) + "/scripts/make-installation.sh";

// Runs the builder through bash, so the script's execute bit does not matter, with the test's
// arguments placed after the script path.
RunResult Build(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {"bash", kScript};
  argv.insert(argv.end(), args.begin(), args.end());
  return vdtest::Run(argv, {}, 120);
}

// Goes by stat, which follows symlinks: a dangling link or any path stat cannot reach counts as
// absent.
bool Exists(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Every refusal: one line on standard error naming the fault, nothing on
// standard output, a non-zero status, and no installation made.
TEST(InstallationBuilder, RefusesBadInvocationsWithAMessage) {
  // Every case names this same destination. Cases run one after another, so a refusal that still
  // built something would also fail every later case's Exists check.
  TempDir dir;
  const std::string dest = dir.file("inst");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "no installation directory given (see --help)"},
      {{"--on", "all"}, "the installation directory comes first, not option '--on' (see --help)"},
      {{dest, "--frob"}, "unknown option '--frob' (see --help)"},
      {{dest, "--on"}, "option --on needs a value"},
      {{dest, "--bin"}, "option --bin needs a value"},
      {{dest, "--version"}, "option --version needs a value"},
      {{dest, "--db-type"}, "option --db-type needs a value"},
      {{dest, "--trace"}, "option --trace needs a value"},
      {{dest, "--sms-ini-size"}, "option --sms-ini-size needs a value"},
      {{dest, "--auto-reload"}, "option --auto-reload needs a value"},
      {{dest, "--on", "cronel", "--qm-busy"}, "option --qm-busy needs a value"},
      {{dest, "--on", "cronel,bogus"},
       "unknown job 'bogus' in --on (jobs: cronel db qm rmi sms stpd passd ctrl, or all, none)"},
      {{dest, "--on", "CRONEL"},
       "unknown job 'CRONEL' in --on (jobs: cronel db qm rmi sms stpd passd ctrl, or all, none)"},
      {{dest, "--on", "cronel,,db"},
       "unknown job '' in --on (jobs: cronel db qm rmi sms stpd passd ctrl, or all, none)"},
      {{dest, "--on", "cronel,"}, "empty job name in --on 'cronel,'"},
      {{dest, "--on", ""}, "option --on needs a job list, \"all\" or \"none\""},
      {{dest, "--sms-ini-size", "abc"}, "option --sms-ini-size needs a size in bytes or -1, not 'abc'"},
      {{dest, "--sms-ini-size", "-2"}, "option --sms-ini-size needs a size in bytes or -1, not '-2'"},
      {{dest, "--sms-ini-size", "1e3"}, "option --sms-ini-size needs a size in bytes or -1, not '1e3'"},
      {{dest, "--trace", "three"}, "option --trace needs a trace level (a number), not 'three'"},
      {{dest, "--auto-reload", "yes"}, "option --auto-reload needs a number, not 'yes'"},
      {{dest, "--qm-busy", "-1"}, "option --qm-busy needs a count, not '-1'"},
      {{dest, "--qm-busy", ""}, "option --qm-busy needs a count, not ''"},
      {{dest, "--bin", dir.file("nowhere")},
       dir.file("nowhere") + "/vd_main is missing (build first)"},
  };
  // Each argument is bracketed in the trace so that empty ones stay visible: {"--on", ""} shows as
  // "[--on][]".
  for (const Case &c : cases) {
    std::string shown;
    for (const std::string &a : c.args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    RunResult r = Build(c.args);
    EXPECT_NE(r.exitCode, 0);
    // Standard error is compared whole, so a second line, a missing program prefix or a missing
    // trailing newline fails the case.
    EXPECT_EQ(r.err, "make-installation: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(Exists(dest));
  }
}

TEST(InstallationBuilder, HelpIsTheUsageText) {
  RunResult r = Build({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  // rfind with position 0 only matches at the very start, so the result is 0 exactly when the
  // usage text begins with this sentence.
  EXPECT_EQ(r.out.rfind("Makes a complete installation in a directory", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("--qm-busy N"), std::string::npos);
  EXPECT_NE(r.out.find("--auto-reload N"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST(InstallationBuilder, DefaultsAutoReloadAndQueueTool) {
  vdtest::Installation plain({"--on", "none"});
  // The key must directly follow the section header, so the search also pins auto_reload as the
  // first line of [DAEMON].
  EXPECT_NE(ReadFile(plain.vdIni()).find("[DAEMON]\nauto_reload=1\n"), std::string::npos);
  EXPECT_EQ(ReadFile(plain.rw() + "var/tmp/qmtool.state"), "0\n");

  vdtest::Installation inst({"--on", "qm,rmi", "--auto-reload", "0", "--qm-busy", "2"});
  EXPECT_NE(ReadFile(inst.vdIni()).find("[DAEMON]\nauto_reload=0\n"), std::string::npos);
  // The queue tool of the installation is busy for the first two "init"
  // calls, with the installation's environment.
  std::vector<int> codes;
  // The queue tool answers 2 while busy. With --qm-busy 2 the four "init" calls give 2, 2, 0 and
  // 0, because each busy answer uses up one of the two.
  for (int i = 0; i < 4; ++i)
    codes.push_back(vdtest::Run({inst.varda() + "vd_qm", "init", "qu_all", "20"}, inst.env()).exitCode);
  EXPECT_EQ(codes, (std::vector<int>{2, 2, 0, 0}));
}

// The service tools go beside the daemon when the build has them, and are
// simply left out when it has not.
TEST(InstallationBuilder, ServiceToolsGoBesideTheDaemonWhenBuilt) {
  TempDir dir;
  const std::string bin = dir.file("bin");
  ASSERT_TRUE(std::filesystem::create_directory(bin));
  // Links the programs the builder copies into the bin directory, including vd_main, which it
  // refuses to build without. net, sc and vd_list are not among them.
  for (const char *p : {"vd_main", "vd_reg", "vd_kill", "tlist", "dummy", "standin", "qmtool"})
    ASSERT_EQ(symlink((BinDir() + "/" + p).c_str(), (bin + "/" + p).c_str()), 0) << p;
  const char *tools[] = {"net", "sc", "vd_list"};
  // The pass without the tools must run first: the tools are written into the same bin directory
  // and never removed, so a later pass could not go without them.
  for (bool built : {false, true}) {
    SCOPED_TRACE(built);
    if (built) {
      for (const char *tool : tools) {
        // Each script prints its own name, so running the installed copy shows that it is the file
        // from this bin directory.
        vdtest::WriteFile(bin + "/" + tool, std::string("#!/bin/sh\necho ") + tool + "\n");
        ASSERT_EQ(chmod((bin + "/" + tool).c_str(), 0755), 0);
      }
    }
    // Each pass gets its own destination, so the second build never lands on top of the first.
    const std::string dest = dir.file(built ? "with" : "without");
    RunResult r = Build({dest, "--bin", bin, "--on", "none"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char *tool : tools) {
      SCOPED_TRACE(tool);
      const std::string installed = dest + "/ro/bin/varda/" + tool;
      EXPECT_EQ(Exists(installed), built);
      if (built) {
        EXPECT_EQ(vdtest::Run({installed}).out, std::string(tool) + "\n");
      }
    }
  }
}

// env.sh tells how the stand-ins are steered.
TEST(InstallationBuilder, EnvironmentFileNotesHowToSteerTheStandins) {
  vdtest::Installation inst({"--on", "none"});
  const std::string env = ReadFile(inst.root() + "/env.sh");
  // The path is single-quoted in the export. rw() ends in a separator, as the direct joining with
  // "var/tmp" here requires.
  EXPECT_NE(env.find("export VD_QMTOOL_STATE='" + inst.rw() + "var/tmp/qmtool.state'\n"),
            std::string::npos)
      << env;
  EXPECT_NE(env.find("VD_STANDIN_OPTS_<NAME>"), std::string::npos) << env;
  EXPECT_NE(env.find("--standin-exit-after=SECONDS"), std::string::npos) << env;
}

}  // namespace
