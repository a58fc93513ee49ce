/*
 * Produces the command line's own output: the revision line, the usage text, the help-word test
 * and the settings dump. Each is printed to standard output and flushed at once, so it appears
 * before the process ends.
 */
#include "daemon/config/usage.h"

#include "vd_trace.h"

#include <cstdio>
#include <cstring>

// Adjacent string literals join at compile time, so the line is one static string.
const char *cpRevisionLine() { return "vd_main revision " VD_VERSION " (" VD_BUILD_DATE ")"; }

bool bIsHelpWord(const char *cpWord) {
  static const char *const kHelpWords[] = {"-h", "/h", "-?", "/?", "h", "help", "hilfe"};
  // The match is exact and case-sensitive, so HELP or --help are not help words, and cpWord must
  // not be null.
  for (const char *cp : kHelpWords)
    if (strcmp(cpWord, cp) == 0) return true;
  return false;
}

void vUsage(const char *cpProgram) {
  printf("%s\n", cpRevisionLine());
  // A null program path falls back to kServiceName.
  printf("Usage: %s {command} [-v 1|2|3]\n", cpProgram ? cpProgram : kServiceName);
  printf("Valid commands are:\n");
  printf("    install\n");
  printf("    remove\n");
  printf("    start\n");
  printf("    stop\n");
  printf("    restart\n");
  printf("    reload %s|node|%s|%s|%s|%s|%s|%s|%s|%s\n", "main", "cronel", "db", "qm", "rmi",
         "sms", "stpd", "passd", "ctrl");
  printf("    status\n");
  fflush(stdout);
}

void vShowSettings(const DaemonContext *spVD) {
  struct Setting {
    const char *cpKey;
    const char *cpValue;
  };
  const Setting aSettings[] = {
      {"os", spVD->szOs},
      {"bin", spVD->szRoDir},
      {"var", spVD->szRwDir},
      {"vd_java_bindir", spVD->szJavaBinDir},
      {"mainmode", spVD->szMainMode},
      {"submode", spVD->szSubMode},
      {"version", spVD->szVersionMode},
      {"logfile", szTraceFile},
      {"pidfile", spVD->szPidFile},
      {"inifile", spVD->szIniFile},
      {"host", spVD->szHost},
      {"db_type", spVD->szDbType},
      {"port_stpd", spVD->szPortStpd},
      {"port_db", spVD->szPortDb},
      {"port_ctrl", spVD->szPortCtrl},
      {"port_rmi", spVD->szPortRmi},
      {"cmd_main", spVD->szCmdMain},
      {"cmd_cronel", spVD->szCmdCronel},
      {"cmd_qm", spVD->szCmdQm},
      {"cmd_db", spVD->szCmdDb},
      {"cmd_rmi", spVD->szCmdRmi},
      {"cmd_stpd", spVD->szCmdStpd},
      {"cmd_passd", spVD->szCmdPassd},
      {"cmd_sms", spVD->szCmdSms},
      {"cmd_ctrld", spVD->szCmdCtrld},
  };
  // An empty field prints as its key and an equals sign alone.
  for (const Setting &s : aSettings) printf("%s=%s\n", s.cpKey, s.cpValue);
  fflush(stdout);
}
