/* The registry and event-log families as the installation's C programs use
   them: global variables, registry reads and one event-log entry. On POSIX
   systems the registry is a store of this program's own; on Windows it is
   the system's, so run it on a test machine or in a Wine prefix of its own:
   it writes and deletes the global variable gv_ro_bin and expects no
   installation key. */
#define _POSIX_C_SOURCE 200809L

#include "vd_eventlog.h"
#include "vd_registry.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "c_port.h"

/* Counts failed checks. main turns a nonzero count into exit status 1 and prints the success line
   only while it stays zero. */
static int iFailures = 0;

/* A failed check prints what was checked and the value seen to standard error, with a null value
   shown as "(null)", and adds to the count. Passing checks print nothing, and every later check
   still runs. */
static void vCheck(int bOk, const char *cpWhat, const char *cpGot) {
  if (!bOk) {
    fprintf(stderr, "FAIL: %s (got '%s')\n", cpWhat, cpGot ? cpGot : "(null)");
    ++iFailures;
  }
}

int main(int argc, char **argv) {
  (void)argc;
  (void)argv;
  char szDir[1024];
  /* A fresh temporary directory holds both the registry store and the event log, so each run
     starts with neither. If it cannot be made, the program ends with status 2 before any check. */
  if (iMakeTempDir("c_registry", szDir, sizeof szDir) != 0) return 2;
  char szDb[1100], szLog[1100];
  snprintf(szDb, sizeof szDb, "%s" C_SEP "registry.db", szDir);
  snprintf(szLog, sizeof szLog, "%s" C_SEP "events.log", szDir);
  /* These settings come before the first registry or event-log call, so that each call works on
     the files in the temporary directory. */
  iSetEnv("VD_REGISTRY", szDb);
  iSetEnv("VD_EVENTLOG", szLog);
  iSetEnv("VARDA_INI", NULL);

  char szValue[VD_GLBV_VALUE_SIZE] = "/opt/varda/bin/";
  /* The write hands back the caller's own buffer, which the check compares by pointer. */
  char *cp = glbv('w', "gv_ro_bin", szValue);
  vCheck(cp == szValue && strcmp(cp, "/opt/varda/bin/") == 0, "glbv w", cp);
  /* The buffer is zeroed so that the read below can only pass if the value really comes back from
     the store. */
  memset(szValue, 0, sizeof szValue);
  cp = glbv('r', "gv_ro_bin", szValue);
  vCheck(strcmp(cp, "/opt/varda/bin/") == 0, "glbv r", cp);

  /* resolve_glbv rewrites the buffer in place: the part before the colon is replaced by that
     variable's value, giving the stored directory followed by the file name. */
  char szPath[256] = "gv_ro_bin:varda.dll";
  vCheck(resolve_glbv(szPath) == 1 && strcmp(szPath, "/opt/varda/bin/varda.dll") == 0,
         "resolve_glbv", szPath);

  char szOut[64], szError[160];
  /* Reading the same variable through the raw key path below GLBV, with an empty value name, shows
     where glbv keeps it. */
  vCheck(i_GET_REG_VALUE("SOFTWARE\\Orvane Systems\\varda\\GLBV\\gv_ro_bin", "", szOut,
                         sizeof szOut, szError, sizeof szError) == 1 &&
             strcmp(szOut, "/opt/varda/bin/") == 0,
         "i_GET_REG_VALUE of the variable", szOut);

  cp = glbv('d', "gv_ro_bin", szValue);
  cp = glbv('r', "gv_ro_bin", szValue);
  vCheck(strcmp(cp, "???") == 0, "glbv r after d", cp);
  cp = glbv('x', "gv_ro_bin", szValue);
  vCheck(strcmp(cp, "??? invalid service x") == 0, "glbv x", cp);

  /* With no installation key in the store, the call returns 0 and puts the full key path it looked
     for into szError. */
  vCheck(i_GET_ROOT_FOR_INI("VD_INI", szOut, sizeof szOut, szError, sizeof szError) == 0 &&
             strcmp(szError, "i_GET_ROOT_FOR_INI: NO VARDA REGISTRY KEY FOUND: "
                             "HKEY_LOCAL_MACHINE\\Software\\Orvane Systems\\varda") == 0,
         "i_GET_ROOT_FOR_INI without a key", szError);

  /* One event-log entry with an empty message; on POSIX it goes to the file named by VD_EVENTLOG. */
  cm_syslog(0, 0, 0x400007D0, "");
#ifdef _WIN32
  C_SKIP("the event-log entry read back",
         "Windows keeps it in the system's event log, not in a file of VD_EVENTLOG");
#else
  /* Every line is counted, but only the last is kept in szLine. The check therefore demands
     exactly one line, carrying the source name and the level with the event number given to
     cm_syslog. */
  char szLine[512] = "";
  int iLines = 0;
  FILE *fp = fopen(szLog, "r");
  if (fp != NULL) {
    char szRead[512];
    while (fgets(szRead, sizeof szRead, fp) != NULL) {
      ++iLines;
      snprintf(szLine, sizeof szLine, "%s", szRead);
    }
    fclose(fp);
  }
  vCheck(iLines == 1 && strstr(szLine, "Orvane varda") != NULL &&
             strstr(szLine, "INFORMATION 0x400007D0") != NULL,
         "one event line", szLine);
#endif

  /* The store was fresh before cm_syslog ran. The message-file value is expected in its unresolved
     variable:file form, not as the resolved path. */
  const char *cpSourceKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Orvane varda";
  vCheck(i_GET_REG_VALUE(cpSourceKey, "EventMessageFile", szOut, sizeof szOut, szError,
                         sizeof szError) == 1 &&
             strcmp(szOut, "gv_ro_bin:varda.dll") == 0,
         "EventMessageFile", szOut);
  char szReg[VD_REG_VALUE_SIZE];
  /* iGetRegValue returns 0 on success, where i_GET_REG_VALUE returns 1. It is asked for REG_SZ
     text, so the supported types come back as the string "7". */
  vCheck(iGetRegValue(HKEY_LOCAL_MACHINE, cpSourceKey, "TypesSupported", REG_SZ, szReg) == 0 &&
             strcmp(szReg, "7") == 0,
         "TypesSupported", szReg);

  /* Removes the store and the log together with their directory. */
  iRemoveTree(szDir);
  if (iFailures == 0) printf("registry family: all checks passed\n");
  return iFailures == 0 ? 0 : 1;
}
