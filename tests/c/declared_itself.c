/* An installation program of the old kind: it includes none of our headers
   and declares what it calls itself, links the shared library
   (libvd_common.so, vd_common.dll), and also uses the C library's snprintf
   and getopt_long in the same process. On Windows the data it declares
   plainly is reached through the linker's automatic import of data. */
#define _GNU_SOURCE
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "c_port.h"
#include "check.h"

extern int iConsoleLevel;
extern int iFileLevel;
extern char szTraceFile[1024];
void vTrace(int iLevel, const char *cpFormat, ...);
char *cpLastErrorText(char *cpBuffer, int iSize);
int iWriteLine(const char *cpPath, const char *cpMode, const char *cpLine);
int iReadIniKey(const char *cpPath, const char *cpSection, const char *cpKey, char *cpValue);
int iChangeIniKey(const char *cpPath, const char *cpMode, const char *cpText);
int iFileExist(char *cpPath, int iMode);
int iGetField(const char *cpMode, const char *cpText, const char *cpDelimiters, char *cpOut,
              int iIndex);
void vLowerCase(char *cpText);
int iSetTime(const char *cpMode, char *cpOut);
char *glbv(char cService, const char *cpName, char *cpValue);
int resolve_glbv(char *cpText);
int i_READ_INI(const char *cpName, const char *cpSection, const char *cpKey, char *cpValue,
               int iValueSize, char *cpError, int iErrorSize);
int cm_syslog(int iState, int iReserved, unsigned int uiEventId, const char *cpText);
size_t strlcpy(char *cpDst, const char *cpSrc, size_t iSize);

static char szDir[1024];

static void vPath(char *cpOut, size_t iSize, const char *cpName) {
  snprintf(cpOut, iSize, "%s" C_SEP "%s", szDir, cpName);
}

int main(int argc, char **argv) {
  (void)argc;
  (void)argv;
  if (iMakeTempDir("vd_declared", szDir, sizeof szDir) != 0) return 2;
  char szIni[1100], szLog[1100], szReg[1100], szMain[1100], szEvents[1100];
  vPath(szIni, sizeof szIni, "vd.ini");
  vPath(szLog, sizeof szLog, "trace.lgc");
  vPath(szReg, sizeof szReg, "registry.db");
  vPath(szMain, sizeof szMain, "varda.ini");
  vPath(szEvents, sizeof szEvents, "events.txt");
  iSetEnv("VD_REGISTRY", szReg);
  iSetEnv("VD_EVENTLOG", szEvents);

  /* INI file library. */
  CHECK(iWriteLine(szIni, "w", "[DAEMON]") == 0);
  CHECK(iWriteLine(szIni, "a", "AUTO_RELOAD=1") == 0);
  char szValue[4096] = "";
  CHECK(iReadIniKey(szIni, "[daemon]", "auto_reload", szValue) == 0);
  CHECK(strcmp(szValue, "1") == 0);
  CHECK(iChangeIniKey(szIni, "[DAEMON]", "auto_reload=0") == 0);
  CHECK(iReadIniKey(szIni, "[DAEMON]", "AUTO_RELOAD", szValue) == 0 && strcmp(szValue, "0") == 0);
  char szSize[64];
  strlcpy(szSize, szIni, sizeof szSize);
  /* "[DAEMON]" as iWriteLine ends a text line, "auto_reload=0\n" as the
     change writes it */
  char szExpected[16];
  snprintf(szExpected, sizeof szExpected, "%d", 22 + C_LINE_END_LEN);
  CHECK(iFileExist(szSize, 102) == 0 && strcmp(szSize, szExpected) == 0);
  char szField[2052];
  CHECK(iGetField("get_rest", "1 2  3 4", " ", szField, 2) == 0 && strcmp(szField, "3 4") == 0);
  char szLower[] = "MiXeD";
  vLowerCase(szLower);
  CHECK(strcmp(szLower, "mixed") == 0);

  /* Time stamps and the trace log. */
  char szStamp[128] = "";
  CHECK(iSetTime("Y-m-d H:M:S", szStamp) == 0 && strlen(szStamp) == 19);
  CHECK(iSetTime("Y/m/d", szStamp) == -1);
  CHECK(iConsoleLevel == 0 && iFileLevel == 3);
  strlcpy(szTraceFile, szLog, sizeof szTraceFile);
  vTrace(2, "declared %s %d", "itself", 7);
  FILE *fp = fopen(szLog, "r");
  char szLine[512] = "";
  CHECK(fp != NULL && fgets(szLine, sizeof szLine, fp) != NULL);
  if (fp) fclose(fp);
  CHECK(strstr(szLine, "] declared itself 7\n") != NULL);
  char szErr[10];
  CHECK(strcmp(cpLastErrorText(szErr, sizeof szErr), "") == 0);

  /* Global variables and the main INI file through the registry. */
  char szGlbv[1100];
  snprintf(szGlbv, sizeof szGlbv, "%s" C_SEP, szDir);
  CHECK(strcmp(glbv('w', "gv_ro_bin", szGlbv), szGlbv) == 0);
  char szRead[256] = "";
  CHECK(strcmp(glbv('r', "gv_ro_bin", szRead), szGlbv) == 0);
  char szResolve[1024] = "gv_ro_bin:varda.dll";
  CHECK(resolve_glbv(szResolve) == 1);
  char szExpect[1100];
  snprintf(szExpect, sizeof szExpect, "%s" C_SEP "varda.dll", szDir);
  CHECK(strcmp(szResolve, szExpect) == 0);
  glbv('d', "gv_ro_bin", szRead);
  CHECK(glbv('r', "gv_ro_bin", szRead)[0] == '?');

  /* The C library's getopt_long still works beside our exports. */
  char szA[] = "prog", szB[] = "--level=3", szC[] = "-x";
  char *apArgs[] = {szA, szB, szC, NULL};
  static struct option aLong[] = {{"level", required_argument, NULL, 'l'}, {0, 0, 0, 0}};
  optind = 0;
  opterr = 0;
  int iOpt = getopt_long(3, apArgs, "x", aLong, NULL);
  CHECK(iOpt == 'l' && optarg != NULL && strcmp(optarg, "3") == 0);
  CHECK(getopt_long(3, apArgs, "x", aLong, NULL) == 'x');
  CHECK(getopt_long(3, apArgs, "x", aLong, NULL) == -1);
  char szNum[32];
  CHECK(snprintf(szNum, sizeof szNum, "%05.1f|%s", 3.14159, "ok") == 8);
  CHECK(strcmp(szNum, "003.1|ok") == 0);

  /* Event log into a file. */
  cm_syslog(0, 0, 0x400007D0u, "");
#ifdef _WIN32
  C_SKIP("the event-log entry read back",
         "Windows keeps it in the system's event log, not in a file of VD_EVENTLOG");
#else
  fp = fopen(szEvents, "r");
  szLine[0] = '\0';
  CHECK(fp != NULL && fgets(szLine, sizeof szLine, fp) != NULL);
  if (fp) fclose(fp);
  CHECK(strstr(szLine, "Orvane varda") != NULL && strstr(szLine, "400007D0") != NULL);
#endif

  if (iRemoveTree(szDir) != 0) return 2;
  return CHECK_RESULT();
}
