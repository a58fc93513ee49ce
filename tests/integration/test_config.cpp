// Configuration loading as an operator meets it: vd_main on a complete
// installation (installation.h).
#include <gtest/gtest.h>

#include "installation.h"

#include <string>
#include <vector>

namespace {

using vdtest::Has;
using vdtest::NativePath;

// vd_main "stop" at verbosity 2. Lines written after the option scan reach both standard error and
// the trace file, while the line written before the level was raised is in the file alone.
TEST(ConfigLoading, StopWithVerbosityTracesToConsoleAndFile) {
  vdtest::Installation inst;
  vdtest::RunResult r = inst.VdMain({"stop", "-v", "2"});
  EXPECT_EQ(r.exitCode, 0);
  // The programs directory prefix ends in a separator, since each expected command is this prefix
  // with the program name appended directly.
  const std::string v = inst.varda();
  // Level-2 lines after the option scan reach the console (standard error).
  EXPECT_TRUE(Has(r.err, "vInit() got LogLevel 2\n\n")) << r.err;
  EXPECT_TRUE(Has(r.err, "vInit() INFO WORKDIR='" + inst.rw() + NativePath("var/work/'\n")));
  EXPECT_TRUE(Has(r.err, "vInit() INFO MODE 'cronel' CMD:'" + v + "vd_cronel.exe'\n"));
  EXPECT_TRUE(Has(r.err, "vInit() INFO MODE 'ctrl' CMD:'" + v + "vd_ctrld_main.exe -D'\n"));
  EXPECT_TRUE(Has(r.err, "vInit() INFO putenv() with: 'PATH=" + v));
  // The line before the threshold was raised is in the file only.
  EXPECT_FALSE(Has(r.err, "vInit() called with"));
  // Each line in the trace file begins with a prefix closed by "] ", so the file checks match from
  // that bracket on rather than from the start of a line.
  const std::string log = vdtest::ReadFile(inst.traceFile());
  EXPECT_TRUE(Has(log, "] vInit() called with: "));
  EXPECT_TRUE(Has(log, "] vInit() INFO MODE 'cronel' CMD:'" + v + "vd_cronel.exe'\n"));
  EXPECT_TRUE(Has(log, "] vInit() INFO VERSIONMODE=server LOOPMIN=0 LOOPMAX=8 MAXLOOPS=70\n"));
  EXPECT_TRUE(Has(log, "] vGetJavaBinDir() INFO JavaBinDir from vd.ini [PATHES] vd_java_bindir: '" +
                           inst.javaBin() + "'\n"));
  EXPECT_TRUE(Has(log, "] vCheckJava() got status 0\n"));
}

// A wrong target, a stray verbosity or -h each end with kExitMinusOne and the usage text on
// standard output. -h does so even where the rest of the line is valid.
TEST(ConfigLoading, ReloadTargets) {
  vdtest::Installation inst({"--on", "none"});
  // args[1] is streamed into each failure message to tell which case failed.
  for (auto args : {std::vector<std::string>{"reload", "all"},
                    std::vector<std::string>{"reload", "-v", "3"},
                    std::vector<std::string>{"restart", "bogus"},
                    // Asking for help never runs the command.
                    std::vector<std::string>{"install", "-h"},
                    std::vector<std::string>{"reload", "qm", "-v", "2", "-h"}}) {
    vdtest::RunResult r = inst.VdMain(args);
    EXPECT_EQ(r.exitCode, vdtest::kExitMinusOne) << args[1];
    EXPECT_TRUE(Has(r.out, "Usage: " + inst.varda() + "vd_main.exe {command} [-v 1|2|3]\n"))
        << r.out;
  }
  // A valid command gets past the usage check: remove reaches the service call and reports its
  // failure on standard output.
  EXPECT_TRUE(Has(inst.VdMain({"remove", "-v", "1"}).out, "OpenService failed"));
  // "reload qm" is accepted. At verbosity 3 the chosen submode and the loop settings show on
  // standard error.
  vdtest::RunResult r = inst.VdMain({"reload", "qm", "-v", "3"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(Has(r.err, "SUBMODE='qm'"));
  EXPECT_TRUE(Has(r.err, "vInit() INFO VERSIONMODE=server LOOPMIN=0 LOOPMAX=8 MAXLOOPS=70\n"));
}

TEST(ConfigLoading, SmsIniSize) {
  {
    vdtest::Installation inst({"--on", "sms", "--sms-ini-size", "99"});
    vdtest::RunResult r = inst.VdMain({"stop"});
    // A failure here is the only text on standard output, so the whole output is compared.
    EXPECT_EQ(r.exitCode, vdtest::kExitMinusOne);
    EXPECT_EQ(r.out, "vInit() FAIL TO GET VALID SIZE FOR sms.ini. FOUND ONLY 99 BYTES.\n");
  }
  {
    vdtest::Installation inst({"--on", "sms", "--sms-ini-size", "-1"});
    vdtest::RunResult r = inst.VdMain({"stop"});
    EXPECT_EQ(r.exitCode, vdtest::kExitMinusOne);
    const std::string smsIni = inst.rw() + NativePath("var/ini/sms.ini");
    EXPECT_EQ(r.out, "vInit() FAIL. '" + smsIni + "' DOES NOT EXIST.\n");
  }
  {
    vdtest::Installation inst({"--on", "sms", "--sms-ini-size", "100"});
    vdtest::RunResult r = inst.VdMain({"stop", "-v", "2"});
    EXPECT_EQ(r.exitCode, 0);
    // Windows has no such redirection: the daemon hands the child the null
    // device itself.
#ifdef _WIN32
    const std::string quiet = "";
#else
    // On POSIX the expected sms command line ends with all three standard streams redirected to
    // /dev/null; on Windows the suffix is empty.
    const std::string quiet = " </dev/null >/dev/null 2>&1";
#endif
    // The sms program is expected under ro() bin/sms/, not in the varda() directory used for the
    // other modes.
    EXPECT_TRUE(Has(r.err, "vInit() INFO MODE 'sms' CMD:'" + inst.ro() +
                               NativePath("bin/sms/vd_sms_main.exe -D") + quiet + "'\n"))
        << r.err;
  }
}

// The first load with database type sqlite warns on standard output and rewrites vd.ini with
// db=off. The second load then reports the mode switched off, gives no warning and builds no db
// command.
TEST(ConfigLoading, SqliteSwitchesDbOffForTheNextLoad) {
  vdtest::Installation inst({"--on", "db", "--db-type", "sqlite"});
  vdtest::RunResult first = inst.VdMain({"stop", "-v", "2"});
  EXPECT_TRUE(Has(first.out, "vInit() ATTENTION: DB type 'sqlite' does not need a DB daemon\n"));
  // The whole [DAEMON] section is matched as it must then read, key order included.
  EXPECT_TRUE(Has(vdtest::ReadFile(inst.vdIni()), "[DAEMON]\nauto_reload=1\ncronel=off\ndb=off\n"));
  vdtest::RunResult second = inst.VdMain({"stop", "-v", "2"});
  EXPECT_FALSE(Has(second.out, "ATTENTION"));
  EXPECT_TRUE(Has(second.err, "vInit() got gv_db_type 'sqlite'\nvInit() INFO MODE 'db' SWITCHED OFF\n"));
  EXPECT_FALSE(Has(second.err, "MODE 'db' CMD"));
}

// "status" exits 1 here because no job is configured and the daemon is absent. Its trace names the
// main mode but, unlike "stop", has no putenv line.
TEST(ConfigLoading, StatusWritesNoPutenvLine) {
  vdtest::Installation inst({"--on", "none"});
  vdtest::RunResult r = inst.VdMain({"status"});
  EXPECT_EQ(r.exitCode, 1);  // no job configured: only the daemon is missing
  const std::string log = vdtest::ReadFile(inst.traceFile());
  EXPECT_TRUE(Has(log, "MAINMODE='status'"));
  EXPECT_FALSE(Has(log, "putenv() with"));
}

TEST(ConfigLoading, MissingRegistryLeavesRootsEmpty) {
  vdtest::Installation inst({"--on", "none"});
#ifdef _WIN32
  // No ASSERT stands between Unregister and Register, so the registration is restored even when a
  // check fails.
  inst.Unregister();
  vdtest::RunResult r = inst.VdMain({"stop", "-v", "2"});
  inst.Register();
#else
  vdtest::TempDir empty;
  // On POSIX, VD_REGISTRY names a file in an empty temporary directory.
  vdtest::RunResult r = inst.VdMain({"stop", "-v", "2"}, {"VD_REGISTRY=" + empty.file("none.db")});
#endif
  EXPECT_EQ(r.exitCode, 0);
  // Every path is then relative to the current directory.
  EXPECT_TRUE(Has(r.err, "vInit() INFO WORKDIR='" + NativePath("var/work/") + "'\n")) << r.err;
}

// A registry that cannot be read is not a registry without the entry: the
// roots stay empty as for a missing entry, but the reason is on standard
// output, once per root, whatever the verbosity.
TEST(ConfigLoading, UnreadableRegistryIsReported) {
#ifdef _WIN32
  GTEST_SKIP() << "Linux only: the registry made unreadable is the Linux stand-in's database "
                  "file; the machine's registry on Windows is no file a test can spoil";
#endif
  // Each unreadable store is tried at verbosity 0 and 3, because the report must appear at both. A
  // file of 4096 'x' bytes is rejected as not a database, and the directory itself cannot be
  // opened as a database file.
  vdtest::Installation inst({"--on", "none"});
  vdtest::TempDir dir;
  vdtest::WriteFile(dir.file("text.db"), std::string(4096, 'x'));
  struct Case {
    const char *name;
    std::string store, why;
  } cases[] = {
      {"not a database", dir.file("text.db"), "file is not a database"},
      {"a directory", dir.path(), "unable to open database file"},
  };
  for (const Case &c : cases) {
    for (const char *verbosity : {"0", "3"}) {
      SCOPED_TRACE(std::string(c.name) + " -v " + verbosity);
      vdtest::RunResult r = inst.VdMain({"stop", "-v", verbosity}, {"VD_REGISTRY=" + c.store});
      // The store path and the reason, ending in a newline. It must appear once for gv_ro and once
      // for gv_rw.
      const std::string report = "REGISTRY NOT READABLE: registry database '" + c.store + "': " + c.why + "\n";
      // What net then says about the service follows.
      EXPECT_EQ(r.out.rfind("iOsStuff() COULD NOT GET gv_ro: " + report +
                                "iOsStuff() COULD NOT GET gv_rw: " + report,
                            0),
                0u)
          << r.out;
      // At verbosity 3 the empty roots show as the relative work directory var/work/.
      if (std::string(verbosity) == "3") {
        EXPECT_TRUE(Has(r.err, "vInit() INFO WORKDIR='var/work/'\n")) << r.err;
      }
    }
  }
}

TEST(ConfigLoading, UnreadableCurrentDirectoryIsFatal) {
#ifdef _WIN32
  GTEST_SKIP() << "Linux only: Windows does not let the current directory of a running "
                  "process be removed";
#endif
  vdtest::Installation inst({"--on", "none"});
  vdtest::TempDir dir;
  std::vector<std::string> env = inst.env();
  // The shell makes a directory, enters it, removes it and execs vd_main.exe ($0 is the argument
  // after the script). Getting the current directory then fails, and the run must end with
  // kExitMinusOne and only that message.
  vdtest::RunResult r = vdtest::Run(
      {"/bin/sh", "-c", "mkdir gone && cd gone && rmdir ../gone && exec \"$0\" stop",
       inst.varda() + "vd_main.exe"},
      env, 60, dir.path());
  EXPECT_EQ(r.exitCode, vdtest::kExitMinusOne);
  EXPECT_EQ(r.out, "vInit() FAIL TO GET CWD\n");
}

// The Windows installation is written by the test support, not by the
// builder: its INI files must be the builder's.
TEST(TestInstallation, WindowsInstallationWritesTheBuildersIniFiles) {
#ifdef _WIN32
  GTEST_SKIP() << "Linux only: the builder these texts are held to is a bash script";
#else
  // Each option list is installed, and its three INI files are compared byte for byte with
  // InstallationIni for the same options. The cases are the defaults, empty values, two modes with
  // tuning options, and all modes without Java with sms.ini size -1.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--on", "none", "--version", "", "--db-type", ""},
      {"--on", "cronel,sms", "--version", "client", "--db-type", "sqlite", "--trace", "3",
       "--auto-reload", "-2", "--sms-ini-size", "99"},
      {"--on", "all", "--no-java", "--sms-ini-size", "-1"},
  };
  for (const std::vector<std::string> &options : cases) {
    std::string shown;
    // Each option is quoted in the trace, so an empty option still shows as ''.
    for (const std::string &o : options) shown += " '" + o + "'";
    SCOPED_TRACE("options" + shown);
    vdtest::Installation inst(options);
    for (const char *name : {"vd.ini", "debug.ini", "sms.ini"}) {
      EXPECT_EQ(vdtest::ReadFile(inst.rw() + "var/ini/" + name),
                vdtest::InstallationIni(options, name, inst.javaBin()))
          << name;
    }
  }
#endif
}

}  // namespace
