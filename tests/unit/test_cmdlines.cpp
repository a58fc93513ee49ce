// Sub-daemon command lines in both flavours, and the switch rules.
#include <gtest/gtest.h>

#include "test_support.h"

#include "common/text.h"
#include "daemon/config/cmdlines.h"
#include "daemon/config/context.h"
#include "vd_time.h"
#include "vd_trace.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class CmdLines : public ::testing::Test {
 protected:
  vdtest::TempDir dir;
  DaemonContext vd{};
  std::string log;

  void SetUp() override {
    log = dir.file("trace.lgc");
    iCopyText(szTraceFile, sizeof szTraceFile, log.c_str());
    iConsoleLevel = 0;
    iFileLevel = 3;
    vdtest::UnsetEnv("JAVA_HOME");
  }
  // Clears the trace file name, which points into dir, before the fixture's members and so dir
  // itself are destroyed.
  void TearDown() override { szTraceFile[0] = '\0'; }

  // A context as loading has it up to the command step, in one flavour.
  void Flavour(char c, const std::string &vdIni) {
    // Resets the whole context, so each call (several per test in the table tests) starts from an
    // empty DaemonContext. For '/' the rw directory is dir, so files the code looks for under
    // var/ini, such as sms.ini, live in the test's own directory. The Windows rw path is never
    // touched on disk.
    vd = DaemonContext{};
    vd.cSlash = c;
    const std::string s(1, c);
    const std::string ro = c == '/' ? "/opt/ro/" : "C:\\ro\\";
    const std::string rw = c == '/' ? dir.path() + "/" : "C:\\rw\\";
    iCopyText(vd.szRoDir, sizeof vd.szRoDir, ro.c_str());
    iCopyText(vd.szRwDir, sizeof vd.szRwDir, rw.c_str());
    // Each bin directory is ro, "bin", the job's name and a trailing separator, e.g.
    // "/opt/ro/bin/varda/" or "C:\ro\bin\varda\".
    iCopyText(vd.szVardaBinDir, sizeof vd.szVardaBinDir, (ro + "bin" + s + "varda" + s).c_str());
    iCopyText(vd.szDbBinDir, sizeof vd.szDbBinDir, (ro + "bin" + s + "db" + s).c_str());
    iCopyText(vd.szSmsBinDir, sizeof vd.szSmsBinDir, (ro + "bin" + s + "sms" + s).c_str());
    iCopyText(vd.szGuiBinDir, sizeof vd.szGuiBinDir, (ro + "bin" + s + "gui" + s).c_str());
    iCopyText(vd.szHost, sizeof vd.szHost, "localhost");
    iCopyText(vd.szPortRmi, sizeof vd.szPortRmi, "11401");
    iCopyText(vd.szPortRmiDb, sizeof vd.szPortRmiDb, "11402");
    iCopyText(vd.szSubMode, sizeof vd.szSubMode, "all");
    // All four option fields start as "-D", which is why the built commands end in " -D" unless a
    // test overrides a field.
    for (char *opt : {vd.szSmsOpt, vd.szStpdOpt, vd.szPassdOpt, vd.szCtrldOpt})
      iCopyText(opt, kModeWidth, "-D");
    // vd.ini is written fresh on each call; the sqlite test reads it back to see what the code
    // changed in it.
    std::string ini = dir.file("vd.ini");
    vdtest::WriteFile(ini, vdIni);
    iCopyText(vd.szIniFile, sizeof vd.szIniFile, ini.c_str());
  }

  // Reduces the trace to its message bodies by dropping everything up to and including the first
  // "] " on each line. A line without that marker is kept whole. Every line is given back with
  // "\n", so expectations can compare whole lines.
  std::string Trace() {
    std::string text = vdtest::ReadFile(log), out;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t nl = text.find('\n', pos);
      std::string line = text.substr(pos, nl - pos);
      size_t body = line.find("] ");
      out += (body == std::string::npos ? line : line.substr(body + 2)) + "\n";
      pos = nl + 1;
    }
    return out;
  }
};

// Every job switched on, with the database type OpenAccess.
const char kAllOn[] =
    "[DAEMON]\ncronel=on\ndb=on\nqm=on\nrmi=on\nsms=on\nstpd=on\npassd=on\nctrl=on\n"
    "[Params]\ngv_db_type=OpenAccess\n";

// The date as iSetTime formats "d-m-Y", the same way it appears in the expected qm submit command.
std::string Today() {
  char s[128] = "";
  iSetTime("d-m-Y", s);
  return s;
}

// Expects the Windows flavour: the stop mode gives "net stop vd_main", the qm tools carry ".exe",
// no output redirection is appended, and the rmi server runs as SYSTEM. The two blanks after
// java.exe come from the empty java options.
TEST_F(CmdLines, WindowsFlavour) {
  // sms stays off: its sms.ini cannot exist at a Windows path here.
  std::string ini = kAllOn;
  ini.replace(ini.find("sms=on"), 6, "sms=no");
  Flavour('\\', ini);
  iCopyText(vd.szMainMode, sizeof vd.szMainMode, "stop");
  vBuildCommands(&vd);
  const std::string v = "C:\\ro\\bin\\varda\\";
  EXPECT_STREQ(vd.szCmdMain, "net stop vd_main");
  EXPECT_EQ(vd.szCmdCronel, v + "vd_cronel.exe");
  EXPECT_EQ(vd.szCmdQm, v + "vd_qm_main.exe");
  EXPECT_EQ(vd.szCmdQmInit, v + "vd_qm.exe init qu_all 20");
  EXPECT_EQ(vd.szCmdQmSubmit, v + "vd_qm.exe submit qu_all 00:00 " + Today() +
                                  " 10 VD_STARTUP " + v + "vd_startup.exe");
  EXPECT_STREQ(vd.szCmdDb, "C:\\ro\\bin\\db\\vd_db_main.exe");
  EXPECT_STREQ(vd.szCmdRmi,
               "java.exe  -classpath \"C:\\ro\\bin\\gui\\vd_rmigui.jar\" "
               "-Djava.rmi.server.hostname=localhost "
               "-Djava.security.policy=\"C:\\rw\\var\\ini\\vd_java.policy\" "
               "varda.gui.server.GUIServer -uSYSTEM -c11401 -d11402 -v7");
  EXPECT_STREQ(vd.szCmdStpd, "C:\\ro\\bin\\sms\\vd_stpd_main.exe -D");
  EXPECT_STREQ(vd.szCmdPassd, "C:\\ro\\bin\\sms\\vd_passd.exe -D");
  EXPECT_EQ(vd.szCmdCtrld, v + "vd_ctrld_main.exe -D");
  EXPECT_STREQ(vd.szCmdSms, "");
}

// The [JAVA] keys supply the interpreter, options and JAVA_HOME. The 100-byte sms.ini lets the sms
// job be built. Restart mode with sub mode qm gives "vd_main.exe -i qm", and most commands end
// with q, which sends their output to /dev/null.
TEST_F(CmdLines, UnixFlavour) {
  Flavour('/', std::string(kAllOn) + "[JAVA]\njava_options=-Xmx64m\njava_interpreter=/j/java\n"
                                     "java_home=/j\n");
  std::filesystem::create_directories(dir.path() + "/var/ini");
  vdtest::WriteFile(dir.path() + "/var/ini/sms.ini", std::string(100, '#'));
  iCopyText(vd.szMainMode, sizeof vd.szMainMode, "restart");
  iCopyText(vd.szSubMode, sizeof vd.szSubMode, "qm");
  iCopyText(vd.szSmsOpt, sizeof vd.szSmsOpt, "-D -x");
  vBuildCommands(&vd);
  const std::string v = "/opt/ro/bin/varda/", q = " >/dev/null 2>&1";
  EXPECT_EQ(vd.szCmdMain, v + "vd_main.exe -i qm");
  EXPECT_EQ(vd.szCmdCronel, v + "vd_cronel.exe");
  EXPECT_EQ(vd.szCmdQm, v + "vd_qm_main.exe " + q);
  EXPECT_EQ(vd.szCmdQmInit, v + "vd_qm init qu_all 20 " + q);
  EXPECT_EQ(vd.szCmdQmSubmit,
            v + "vd_qm submit qu_all 00:00 " + Today() + " 10 VD_STARTUP " + v + "vd_startup " + q);
  EXPECT_EQ(vd.szCmdDb, "/opt/ro/bin/db/vd_db_main.exe " + q);
  EXPECT_EQ(vd.szCmdRmi, "/j/java -Xmx64m -classpath \"/opt/ro/bin/gui/vd_rmigui.jar\" "
                         "-Djava.rmi.server.hostname=localhost -Djava.security.policy=\"" +
                             dir.path() +
                             "/var/ini/vd_java.policy\" varda.gui.server.GUIServer -uroot "
                             "-c11401 -d11402 -v7");
  // Not put into the background: the daemon supervises the process itself.
  EXPECT_STREQ(vd.szCmdSms, "/opt/ro/bin/sms/vd_sms_main.exe -D -x </dev/null >/dev/null 2>&1");
  EXPECT_STREQ(vd.szCmdStpd, "/opt/ro/bin/sms/vd_stpd_main.exe -D");
  EXPECT_EQ(vd.szCmdCtrld, v + "vd_ctrld_main.exe -D");
  ASSERT_NE(getenv("JAVA_HOME"), nullptr);
  EXPECT_STREQ(getenv("JAVA_HOME"), "/j");
  EXPECT_NE(Trace().find("vInit() INFO JAVA_HOME 'JAVA_HOME=/j'\n"), std::string::npos);
}

// Only the exact lowercase "on" switches a job on. So "ON" leaves cronel off, and "stpd=on " with
// its trailing blank leaves stpd off. qm stays empty because rmi is off, and szCmdMain is empty
// since no main mode was set. The expected trace fixes both the order and the count of lines.
TEST_F(CmdLines, SwitchRulesAndTraceLines) {
  Flavour('/',
          "[DAEMON]\ncronel=ON\nqm=on\nrmi=off\nstpd=on \npassd=on\n"
          "db=off\n[Params]\ngv_db_type=postgres\n");
  vBuildCommands(&vd);
  EXPECT_STREQ(vd.szCmdCronel, "");
  EXPECT_STREQ(vd.szCmdQm, "");  // qm needs rmi
  EXPECT_STREQ(vd.szCmdQmInit, "");
  EXPECT_STREQ(vd.szCmdStpd, "");
  EXPECT_STREQ(vd.szCmdDb, "");
  EXPECT_STREQ(vd.szDbType, "postgres");
  EXPECT_STREQ(vd.szCmdPassd, "/opt/ro/bin/sms/vd_passd.exe -D");
  EXPECT_STREQ(vd.szCmdMain, "");
  EXPECT_EQ(Trace(),
            "vInit() INFO MODE 'cronel' SWITCHED OFF\n"
            "vInit() INFO MODE 'qm' CMD:''\n"
            "vInit() INFO MODE 'qm' SUB CMD:''\n"
            "vInit() INFO MODE 'qm' SUB CMD:''\n"
            "vInit() got gv_db_type 'postgres'\n"
            "vInit() INFO MODE 'db' SWITCHED OFF\n"
            "vInit() INFO MODE 'rmi' SWITCHED OFF\n"
            "vInit() INFO MODE 'stpd' SWITCHED OFF\n"
            "vInit() INFO MODE 'passd' CMD:'/opt/ro/bin/sms/vd_passd.exe -D'\n");
}

// With an empty [DAEMON] section only qm gets a trace line; the other absent jobs write nothing.
TEST_F(CmdLines, QmAbsentIsTracedOff) {
  Flavour('/', "[DAEMON]\n");
  vBuildCommands(&vd);
  EXPECT_EQ(Trace(), "vInit() INFO MODE 'qm' SWITCHED OFF\n");
}

// Each case names a flavour and a gv_db_type (none, unknown or postgres). It gives the expected db
// command, the stored type and a level-1 line to look for, where null skips the trace check. A
// missing or unknown type falls back to the OpenAccess daemon.
TEST_F(CmdLines, DatabaseTypes) {
  struct Case {
    char flavour;
    const char *type;  // null: no key
    const char *cmd, *dbType, *level1;
  } cases[] = {
      {'/', nullptr, "/opt/ro/bin/db/vd_db_main.exe  >/dev/null 2>&1", "OpenAccess",
       "vInit() Got unknown gv_db_type ''"},
      {'/', "Oracle", "/opt/ro/bin/db/vd_db_main.exe  >/dev/null 2>&1", "OpenAccess",
       "vInit() Got unknown gv_db_type 'Oracle'"},
      {'/', "postgres", "/opt/ro/bin/varda/vd_postgres", "postgres", nullptr},
      {'\\', "postgres", "", "postgres", "vInit() gv_db_type 'postgres' not yet supported"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type ? c.type : "(none)");
    Flavour(c.flavour, std::string("[DAEMON]\ndb=on\n[Params]\n") +
                           (c.type ? std::string("gv_db_type=") + c.type + "\n" : ""));
    // Empties the trace before each build, so Trace() holds only this case's lines.
    vdtest::WriteFile(log, "");
    vBuildCommands(&vd);
    EXPECT_STREQ(vd.szCmdDb, c.cmd);
    EXPECT_STREQ(vd.szDbType, c.dbType);
    if (c.level1) {
      EXPECT_NE(Trace().find(std::string(c.level1) + "\n"), std::string::npos);
    }
  }
}

// With sqlite the code empties the db command and rewrites vd.ini. Only db=on becomes db=off;
// every other byte of the file is expected back unchanged.
TEST_F(CmdLines, SqliteSwitchesTheDatabaseDaemonOffInVdIni) {
  Flavour('/', "[SETUP]\nversion=server\n[DAEMON]\ncronel=off\ndb=on\nqm=off\n"
               "[Params]\ngv_db_type=sqlite\n");
  vBuildCommands(&vd);
  EXPECT_STREQ(vd.szCmdDb, "");
  EXPECT_EQ(vdtest::ReadFile(vd.szIniFile),
            "[SETUP]\nversion=server\n[DAEMON]\ncronel=off\ndb=off\nqm=off\n"
            "[Params]\ngv_db_type=sqlite\n");
  std::string trace = Trace();
  EXPECT_NE(trace.find("vInit() ATTENTION: DB type 'sqlite' does not need a DB daemon\n"
                       "vInit() Switch [DAEMON] db=off in '" +
                       std::string(vd.szIniFile) + "'\nvInit() INFO MODE 'db' CMD:''\n"),
            std::string::npos);
  // The next load finds it switched off.
  vdtest::WriteFile(log, "");
  // The copy keeps szIniFile, so the second build reads the rewritten file. It starts without the
  // type the first build stored. It must then trace db as switched off and must not repeat the
  // ATTENTION line.
  DaemonContext again = vd;
  again.szDbType[0] = '\0';
  vBuildCommands(&again);
  EXPECT_NE(Trace().find("vInit() INFO MODE 'db' SWITCHED OFF\n"), std::string::npos);
  EXPECT_EQ(Trace().find("ATTENTION"), std::string::npos);
}

// A 600-character interpreter pushes the rmi command past its field. A 1002-character varda bin
// directory does the same to the ctrl command even though its 63-character option fits. Each
// refused job gets its own ERROR line and an empty command.
TEST_F(CmdLines, CommandsThatDoNotFitAreRefused) {
  std::string longInterp(600, 'j');
  Flavour('/', "[DAEMON]\nrmi=on\nctrl=on\n[JAVA]\njava_interpreter=" + longInterp + "\n");
  std::string longOpt(63, 'o');
  iCopyText(vd.szCtrldOpt, sizeof vd.szCtrldOpt, longOpt.c_str());
  std::string longDir = "/" + std::string(1000, 'd') + "/";
  iCopyText(vd.szVardaBinDir, sizeof vd.szVardaBinDir, longDir.c_str());
  vBuildCommands(&vd);
  EXPECT_STREQ(vd.szCmdRmi, "");    // beyond its 512-byte field
  EXPECT_STREQ(vd.szCmdCtrld, "");  // fits its field, but not the working command
  std::string trace = Trace();
  EXPECT_NE(trace.find("vInit() ERROR MODE 'rmi' COMMAND DOES NOT FIT ITS FIELD, SWITCHED OFF\n"),
            std::string::npos);
  EXPECT_NE(trace.find("vInit() ERROR MODE 'ctrl' COMMAND DOES NOT FIT ITS FIELD, SWITCHED OFF\n"),
            std::string::npos);
}

// A value a command is built from that does not fit its field refuses the
// job: no default steps in, the command stays empty and one level-1 line
// names the key. One character less fits.
TEST_F(CmdLines, ValuesThatDoNotFitRefuseTheirJob) {
  // field returns the command field of the case's job, so one loop can check different jobs.
  struct Case {
    const char *mode, *section, *key;
    size_t most;  // longest value that fits
    char *(*field)(DaemonContext &);
  } cases[] = {
      {"rmi", "[JAVA]", "java_options", 511, [](DaemonContext &v) { return v.szCmdRmi; }},
      {"sms", "[DAEMON]", "sms_opt", 63, [](DaemonContext &v) { return v.szCmdSms; }},
      {"stpd", "[DAEMON]", "stpd_opt", 63, [](DaemonContext &v) { return v.szCmdStpd; }},
      {"passd", "[DAEMON]", "passd_opt", 63, [](DaemonContext &v) { return v.szCmdPassd; }},
      {"ctrl", "[DAEMON]", "ctrld_opt", 63, [](DaemonContext &v) { return v.szCmdCtrld; }},
  };
  // sms.ini is written once for all cases, because the sms job is only built when it exists under
  // the rw directory.
  std::filesystem::create_directories(dir.file("var/ini"));
  vdtest::WriteFile(dir.file("var/ini/sms.ini"), std::string(200, '#'));
  for (const Case &c : cases) {
    // The first two lengths are refused and the last fits. For sms_opt that means 64 and 263
    // characters refused, then 63 accepted.
    for (size_t len : {c.most + 1, c.most + 200, c.most}) {
      SCOPED_TRACE(std::string(c.key) + " " + std::to_string(len));
      const std::string value(len, 'o');
      // The key stands in its section; the job beside it is unaffected.
      const std::string other = std::string(c.mode) == "ctrl" ? "stpd" : "ctrl";
      // The section line is added only outside [DAEMON], since the text already opens that
      // section. For rmi this gives "[DAEMON]\nrmi=on\nctrl=on\n[JAVA]\njava_options=o…\n".
      Flavour('/', "[DAEMON]\n" + std::string(c.mode) + "=on\n" + other + "=on\n" +
                       (std::string(c.section) == "[DAEMON]" ? "" : std::string(c.section) + "\n") +
                       c.key + "=" + value + "\n");
      // Loading kept the default in the options field, as it does for a
      // value that does not fit.
      vdtest::WriteFile(log, "");
      vBuildCommands(&vd);
      const std::string trace = Trace();
      // The exact level-1 refusal line names the measured length and the limit, e.g. "(64
      // CHARACTERS, AT MOST 63)". The INFO line with the empty command must follow it directly.
      const std::string refusal = "vInit() ERROR MODE '" + std::string(c.mode) + "' " + c.section +
                                  " " + c.key + " IN '" + vd.szIniFile + "' IS TOO LONG (" +
                                  std::to_string(len) + " CHARACTERS, AT MOST " +
                                  std::to_string(c.most) + "), SWITCHED OFF\n";
      if (len > c.most) {
        EXPECT_STREQ(c.field(vd), "");
        EXPECT_NE(trace.find(refusal + "vInit() INFO MODE '" + c.mode + "' CMD:''\n"),
                  std::string::npos)
            << trace;
      } else {
        EXPECT_EQ(trace.find(" IS TOO LONG ("), std::string::npos) << trace;
        // The options fit; the whole GUI command with them does not.
        if (std::string(c.mode) != "rmi") {
          EXPECT_STRNE(c.field(vd), "");
        }
      }
      const std::string otherCmd = other == "ctrl" ? vd.szCmdCtrld : vd.szCmdStpd;
      EXPECT_NE(otherCmd, "");
    }
  }
}

}  // namespace
