#include "daemon/config/init.h"

#include "common/text.h"
#include "daemon/config/cmdlines.h"
#include "daemon/config/usage.h"
#include "daemon/config/environment.h"
#include "daemon/config/host_probe.h"
#include "daemon/config/init_util.h"
#include "daemon/config/java.h"
#include "daemon/config/jobs.h"
#include "daemon/config/process_end.h"
#include "platform/plat_env.h"
#include "vd_getopt.h"
#include "vd_ini.h"
#include "vd_time.h"
#include "vd_trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kCwdWidth = 1024;

[[noreturn]] void vFatal(const char *cpMessage) {
  printf("%s", cpMessage);
  vEndProcess(-1);
}

[[noreturn]] void vUsageExit(const char *cpProgram) {
  vUsage(cpProgram);
  vEndProcess(-1);
}

bool bIsTarget(const char *cpWord) {
  return iJobByMode(cpWord) >= 0 || strcmp(cpWord, "main") == 0 || strcmp(cpWord, "node") == 0;
}

// Everything loading puts below each root, as it stands in the Unix flavour
// (the separator has one character in both).
constexpr const char *kRoLeaves[] = {"bin/varda/", "bin/gui/", "bin/sms/", "bin/db/"};
constexpr const char *kRwLeaves[] = {"var/work/",       "var/work/vd_main.pid",
                                     "var/ini/vd.ini",  "var/ini/debug.ini",
                                     "var/ini/sms.ini", "var/tmp/vd_java_check.tmp"};

// A root must leave room for every path below it. One that does not is
// refused as a whole, as the host probe refuses a root that does not fit
// itself: it stays empty, and every path below it is then relative to the
// current directory, as for a missing root. Cutting or emptying single
// paths instead would start the sub-daemons in one place and keep their
// files in another.
template <size_t N>
void vRefuseRootWithoutRoom(char *cpRoot, const char *cpKey, const char *const (&cpLeaves)[N]) {
  const size_t iRoot = strlen(cpRoot);
  for (const char *cpLeaf : cpLeaves) {
    if (iRoot + strlen(cpLeaf) < static_cast<size_t>(kPathWidth)) continue;
    vLoadMessage("vInit() WARNING %s OF %zu CHARACTERS LEAVES NO ROOM FOR '%s' BELOW IT (AT MOST "
                 "%zu CHARACTERS), IGNORED",
                 cpKey, iRoot, cpLeaf, static_cast<size_t>(kPathWidth) - 1 - strlen(cpLeaf));
    cpRoot[0] = '\0';
    return;
  }
}

// root + top + separator + leaf, and a closing separator for directories.
// The root was checked to leave room for it.
void vDerivePath(char *cpField, size_t iWidth, const char *cpRoot, char c, const char *cpTop,
                 const char *cpLeaf, bool bDir) {
  const char szEnd[2] = {bDir ? c : '\0', '\0'};
  if (iFormatText(cpField, iWidth, "%s%s%c%s%s", cpRoot, cpTop, c, cpLeaf, szEnd) != 0)
    cpField[0] = '\0';
}

void vDerivePaths(DaemonContext *spVD) {
  vRefuseRootWithoutRoom(spVD->szRoDir, "gv_ro", kRoLeaves);
  const char c = spVD->cSlash, *cpRo = spVD->szRoDir;
  vDerivePath(spVD->szDbBinDir, sizeof spVD->szDbBinDir, cpRo, c, "bin", "db", true);
  vDerivePath(spVD->szGuiBinDir, sizeof spVD->szGuiBinDir, cpRo, c, "bin", "gui", true);
  vDerivePath(spVD->szVardaBinDir, sizeof spVD->szVardaBinDir, cpRo, c, "bin", "varda", true);
  vDerivePath(spVD->szSmsBinDir, sizeof spVD->szSmsBinDir, cpRo, c, "bin", "sms", true);
}

// The trace file's field is narrower than the roots. A data root too long
// for it still serves the installation: the daemon then runs without a
// trace file, and says so, rather than giving up its root.
void vSetTraceFile(const DaemonContext *spVD, const char *cpName) {
  const char c = spVD->cSlash;
  if (iFormatText(szTraceFile, sizeof szTraceFile, "%svar%clog%clgc%c%s", spVD->szRwDir, c, c, c,
                  cpName) != 0) {
    szTraceFile[0] = '\0';
    vLoadMessage("vInit() WARNING TRACE FILE %s BELOW gv_rw DOES NOT FIT (AT MOST %zu "
                 "CHARACTERS), NO TRACE FILE",
                 cpName, sizeof szTraceFile - 1);
  }
}

void vDeriveRwPaths(DaemonContext *spVD) {
  vRefuseRootWithoutRoom(spVD->szRwDir, "gv_rw", kRwLeaves);
  const char c = spVD->cSlash, *cpRw = spVD->szRwDir;
  char szLeaf[32];
  vDerivePath(spVD->szWorkDir, sizeof spVD->szWorkDir, cpRw, c, "var", "work", true);
  vSetTraceFile(spVD, "vd_main.lgc");
  iFormatText(szLeaf, sizeof szLeaf, "work%cvd_main.pid", c);
  vDerivePath(spVD->szPidFile, sizeof spVD->szPidFile, cpRw, c, "var", szLeaf, false);
  iFormatText(szLeaf, sizeof szLeaf, "ini%cvd.ini", c);
  vDerivePath(spVD->szIniFile, sizeof spVD->szIniFile, cpRw, c, "var", szLeaf, false);
}

void vReadHostAndPorts(DaemonContext *spVD) {
  struct Setting {
    const char *cpSection, *cpKey, *cpDefault;
    char *cpField;
    size_t iWidth;
  } aSettings[] = {
      {"[SERVER]", "name", "localhost", spVD->szHost, sizeof spVD->szHost},
      {"[SERVER]", "gv_port_stpd", "11001", spVD->szPortStpd, sizeof spVD->szPortStpd},
      {"[SERVER]", "gv_port_db", "11201", spVD->szPortDb, sizeof spVD->szPortDb},
      {"[CTRLD_Server]", "CTRLD_Port", "11301", spVD->szPortCtrl, sizeof spVD->szPortCtrl},
      {"[SERVER]", "gv_port_cajo", "11401", spVD->szPortRmi, sizeof spVD->szPortRmi},
      {"[SERVER]", "gv_port_rmi_db", "11402", spVD->szPortRmiDb, sizeof spVD->szPortRmiDb},
  };
  for (const Setting &s : aSettings) {
    iCopyText(s.cpField, s.iWidth, s.cpDefault);
    iReadIniField(spVD->szIniFile, s.cpSection, s.cpKey, s.cpField, s.iWidth);
  }
}

// A level that is no decimal number leaves the value as it was.
bool bParseLevel(const char *cpText, int *ipLevel) {
  char *cpEnd = nullptr;
  long l = strtol(cpText, &cpEnd, 10);
  if (cpEnd == cpText || l < -1000000 || l > 1000000) return false;
  *ipLevel = static_cast<int>(l);
  return true;
}

void vReadDebugIni(const DaemonContext *spVD) {
  char szPath[kPathWidth];
  const char c = spVD->cSlash;
  if (iFormatText(szPath, sizeof szPath, "%svar%cini%cdebug.ini", spVD->szRwDir, c, c) != 0)
    return;
  char szValue[kModeWidth];
  int n = 0;
  if (iReadIniField(szPath, "[Tracing]", "VD_MAIN", szValue, sizeof szValue) != 1 ||
      !bParseLevel(szValue, &n))
    return;
  iFileLevel = n;
  vTrace(2, "vInit() got LogLevel %d from debug.ini\n", n);
  if (n > iConsoleLevel) iConsoleLevel = n;
}

// -h asks for the usage text: the process ends there with -1, like every
// other usage path, so asking for help never stops, starts or removes the
// service.
void vScanOptions(int iArgc, char **cppArgv, int iFirst) {
  optind = iFirst;
  opterr = 0;
  int iOpt;
  while ((iOpt = getopt(iArgc, cppArgv, "hv:")) != -1) {
    if (iOpt == 'v' && optarg != nullptr) {
      int n = 0;
      if (!bParseLevel(optarg, &n)) n = atoi(optarg);
      iConsoleLevel = n;
      if (iFileLevel < n) iFileLevel = n;
      vTrace(2, "vInit() got LogLevel %d\n", n);
    } else if (iOpt == 'h') {
      vUsageExit(cppArgv[0]);
    }
  }
}

void vReadDaemonOptions(DaemonContext *spVD) {
  spVD->iAutoReload = 1;
  char szValue[kModeWidth];
  if (iReadIniField(spVD->szIniFile, "[DAEMON]", "auto_reload", szValue, sizeof szValue) == 1 &&
      !bParseLevel(szValue, &spVD->iAutoReload))
    vTrace(1, "vInit() WARNING [DAEMON] auto_reload '%s' IS NO NUMBER, KEEPING %d", szValue,
           spVD->iAutoReload);
  struct Option {
    const char *cpKey;
    char *cpField;
    size_t iWidth;
  } aOptions[] = {
      {"sms_opt", spVD->szSmsOpt, sizeof spVD->szSmsOpt},
      {"stpd_opt", spVD->szStpdOpt, sizeof spVD->szStpdOpt},
      {"passd_opt", spVD->szPassdOpt, sizeof spVD->szPassdOpt},
      {"ctrld_opt", spVD->szCtrldOpt, sizeof spVD->szCtrldOpt},
  };
  for (const Option &o : aOptions) {
    iCopyText(o.cpField, o.iWidth, "-D");
    iReadIniField(spVD->szIniFile, "[DAEMON]", o.cpKey, o.cpField, o.iWidth);
  }
}

void vSetJobRangeTraced(DaemonContext *spVD) {
  const int u = bUnixFlavour(spVD) ? 1 : 1000;
  spVD->iRestartPause = u;
  spVD->iWaitUnit = u;
  spVD->iJobMin = 0;
  spVD->iJobMax = kJobCount;
  vTrace(2, "vInit set spVD->iJobMax '%d'", spVD->iJobMax);
  spVD->iMaxLoops = 70;
  vTrace(2, "vInit szSubMode '%s'", spVD->szSubMode);
  vTrace(2, "vInit szVersionMode '%s'", spVD->szVersionMode);
  vSetJobRange(spVD);
  if (bStartsWith(spVD->szVersionMode, "client") || bStartsWith(spVD->szVersionMode, "gui"))
    vTrace(2, "vInit spVD->iJobMax '%d'", spVD->iJobMax);
  vTrace(3, "vInit() INFO VERSIONMODE=%s LOOPMIN=%d LOOPMAX=%d MAXLOOPS=%d", spVD->szVersionMode,
         spVD->iJobMin, spVD->iJobMax, spVD->iMaxLoops);
}

} // namespace

void vInit(DaemonContext *spVD, int iArgc, char **cppArgv) {
  const char *cpProgram = iArgc > 0 ? cppArgv[0] : "vd_main";
  // 1: help words.
  if (iArgc > 1 && bIsHelpWord(cppArgv[1])) vUsageExit(cpProgram);
  // 2-4: zero, start time, current directory and flavour.
  memset(spVD, 0, sizeof *spVD);
  iSetTime("def", spVD->szStartTime);
  char szCwd[kCwdWidth] = "";
  if (iPlatGetCwd(szCwd, sizeof szCwd) != 0 || szCwd[0] == '\0')
    vFatal("vInit() FAIL TO GET CWD\n");
  spVD->cSlash = szCwd[0] == '/' ? '/' : '\\';
  iCopyText(spVD->szCwd, sizeof spVD->szCwd, szCwd);
  // 5-6: operating system.
  if (iOsStuff("get_os", spVD->szOs, 0) != 0) vFatal("vInit() FAIL TO GET OPERATION SYSTEM\n");
  if (!bUnixFlavour(spVD) && getenv("SYSTEMROOT") == nullptr)
    vFatal("vInit() FAIL TO GET ENVIRONMENT SYSTEMROOT\n");
  // 7-8: roots and derived paths.
  iOsStuff("get_bindir", spVD->szRoDir, 0);
  vDerivePaths(spVD);
  iOsStuff("get_vardir", spVD->szRwDir, 0);
  vDeriveRwPaths(spVD);
  iReadIniField(spVD->szIniFile, "[SETUP]", "version", spVD->szVersionMode,
                sizeof spVD->szVersionMode);
  // 9: host and ports.
  vReadHostAndPorts(spVD);
  // 10: command line.
  int iFirstOption = 2;
  if (iArgc > 1 && iCopyText(spVD->szMainMode, sizeof spVD->szMainMode, cppArgv[1]) != 0)
    vUsageExit(cpProgram);
  if (bStartsWith(spVD->szMainMode, "vService")) {
    vSetTraceFile(spVD, "vd_main_service.lgc");
    spVD->szMainMode[0] = '\0';
  }
  iCopyText(spVD->szSubMode, sizeof spVD->szSubMode, "all");
  if (iArgc >= 3 &&
      (strcmp(spVD->szMainMode, "reload") == 0 || strcmp(spVD->szMainMode, "restart") == 0)) {
    if (!bIsTarget(cppArgv[2])) vUsageExit(cpProgram);
    iCopyText(spVD->szSubMode, sizeof spVD->szSubMode, cppArgv[2]);
    iFirstOption = 3;
  }
  // 11-13: trace thresholds, the call itself, options.
  vReadDebugIni(spVD);
  vTrace(2, "vInit() called with: %s\n", GET_CALL_PARAM(iArgc, cppArgv));
  vScanOptions(iArgc, cppArgv, iFirstOption);
  // 14-16.
  vTrace(2, "vInit() INFO TIME=%s PWD=%s MAINMODE='%s' SUBMODE='%s'", spVD->szStartTime,
         spVD->szCwd, spVD->szMainMode, spVD->szSubMode);
  vTrace(2, "vInit() INFO WORKDIR='%s'", spVD->szWorkDir);
  vSetJobRangeTraced(spVD);
  vReadDaemonOptions(spVD);
  // 17-20: commands, Java, environment, Java check.
  vBuildCommands(spVD);
  const bool bServer = bStartsWith(spVD->szVersionMode, "server");
  if (bServer) vGetJavaBinDir(spVD);
  vSetEnvironment(spVD);
  if (bServer) vCheckJava(spVD);
}
