// Configuration loading inside the process: host probes, trace thresholds,
// job ranges, the service's trace file, the Java check and the environment a
// child of the loading process sees.
#include <gtest/gtest.h>

#include "installation.h"
#include "trace_file.h"

#include "common/text.h"
#include "daemon/config/context.h"
#include "daemon/config/environment.h"
#include "daemon/config/host_probe.h"
#include "daemon/config/init.h"
#include "daemon/config/java.h"
#include "platform/plat_registry.h"
#include "vd_trace.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using vdtest::NativePath;

// The variable's value, "(unset)" when the process has none.
std::string EnvOrUnset(const char *cpName) {
  const char *cp = getenv(cpName);
  return cp ? cp : "(unset)";
}

class Init : public ::testing::Test {
 protected:
  std::string savedCwd, savedPath;
  void SetUp() override {
    savedCwd = std::filesystem::current_path().string();
    savedPath = vdtest::GetEnv("PATH");
    vdtest::UnsetEnv("OS");
    vdtest::UnsetEnv("LD_LIBRARY_PATH");
    vForgetStartValues();  // each test loads with the PATH it sets first
    iConsoleLevel = 0;
    iFileLevel = 3;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::current_path(savedCwd, ec);
    if (ec) ADD_FAILURE() << "back to " << savedCwd << ": " << ec.message();
    vdtest::SetEnv("PATH", savedPath);
    vForgetStartValues();
    szTraceFile[0] = '\0';
    iConsoleLevel = 0;
    iFileLevel = 3;
  }
  void Load(DaemonContext *vd, std::vector<std::string> args) {
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    vInit(vd, static_cast<int>(args.size()), argv.data());
  }
};

TEST_F(Init, ThresholdsFromDebugIniAndOption) {
  vdtest::Installation inst({"--on", "none", "--trace", "3"});
  inst.Export();
  DaemonContext vd;
  Load(&vd, {"vd_main", "stop", "-v", "1"});
  EXPECT_EQ(iConsoleLevel, 1);
  EXPECT_EQ(iFileLevel, 3);
  Load(&vd, {"vd_main", "stop", "-v", "5"});
  EXPECT_EQ(iConsoleLevel, 5);
  EXPECT_EQ(iFileLevel, 5);
  iConsoleLevel = 0;
  Load(&vd, {"vd_main", "stop"});
  EXPECT_EQ(iConsoleLevel, 3);  // raised to debug.ini's level
  EXPECT_EQ(iFileLevel, 3);
}

TEST_F(Init, PathsPortsAndFlavour) {
  vdtest::Installation inst({"--on", "none"});
  inst.Export();
  std::filesystem::current_path(inst.rw());
  DaemonContext vd;
  Load(&vd, {"vd_main", "stop"});
  // No OS variable and no registry entry: the kernel's name. The current
  // directory's form gives the flavour; the Windows flavour counts its
  // pauses in milliseconds and stops the service through the service
  // manager.
#ifdef _WIN32
  EXPECT_EQ(vd.cSlash, '\\');
  EXPECT_EQ(vd.iRestartPause, 1000);
  EXPECT_EQ(vd.iWaitUnit, 1000);
  EXPECT_STREQ(vd.szOs, "Windows_NT");
  EXPECT_STREQ(vd.szCmdMain, "net stop vd_main");
#else
  EXPECT_EQ(vd.cSlash, '/');
  EXPECT_EQ(vd.iRestartPause, 1);
  EXPECT_EQ(vd.iWaitUnit, 1);
  EXPECT_STREQ(vd.szOs, "Linux");
  EXPECT_EQ(vd.szCmdMain, inst.varda() + "vd_main.exe -k all");
#endif
  EXPECT_EQ(vd.iAutoReload, 1);
  EXPECT_EQ(vd.szRoDir, inst.ro());
  EXPECT_EQ(vd.szRwDir, inst.rw());
  EXPECT_EQ(vd.szVardaBinDir, inst.varda());
  EXPECT_EQ(vd.szDbBinDir, inst.ro() + NativePath("bin/db/"));
  EXPECT_EQ(vd.szSmsBinDir, inst.ro() + NativePath("bin/sms/"));
  EXPECT_EQ(vd.szGuiBinDir, inst.ro() + NativePath("bin/gui/"));
  EXPECT_EQ(vd.szWorkDir, inst.rw() + NativePath("var/work/"));
  EXPECT_EQ(vd.szPidFile, inst.rw() + NativePath("var/work/vd_main.pid"));
  EXPECT_EQ(vd.szIniFile, inst.vdIni());
  EXPECT_EQ(szTraceFile, inst.traceFile());
  EXPECT_EQ(vd.szCwd, inst.rw().substr(0, inst.rw().size() - 1));
  EXPECT_STREQ(vd.szHost, "localhost");
  EXPECT_STREQ(vd.szPortStpd, "11001");
  EXPECT_STREQ(vd.szPortCtrl, "11301");
  EXPECT_STREQ(vd.szPortRmiDb, "11402");
  EXPECT_STREQ(vd.szSmsOpt, "-D");
  EXPECT_STREQ(vd.szMainMode, "stop");
  EXPECT_STREQ(vd.szSubMode, "all");
  EXPECT_EQ(strlen(vd.szStartTime), 14u);
}

TEST_F(Init, OverlongAndOddValuesKeepDefaults) {
  vdtest::Installation inst({"--on", "none"});
  inst.Export();
  std::string ini = vdtest::ReadFile(inst.vdIni());
  ini.replace(ini.find("auto_reload=1"), 13, "auto_reload=yes");
  ini.replace(ini.find("name=localhost"), 14, "name=");
  ini += "[SERVER]\ngv_port_db=" + std::string(100, '9') + "\n";
  vdtest::WriteFile(inst.vdIni(), ini);
  DaemonContext vd;
  Load(&vd, {"vd_main", "stop"});
  EXPECT_EQ(vd.iAutoReload, 1);
  EXPECT_STREQ(vd.szPortDb, "11201");
  EXPECT_STREQ(vd.szHost, "");  // present and empty empties the field
  const std::string log = vdtest::ReadFile(inst.traceFile());
  EXPECT_NE(log.find("vInit() WARNING [DAEMON] auto_reload 'yes' IS NO NUMBER, KEEPING 1"),
            std::string::npos);
}

// An options value that does not fit its field: loading keeps the default
// in the field, and the job it belongs to is refused rather than started
// with that default.
TEST_F(Init, OverlongOptionsRefuseTheirJob) {
  vdtest::Installation inst({"--on", "stpd,ctrl"});
  inst.Export();
  std::string ini = vdtest::ReadFile(inst.vdIni());
  ini += "[DAEMON]\nstpd_opt=" + std::string(64, 'o') + "\n";
  vdtest::WriteFile(inst.vdIni(), ini);
  DaemonContext vd;
  Load(&vd, {"vd_main", "stop"});
  EXPECT_STREQ(vd.szStpdOpt, "-D");
  EXPECT_STREQ(vd.szCmdStpd, "");
  EXPECT_EQ(std::string(vd.szCmdCtrld), inst.varda() + "vd_ctrld_main.exe -D");
}

TEST_F(Init, JobRangesBySubModeAndVersion) {
  struct Case {
    const char *version, *command, *target;
    int min, max, loops;
  } cases[] = {{"server", "reload", "main", 0, 4, 50}, {"server", "reload", "node", 4, 8, 50},
               {"client", "reload", "main", 7, 8, 10}, {"gui", "stop", nullptr, 7, 8, 10},
               {"", "stop", nullptr, 0, 8, 70}};
  for (const Case &c : cases) {
    vdtest::Installation inst({"--on", "none", "--version", c.version});
    inst.Export();
    DaemonContext vd;
    std::vector<std::string> args = {"vd_main", c.command};
    if (c.target) args.push_back(c.target);
    Load(&vd, args);
    EXPECT_EQ(vd.iJobMin, c.min) << c.version << " " << (c.target ? c.target : "");
    EXPECT_EQ(vd.iJobMax, c.max) << c.version;
    EXPECT_EQ(vd.iMaxLoops, c.loops) << c.version;
  }
}

TEST_F(Init, ServiceLoadUsesTheServiceTraceFile) {
  vdtest::Installation inst({"--on", "none"});
  inst.Export();
  DaemonContext vd;
  Load(&vd, {"vd_main", "vServiceMain"});
  EXPECT_STREQ(vd.szMainMode, "");
  EXPECT_EQ(szTraceFile, inst.rw() + NativePath("var/log/lgc/vd_main_service.lgc"));
}

TEST_F(Init, EnvironmentAChildSees) {
  vdtest::Installation inst({"--on", "rmi"});
  inst.Export();
  // A child of the loading process lists the environment it got: env(1) on
  // Linux, the command interpreter's "set" on Windows.
#ifdef _WIN32
  const std::string systemRoot = vdtest::GetEnv("SYSTEMROOT");
  const std::string start = systemRoot + "\\system32;" + systemRoot, javaHome = "C:\\jre";
  const std::vector<std::string> lister = {systemRoot + "\\system32\\cmd.exe", "/c", "set"};
#else
  const std::string start = "/usr/bin:/bin", javaHome = "/opt/jre";
  const std::vector<std::string> lister = {"/usr/bin/env"};
  vdtest::SetEnv("LD_LIBRARY_PATH", "/usr/lib/x");
#endif
  vdtest::SetEnv("PATH", start);
  vForgetStartValues();
  std::string ini = vdtest::ReadFile(inst.vdIni());
  ini.replace(ini.find("[JAVA]\n"), 7, "[JAVA]\njava_home=" + javaHome + "\n");
  vdtest::WriteFile(inst.vdIni(), ini);
  DaemonContext vd;
  Load(&vd, {"vd_main", "stop"});
  Load(&vd, {"vd_main", "stop"});  // a second load must not grow PATH or LD_LIBRARY_PATH
  vdtest::RunResult r = vdtest::Run(lister);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string env = "\n" + vdtest::UnixLineEnds(r.out);
  const std::string ro = inst.ro(), rw = inst.rw(), java = inst.javaBin();
  EXPECT_NE(env.find("\nORVANE=" + std::string(1, vdtest::kDirSep) + "\n"), std::string::npos)
      << env;
  EXPECT_NE(env.find("\nREZIDIV_INI=" + rw + NativePath("var/ini/rezidiv.ini") + "\n"),
            std::string::npos);
  EXPECT_NE(env.find("\nODBCINI=" + rw + NativePath("var/ini/odbc.ini") + "\n"),
            std::string::npos);
  EXPECT_NE(env.find("\nJAVA_HOME=" + javaHome + "\n"), std::string::npos);
  // The second load built on the start value, as the first did.
#ifdef _WIN32
  // The Windows flavour puts the GUI server's directory in front too, and
  // sets no library path: that is a Unix variable.
  const std::string path = ro + "bin\\varda\\;" + ro + "bin\\db\\;" + ro + "bin\\sms\\;" + ro +
                           "bin\\gui\\;" + java + ";" + start;
  EXPECT_NE(env.find("\nPATH=" + path + "\n"), std::string::npos) << env;
  EXPECT_EQ(env.find("\nLD_LIBRARY_PATH="), std::string::npos) << env;
#else
  const std::string dirs = ro + "bin/varda/:" + ro + "bin/db/:" + ro + "bin/sms/:/usr/bin:/bin:" +
                           java + ":";
  EXPECT_NE(env.find("\nPATH=" + dirs + "/usr/bin:/bin:/usr/local/pgsql/bin\n"),
            std::string::npos)
      << env;
  EXPECT_NE(env.find("\nLD_LIBRARY_PATH=" + ro + "bin/db:" + ro +
                     "bin/varda:/usr/local/pgsql/lib:/usr/lib/x:/opt/novell/lib\n"),
            std::string::npos)
      << env;
#endif
}

TEST_F(Init, LibraryPathWhenUnset) {
  vdtest::Installation inst({"--on", "none"});
  inst.Export();
  DaemonContext vd;
  Load(&vd, {"vd_main", "stop"});
#ifdef _WIN32
  EXPECT_EQ(EnvOrUnset("LD_LIBRARY_PATH"), "(unset)");  // a Unix variable only
#else
  EXPECT_EQ(EnvOrUnset("LD_LIBRARY_PATH"),
            inst.ro() + "bin/db/:" + inst.varda() + ":/usr/local/pgsql/lib:/opt/novell/lib");
#endif
}

TEST_F(Init, LibraryPathJoinsEachPieceOnce) {
#ifdef _WIN32
  GTEST_SKIP() << "LD_LIBRARY_PATH is built only in the Unix flavour (a current directory "
                  "of the form /...); that the Windows flavour leaves it unset or as it was "
                  "is checked by LibraryPathWhenUnset and ReloadsGiveTheSamePathBuiltOnTheStartValue";
#endif
  vdtest::Installation inst({"--on", "none"});
  inst.Export();
  const std::string ro = inst.ro();
  const std::string own = ro + "bin/db:" + ro + "bin/varda:/usr/local/pgsql/lib";
  struct Case {
    const char *os;    // OS variable, null: the kernel's name
    const char *prev;  // LD_LIBRARY_PATH before loading, null: unset
    std::string expected;
  } cases[] = {
      {"OSF1", "/old", ro + "bin/db/:" + ro + "bin/varda/:/var/opt/DAU100/connect/lib:/opt/novell/lib"},
      {nullptr, "", own + ":/opt/novell/lib"},
      // A directory ending in '=' is a value like any other.
      {nullptr, "/a=", own + ":/a=:/opt/novell/lib"},
      {nullptr, "/opt/novell/lib:/usr/local/pgsql/lib/:/x", ro + "bin/db:" + ro +
                                                             "bin/varda:/opt/novell/lib:/usr/local/pgsql/lib/:/x"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.prev ? c.prev : "(unset)");
    if (c.os) vdtest::SetEnv("OS", c.os); else vdtest::UnsetEnv("OS");
    if (c.prev) vdtest::SetEnv("LD_LIBRARY_PATH", c.prev); else vdtest::UnsetEnv("LD_LIBRARY_PATH");
    vForgetStartValues();
    DaemonContext vd;
    Load(&vd, {"vd_main", "stop"});
    ASSERT_NE(getenv("LD_LIBRARY_PATH"), nullptr);
    EXPECT_EQ(std::string(getenv("LD_LIBRARY_PATH")), c.expected);
  }
  vdtest::UnsetEnv("OS");
}

TEST_F(Init, WindowsFlavourEnvironment) {
  vdtest::TraceFile trace(2);
  DaemonContext vd{};
  vd.cSlash = '\\';
  iCopyText(vd.szRwDir, sizeof vd.szRwDir, "C:\\rw\\");
  iCopyText(vd.szVardaBinDir, sizeof vd.szVardaBinDir, "C:\\ro\\bin\\varda\\");
  iCopyText(vd.szDbBinDir, sizeof vd.szDbBinDir, "C:\\ro\\bin\\db\\");
  iCopyText(vd.szSmsBinDir, sizeof vd.szSmsBinDir, "C:\\ro\\bin\\sms\\");
  iCopyText(vd.szGuiBinDir, sizeof vd.szGuiBinDir, "C:\\ro\\bin\\gui\\");
  iCopyText(vd.szMainMode, sizeof vd.szMainMode, "status");
  const std::string dirs = "C:\\ro\\bin\\varda\\;C:\\ro\\bin\\db\\;C:\\ro\\bin\\sms\\;C:\\ro\\bin\\gui\\;";
  vdtest::SetEnv("PATH", "C:\\Windows");
  vForgetStartValues();
  vSetEnvironment(&vd);
  EXPECT_EQ(std::string(getenv("PATH")), dirs + "C:\\Windows");
  EXPECT_STREQ(getenv("ORVANE"), "\\");
  EXPECT_STREQ(getenv("REZIDIV_INI"), "C:\\rw\\var\\ini\\rezidiv.ini");
  EXPECT_STREQ(getenv("ODBCINI"), "C:\\rw\\var\\ini\\odbc.ini");
  EXPECT_EQ(getenv("LD_LIBRARY_PATH"), nullptr);  // a Unix variable only
  EXPECT_EQ(trace.Text().find("putenv() with"), std::string::npos);  // status writes none

  iCopyText(vd.szJavaBinDir, sizeof vd.szJavaBinDir, "C:\\jre\\bin");
  vd.szMainMode[0] = '\0';
  vSetEnvironment(&vd);  // built on the start value again, not on the last PATH
  const std::string path = "PATH=" + dirs + "C:\\jre\\bin;C:\\Windows";
  EXPECT_EQ("PATH=" + std::string(getenv("PATH")), path);
  EXPECT_TRUE(trace.Has("vInit() INFO putenv() with: '" + path + "'")) << trace.Text();
}

TEST_F(Init, LongPathIsCutBeforeTheDirectoriesGoInFront) {
  vdtest::Installation inst({"--on", "none", "--version", ""});
  inst.Export();
#ifdef _WIN32
  const std::string longPath = "C:\\windows;C:\\" + std::string(3000, 'p');
#else
  const std::string longPath = "/usr/bin:/" + std::string(3000, 'p');
#endif
  vdtest::SetEnv("PATH", longPath);
  vForgetStartValues();
  DaemonContext vd;
  Load(&vd, {"vd_main", "stop"});
  const std::string ro = inst.ro(), sep(1, vdtest::kPathListSep);
  std::string expected = "PATH=" + inst.varda() + sep + ro + NativePath("bin/db/") + sep + ro +
                         NativePath("bin/sms/") + sep;
#ifdef _WIN32
  // The Windows flavour adds the GUI server's directory and no system
  // directories of its own.
  expected += ro + "bin\\gui\\;" + longPath.substr(0, 1023);
#else
  expected += "/usr/bin:/bin:" + longPath.substr(0, 1023) + ":/usr/local/pgsql/bin";
#endif
  EXPECT_EQ("PATH=" + EnvOrUnset("PATH"), expected);
}

// The service reloads after every restart of a sub-daemon: each load gives
// the same PATH, which still ends with the value the process started with,
// and the same LD_LIBRARY_PATH.
TEST_F(Init, ReloadsGiveTheSamePathBuiltOnTheStartValue) {
  for (const char *version : {"", "server"}) {
    SCOPED_TRACE(version);
    vdtest::Installation inst({"--on", "none", "--version", version});
    inst.Export();
#ifdef _WIN32
    const std::string systemRoot = vdtest::GetEnv("SYSTEMROOT");
    const std::string start = systemRoot + "\\system32;" + systemRoot + ";" + std::string(900, 's');
    const std::string tail = ";" + start;
    // The Windows flavour leaves the library path as the process had it.
    const std::string lib = "/start/lib";
#else
    const std::string start = "/usr/local/sbin:/usr/sbin:/usr/bin:/sbin:/bin:" + std::string(900, 's');
    const std::string tail = ":" + start + ":/usr/local/pgsql/bin";
    const std::string lib = inst.ro() + "bin/db:" + inst.ro() +
                            "bin/varda:/usr/local/pgsql/lib:/start/lib:/opt/novell/lib";
#endif
    vdtest::SetEnv("PATH", start);
    vdtest::SetEnv("LD_LIBRARY_PATH", "/start/lib");
    vForgetStartValues();
    std::vector<std::string> paths, libs;
    for (int i = 0; i < 3; ++i) {
      DaemonContext vd;
      Load(&vd, {"vd_main", "vServiceStart"});
      paths.push_back(EnvOrUnset("PATH"));
      libs.push_back(EnvOrUnset("LD_LIBRARY_PATH"));
    }
    EXPECT_EQ(paths[1], paths[0]);
    EXPECT_EQ(paths[2], paths[0]);
    EXPECT_EQ(libs[0], lib);
    EXPECT_EQ(libs[2], libs[0]);
    ASSERT_GE(paths[0].size(), tail.size());
    EXPECT_EQ(paths[0].substr(paths[0].size() - tail.size()), tail);
    EXPECT_EQ(paths[0].rfind(inst.varda() + vdtest::kPathListSep, 0), 0u) << paths[0];
  }
}

// A root too long for a path below it is refused as a whole, as a root too
// long for its own field is: every path is then relative, none is cut or
// left empty on its own. One character less is taken; a data root too long
// only for the trace file keeps serving, without a trace file.
TEST_F(Init, RootWithoutRoomForItsPathsIsRefused) {
  // Only the main INI file is needed, named by the installation key in a
  // registry of the test's own.
  vdtest::TempDir root;
  vdtest::OwnRegistry ownRegistry(root.path());
  const std::string mainIni = root.file("varda.ini");
  ASSERT_EQ(iPlatRegSetString(kProductKey, "VD_INI", mainIni.c_str()), VD_REG_OK);
  const std::string s(1, vdtest::kDirSep);  // the flavour's separator
  // The warnings name the path below the root in its Unix form on both
  // flavours (the separator has one character in both).
  struct Case {
    size_t roLen, rwLen;
    std::string out;
    bool roKept, rwKept;
  } cases[] = {
      {4086, 10,
       "vInit() WARNING gv_ro OF 4086 CHARACTERS LEAVES NO ROOM FOR 'bin/varda/' BELOW IT (AT "
       "MOST 4085 CHARACTERS), IGNORED\n",
       false, true},
      {4085, 10, "", true, true},
      {10, 4071,
       "vInit() WARNING gv_rw OF 4071 CHARACTERS LEAVES NO ROOM FOR 'var/tmp/vd_java_check.tmp' "
       "BELOW IT (AT MOST 4070 CHARACTERS), IGNORED\n",
       true, false},
      {10, 4070,
       "vInit() WARNING TRACE FILE vd_main.lgc BELOW gv_rw DOES NOT FIT (AT MOST 1023 "
       "CHARACTERS), NO TRACE FILE\n",
       true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.roLen) + " " + std::to_string(c.rwLen));
    const std::string ro = s + std::string(c.roLen - 2, 'o') + s;
    const std::string rw = s + std::string(c.rwLen - 2, 'w') + s;
    vdtest::WriteFile(mainIni, "[PATHES]\ngv_ro=" + ro + "\ngv_rw=" + rw + "\n");
    DaemonContext vd;
    vdtest::CaptureStdio cap;
    Load(&vd, {"vd_main", "stop"});
    cap.Stop();
    EXPECT_EQ(cap.out(), c.out);
    EXPECT_EQ(vd.szRoDir, c.roKept ? ro : "");
    EXPECT_EQ(vd.szVardaBinDir, (c.roKept ? ro : "") + "bin" + s + "varda" + s);
    EXPECT_EQ(vd.szRwDir, c.rwKept ? rw : "");
    EXPECT_EQ(vd.szWorkDir, (c.rwKept ? rw : "") + "var" + s + "work" + s);
    EXPECT_EQ(vd.szPidFile, (c.rwKept ? rw : "") + "var" + s + "work" + s + "vd_main.pid");
    EXPECT_EQ(vd.szIniFile, (c.rwKept ? rw : "") + "var" + s + "ini" + s + "vd.ini");
  }
}

TEST_F(Init, HostProbes) {
  vdtest::Installation inst({"--on", "none"});
  inst.Export();
  char out[kPathWidth + 1];
  out[kPathWidth] = '#';
  vdtest::SetEnv("OS", "Windows_NT");
  ASSERT_EQ(iOsStuff("get_os", out, 0), 0);
  EXPECT_STREQ(out, "Windows_NT");
  vdtest::UnsetEnv("OS");
  // The system's version entry names the operating system when OS is unset.
#ifdef _WIN32
  // Written in the machine's registry (the Wine prefix's), which has no such
  // entry of its own, and taken away again at the end.
  const char kSystemKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";
  if (!vdtest::GetMachineRegistryText(kSystemKey, "Version").empty())
    GTEST_SKIP() << "this machine's registry has a Version entry of its own";
  struct RemoveVersion {
    const char *cpKey;
    ~RemoveVersion() { iPlatRegDeleteValue(cpKey, "Version"); }
  } removeVersion{kSystemKey};
  ASSERT_EQ(iPlatRegSetString(kSystemKey, "Version", "SunOS"), VD_REG_OK);
#else
  vdtest::Run({inst.varda() + "vd_reg", "add", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion",
               "/v", "Version", "/t", "REG_SZ", "/d", "SunOS", "/f"},
              inst.env());
#endif
  ASSERT_EQ(iOsStuff("get_os", out, 0), 0);
  EXPECT_STREQ(out, "SunOS");
  EXPECT_EQ(iOsStuff("get_other", out, 0), -1);
  ASSERT_EQ(iOsStuff("get_vardir", nullptr, 0), 0);
  EXPECT_EQ(out[kPathWidth], '#');

  // A main INI file without gv_rw.
  const std::string mainIni = inst.root() + NativePath("/varda.ini");
  vdtest::WriteFile(mainIni, "[Pathes]\nGV_RO=/x/\n");
  vdtest::CaptureStdio cap;
  EXPECT_EQ(iOsStuff("get_bindir", out, 0), 0);  // names match without regard to case
  EXPECT_EQ(iOsStuff("get_vardir", out, 0), -1);
  cap.Stop();
  EXPECT_STREQ(out, "/x/");
  EXPECT_EQ(cap.out(), "iOsStuff() COULD NOT GET gv_rw FROM " + mainIni + "\n");
}

// Inside the service the console level is 1 and the trace file is set: the
// report of an unreadable registry is one line on standard output and one in
// the trace file, as on the command line it is one line on standard output.
TEST_F(Init, UnreadableRegistryReportReachesConsoleOnceAndTrace) {
#ifdef _WIN32
  GTEST_SKIP() << "an unreadable registry is a damaged database file of the Linux registry "
                  "store ($VD_REGISTRY); the Windows registry is the system's";
#endif
  vdtest::TempDir dir;
  vdtest::WriteFile(dir.file("text.db"), std::string(4096, 'x'));
  vdtest::SetEnv("VD_REGISTRY", dir.file("text.db").c_str());
  const std::string line = "iOsStuff() COULD NOT GET gv_rw: REGISTRY NOT READABLE: registry "
                           "database '" + dir.file("text.db") + "': file is not a database";
  for (int console : {0, 1, 3}) {
    SCOPED_TRACE(console);
    vdtest::TraceFile trace(1);
    iConsoleLevel = console;
    char out[kPathWidth] = "kept";
    vdtest::CaptureStdio cap;
    EXPECT_EQ(iOsStuff("get_vardir", out, 0), -1);
    cap.Stop();
    EXPECT_STREQ(out, "kept");
    EXPECT_EQ(cap.out(), line + "\n");
    EXPECT_TRUE(trace.Has(line)) << trace.Text();
  }
  vdtest::UnsetEnv("VD_REGISTRY");
}

TEST_F(Init, JavaBinDirSources) {
  // Java's registry entries, written where the loading reads them: a
  // registry of the test's own on Linux, the machine's (the Wine prefix's)
  // on Windows, where they are taken away again at the end.
  vdtest::TempDir dir;
  vdtest::SetEnv("VD_REGISTRY", dir.file("registry.db"));
  const std::string jre = "Software\\JavaSoft\\Java Runtime Environment";
  char text[256];
  VdRegValue value;
  if (iPlatRegGetValue(jre.c_str(), "CurrentVersion", &value, text, sizeof text) == VD_REG_OK) {
    vdtest::UnsetEnv("VD_REGISTRY");
    GTEST_SKIP() << "this machine has Java's registry entries of its own";
  }
  struct RemoveJreKey {
    std::string key;
    ~RemoveJreKey() {
      iPlatRegDeleteKey((key + "\\1.8").c_str());
      iPlatRegDeleteValue(key.c_str(), "CurrentVersion");
      vdtest::UnsetEnv("VD_REGISTRY");
    }
  } removeJreKey{jre};
  ASSERT_EQ(iPlatRegSetString(jre.c_str(), "CurrentVersion", "1.8"), VD_REG_OK);
  ASSERT_EQ(iPlatRegSetString((jre + "\\1.8").c_str(), "JavaHome", "C:\\jre8"), VD_REG_OK);
  const std::string noBinDir = dir.file("plain.ini");
  vdtest::WriteFile(noBinDir, "[PATHES]\n");
  const std::string javaBin = dir.path() + "/java/bin/";
  const std::string withBinDir = dir.file("vd.ini");
  vdtest::WriteFile(withBinDir, "[PATHES]\nvd_java_bindir=" + javaBin + "\n");
  struct Case {
    char slash;
    std::string ini;
    const char *binDir;
    std::vector<std::string> lines;
  } cases[] = {
      {'\\', noBinDir, "C:\\jre8\\bin",
       {"vGetJavaBinDir() INFO Java CurrentVersion: '1.8'", "vGetJavaBinDir() INFO JavaHome: 'C:\\jre8'",
        "vGetJavaBinDir() INFO JavaBinDir: 'C:\\jre8\\bin'"}},
      // The INI entry wins: the registry is not read.
      {'\\', withBinDir, nullptr,
       {"vGetJavaBinDir() INFO JavaBinDir from vd.ini [PATHES] vd_java_bindir: '" + javaBin + "'"}},
      {'/', noBinDir, "", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ini + " " + c.slash);
    vdtest::TraceFile trace(2);
    DaemonContext vd{};
    vd.cSlash = c.slash;
    iCopyText(vd.szIniFile, sizeof vd.szIniFile, c.ini.c_str());
    vGetJavaBinDir(&vd);
    EXPECT_EQ(vd.szJavaBinDir, c.binDir ? std::string(c.binDir) : javaBin);
    std::string expected;
    for (const std::string &line : c.lines) expected += line + "\n";
    std::string text = trace.Text(), lines;
    for (size_t pos = 0; (pos = text.find("] ", pos)) != std::string::npos;) {
      size_t nl = text.find('\n', pos);
      lines += text.substr(pos + 2, nl + 1 - pos - 2);
      pos = nl;
    }
    EXPECT_EQ(lines, expected);
  }
}

class JavaCheck : public Init {
 protected:
  vdtest::TempDir dir;
  DaemonContext vd{};
  void Prepare(int javaExit, const char *exitOnFail) {
    // The Java the check finds first on PATH.
    vdtest::StandinCopy(dir.file("java") + vdtest::kExeSuffix,
                        {"exit:" + std::to_string(javaExit)});
    vdtest::SetEnv("PATH", dir.path() + vdtest::kPathListSep + savedPath);
    std::filesystem::create_directory(dir.file("var"));
    std::filesystem::create_directory(dir.file("var/tmp"));
    std::filesystem::create_directory(dir.file("var/ini"));
    vdtest::WriteFile(dir.file("var/ini/vd.ini"),
                      exitOnFail ? std::string("[JAVA]\njava_exit_on_fail=") + exitOnFail + "\n"
                                 : "[JAVA]\n");
    vd.cSlash = vdtest::kDirSep;
    iCopyText(vd.szRwDir, sizeof vd.szRwDir, (dir.path() + vdtest::kDirSep).c_str());
    iCopyText(vd.szIniFile, sizeof vd.szIniFile, dir.file("var/ini/vd.ini").c_str());
    iConsoleLevel = 1;
  }
};

TEST_F(JavaCheck, WorkingJavaGoesOn) {
  Prepare(0, "yes");
  vdtest::CaptureStdio cap;
  vCheckJava(&vd);
  cap.Stop();
  EXPECT_EQ(cap.out(), "");
}

TEST_F(JavaCheck, FailingJavaGoesOnUnlessExactlyYes) {
  for (const char *value : {"Yes", "1", static_cast<const char *>(nullptr)}) {
    Prepare(3, value);
    vdtest::CaptureStdio cap;
    vCheckJava(&vd);
    cap.Stop();
    const std::string v = value ? value : "";
    EXPECT_EQ(cap.out().rfind("vCheckJava() Status 3 > FATAL FOUND NO VALID JAVA IN SYSTEM PATH. "
                              "EXITING\nvCheckJava() call vShowSettings\nos=\n",
                              0),
              0u)
        << cap.out();
    EXPECT_NE(cap.out().find("vCheckJava() vd.ini [JAVA] java_exit_on_fail [" + v + "] >> go on\n"),
              std::string::npos);
  }
}

TEST_F(JavaCheck, FailingJavaWithYesEndsTheProcess) {
  Prepare(1, "yes");
  // The status -1: 255 on POSIX, the whole 32-bit code on Windows.
  EXPECT_EXIT(vCheckJava(&vd), ::testing::ExitedWithCode(vdtest::kExitMinusOne), "");
}

}  // namespace
