#include "daemon/config/cmdlines.h"

#include "common/text.h"
#include "daemon/config/init_util.h"
#include "daemon/config/jobs.h"
#include "daemon/config/process_end.h"
#include "platform/plat_env.h"
#include "vd_inifile.h"
#include "vd_time.h"
#include "vd_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char kQuiet[] = " >/dev/null 2>&1";
constexpr int kMinSmsIniSize = 100;

// JAVA_HOME stays in the environment after loading returns.
char gszJavaHome[kPathWidth + 16];

// The switch of a job: 1 on, 0 present but not "on", -1 absent.
int iSwitch(const DaemonContext *spVD, const char *cpKey) {
  char szValue[kModeWidth] = "";
  int r = iReadIniField(spVD->szIniFile, "[DAEMON]", cpKey, szValue, sizeof szValue);
  if (r == 0) return -1;
  return r == 1 && strcmp(szValue, "on") == 0 ? 1 : 0;
}

// Formats a command into its field. A command that does not fit its field
// or the working command it is started from is refused: the field stays
// empty, so the job stays switched off.
VD_PRINTF_FORMAT(4, 5) void vFormatCommand(const char *cpMode, char *cpField,
                                                           size_t iWidth, const char *cpFormat,
                                                           ...) {
  va_list ap;
  va_start(ap, cpFormat);
  int r = iFormatTextV(cpField, iWidth, cpFormat, ap);
  va_end(ap);
  size_t iLen = strlen(cpField);
  if (r != 0 || iLen >= static_cast<size_t>(kWorkCmdWidth)) {
    vTrace(1, "vInit() ERROR MODE '%s' COMMAND DOES NOT FIT ITS FIELD, SWITCHED OFF", cpMode);
    cpField[0] = '\0';
  }
}

void vTraceCmd(const char *cpMode, const char *cpCmd) {
  vTrace(2, "vInit() INFO MODE '%s' CMD:'%s'", cpMode, cpCmd);
}

void vTraceOff(const char *cpMode) { vTrace(2, "vInit() INFO MODE '%s' SWITCHED OFF", cpMode); }

void vBuildMain(DaemonContext *spVD) {
  const bool bStop = strcmp(spVD->szMainMode, "stop") == 0;
  const bool bStart =
      strcmp(spVD->szMainMode, "start") == 0 || strcmp(spVD->szMainMode, "restart") == 0;
  if (!bStop && !bStart) return;
  if (!bUnixFlavour(spVD))
    vFormatCommand("main", spVD->szCmdMain, sizeof spVD->szCmdMain, "net %s %s",
                   bStop ? "stop" : "start", kServiceName);
  else
    vFormatCommand("main", spVD->szCmdMain, sizeof spVD->szCmdMain, "%s%s %s %s",
                   spVD->szVardaBinDir, "vd_main.exe", bStop ? "-k" : "-i", spVD->szSubMode);
}

void vBuildCronel(DaemonContext *spVD) {
  int s = iSwitch(spVD, "cronel");
  if (s < 0) return;
  if (s == 0) return vTraceOff("cronel");
  vFormatCommand("cronel", spVD->szCmdCronel, sizeof spVD->szCmdCronel, "%s%s",
                 spVD->szVardaBinDir, "vd_cronel.exe");
  vTraceCmd("cronel", spVD->szCmdCronel);
}

void vBuildQm(DaemonContext *spVD) {
  if (iSwitch(spVD, "qm") != 1) return vTraceOff("qm");
  // The queue manager serves the GUI server: without it, it does not run.
  if (iSwitch(spVD, "rmi") == 1) {
    const char *cpDir = spVD->szVardaBinDir;
    char szDate[kStampWidth] = "";
    iSetTime("d-m-Y", szDate);
    if (bUnixFlavour(spVD)) {
      vFormatCommand("qm", spVD->szCmdQm, sizeof spVD->szCmdQm, "%s%s %s", cpDir,
                     "vd_qm_main.exe", kQuiet);
      vFormatCommand("qm", spVD->szCmdQmInit, sizeof spVD->szCmdQmInit,
                     "%svd_qm init qu_all 20 %s", cpDir, kQuiet);
      vFormatCommand("qm", spVD->szCmdQmSubmit, sizeof spVD->szCmdQmSubmit,
                     "%svd_qm submit qu_all 00:00 %s 10 VD_STARTUP %svd_startup %s", cpDir,
                     szDate, cpDir, kQuiet);
    } else {
      vFormatCommand("qm", spVD->szCmdQm, sizeof spVD->szCmdQm, "%s%s", cpDir,
                     "vd_qm_main.exe");
      vFormatCommand("qm", spVD->szCmdQmInit, sizeof spVD->szCmdQmInit,
                     "%svd_qm.exe init qu_all 20", cpDir);
      vFormatCommand("qm", spVD->szCmdQmSubmit, sizeof spVD->szCmdQmSubmit,
                     "%svd_qm.exe submit qu_all 00:00 %s 10 VD_STARTUP %svd_startup.exe", cpDir,
                     szDate, cpDir);
    }
    // The start-up commands belong to the queue manager: without its own
    // command they would run against nothing.
    if (spVD->szCmdQm[0] == '\0') spVD->szCmdQmInit[0] = spVD->szCmdQmSubmit[0] = '\0';
  }
  vTraceCmd("qm", spVD->szCmdQm);
  vTrace(2, "vInit() INFO MODE '%s' SUB CMD:'%s'", "qm", spVD->szCmdQmInit);
  vTrace(2, "vInit() INFO MODE '%s' SUB CMD:'%s'", "qm", spVD->szCmdQmSubmit);
}

void vBuildDb(DaemonContext *spVD) {
  int s = iSwitch(spVD, "db");
  if (s < 0) return;
  if (iReadIniField(spVD->szIniFile, "[Params]", "gv_db_type", spVD->szDbType,
                    sizeof spVD->szDbType) == 1)
    vTrace(2, "vInit() got gv_db_type '%s'", spVD->szDbType);
  if (s == 0) return vTraceOff("db");

  if (strcmp(spVD->szDbType, "OpenAccess") != 0 && strcmp(spVD->szDbType, "postgres") != 0 &&
      strcmp(spVD->szDbType, "sqlite") != 0) {
    vTrace(1, "vInit() Got unknown gv_db_type '%s'", spVD->szDbType);
    iCopyText(spVD->szDbType, sizeof spVD->szDbType, "OpenAccess");
    vTrace(2, "vInit() Set gv_db_type='%s'", spVD->szDbType);
  }
  if (strcmp(spVD->szDbType, "OpenAccess") == 0) {
    if (bUnixFlavour(spVD))
      vFormatCommand("db", spVD->szCmdDb, sizeof spVD->szCmdDb, "%s%s %s", spVD->szDbBinDir,
                     "vd_db_main.exe", kQuiet);
    else
      vFormatCommand("db", spVD->szCmdDb, sizeof spVD->szCmdDb, "%s%s", spVD->szDbBinDir,
                     "vd_db_main.exe");
  } else if (strcmp(spVD->szDbType, "postgres") == 0) {
    if (bUnixFlavour(spVD))
      vFormatCommand("db", spVD->szCmdDb, sizeof spVD->szCmdDb, "%svd_postgres",
                     spVD->szVardaBinDir);
    else
      vTrace(1, "vInit() gv_db_type '%s' not yet supported", spVD->szDbType);
  } else {
    char szEntry[kModeWidth];
    iFormatText(szEntry, sizeof szEntry, "%s=off", "db");
    iChangeIniKey(spVD->szIniFile, "[DAEMON]", szEntry);
    vTrace(1, "vInit() ATTENTION: DB type '%s' does not need a DB daemon", spVD->szDbType);
    vTrace(1, "vInit() Switch %s %s=off in '%s'", "[DAEMON]", "db", spVD->szIniFile);
  }
  vTraceCmd("db", spVD->szCmdDb);
}

void vBuildRmi(DaemonContext *spVD) {
  int s = iSwitch(spVD, "rmi");
  if (s < 0) return;
  if (s == 0) return vTraceOff("rmi");
  // A value that does not fit is never replaced by its default: the GUI
  // server would run with a program or options nobody configured.
  char szOptions[kRmiCmdWidth] = "";
  char szHome[kPathWidth] = "";
  iCopyText(spVD->szJavaInterpreter, sizeof spVD->szJavaInterpreter, "java.exe");
  const char *cpIni = spVD->szIniFile;
  const int iOptions =
      iReadJobIniField("rmi", cpIni, "[JAVA]", "java_options", szOptions, sizeof szOptions);
  const int iInterpreter =
      iReadJobIniField("rmi", cpIni, "[JAVA]", "java_interpreter", spVD->szJavaInterpreter,
                       sizeof spVD->szJavaInterpreter);
  const int iHome = iReadJobIniField("rmi", cpIni, "[JAVA]", "java_home", szHome, sizeof szHome);
  if (iOptions < 0 || iInterpreter < 0 || iHome < 0) return vTraceCmd("rmi", spVD->szCmdRmi);
  if (iHome == 1) {
    iFormatText(gszJavaHome, sizeof gszJavaHome, "JAVA_HOME=%s", szHome);
    iPlatPutEnv(gszJavaHome);
    vTrace(2, "vInit() INFO JAVA_HOME '%s'", gszJavaHome);
  }
  const char c = spVD->cSlash;
  vFormatCommand("rmi", spVD->szCmdRmi, sizeof spVD->szCmdRmi,
                 "%s %s -classpath \"%svd_rmigui.jar\" -Djava.rmi.server.hostname=%s "
                 "-Djava.security.policy=\"%svar%cini%cvd_java.policy\" "
                 "varda.gui.server.GUIServer -u%s -c%s -d%s -v7",
                 spVD->szJavaInterpreter, szOptions, spVD->szGuiBinDir, spVD->szHost,
                 spVD->szRwDir, c, c, bUnixFlavour(spVD) ? "root" : "SYSTEM", spVD->szPortRmi,
                 spVD->szPortRmiDb);
  vTraceCmd("rmi", spVD->szCmdRmi);
}

void vCheckSmsIni(const DaemonContext *spVD) {
  char szPath[kPathWidth];
  const char c = spVD->cSlash;
  // One look at the file gives existence and size together: a file removed
  // between two looks would leave its path where the size is expected.
  char szSize[kPathWidth];
  if (iFormatText(szPath, sizeof szPath, "%svar%cini%csms.ini", spVD->szRwDir, c, c) != 0 ||
      iCopyText(szSize, sizeof szSize, szPath) != 0 || iFileExist(szSize, 102) != 0) {
    printf("vInit() FAIL. '%s' DOES NOT EXIST.\n", szPath);
    vEndProcess(-1);
  }
  if (atol(szSize) < kMinSmsIniSize) {
    printf("vInit() FAIL TO GET VALID SIZE FOR sms.ini. FOUND ONLY %s BYTES.\n", szSize);
    vEndProcess(-1);
  }
}

// The [DAEMON] key of the options appended to a job's command.
const char *cpOptionKey(const char *cpMode) {
  static const struct {
    const char *cpMode, *cpKey;
  } kOptionKeys[] = {
      {"sms", "sms_opt"}, {"stpd", "stpd_opt"}, {"passd", "passd_opt"}, {"ctrl", "ctrld_opt"}};
  for (const auto &k : kOptionKeys)
    if (strcmp(k.cpMode, cpMode) == 0) return k.cpKey;
  return nullptr;
}

// sms, stpd, passd and ctrl: program and options field of the job table.
void vBuildOptionJob(DaemonContext *spVD, int iJob) {
  const JobRow *spRow = spJobRow(iJob);
  int s = iSwitch(spVD, spRow->cpSwitchKey);
  if (s < 0) return;
  if (s == 0) return vTraceOff(spRow->cpMode);
  if (iJob == iJobByMode("sms")) vCheckSmsIni(spVD);
  // Loading kept the default options in place of a value that did not fit
  // its field; the job must not run with options nobody configured.
  char szOption[sizeof spVD->szSmsOpt];  // the width of every options field
  const char *cpKey = cpOptionKey(spRow->cpMode);
  if (cpKey != nullptr && iReadJobIniField(spRow->cpMode, spVD->szIniFile, "[DAEMON]", cpKey,
                                           szOption, sizeof szOption) < 0)
    return vTraceCmd(spRow->cpMode, cpJobCommand(spVD, iJob));
  const char *cpDir = reinterpret_cast<const char *>(spVD) + spRow->iDirOffset;
  const char *cpOpt = reinterpret_cast<const char *>(spVD) + spRow->iOptOffset;
  char *cpField = cpJobCommand(spVD, iJob);
  // The daemon supervises the sms process itself, so its Unix command is not
  // put into the background: a backgrounded program would look ended at once.
  if (bUnixFlavour(spVD) && iJob == iJobByMode("sms"))
    vFormatCommand(spRow->cpMode, cpField, iJobCommandWidth(iJob),
                   "%s%s %s </dev/null >/dev/null 2>&1", cpDir, spRow->cpProgram, cpOpt);
  else
    vFormatCommand(spRow->cpMode, cpField, iJobCommandWidth(iJob), "%s%s %s", cpDir,
                   spRow->cpProgram, cpOpt);
  vTraceCmd(spRow->cpMode, cpField);
}

} // namespace

void vBuildCommands(DaemonContext *spVD) {
  vBuildMain(spVD);
  vBuildCronel(spVD);
  vBuildQm(spVD);
  vBuildDb(spVD);
  vBuildRmi(spVD);
  vBuildOptionJob(spVD, iJobByMode("sms"));
  vBuildOptionJob(spVD, iJobByMode("stpd"));
  vBuildOptionJob(spVD, iJobByMode("passd"));
  vBuildOptionJob(spVD, iJobByMode("ctrl"));
}
