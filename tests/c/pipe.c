/* The child-process pipe family as a C program of the installation calls it:
   public header only, linked against the shared library. argv[1] is the
   build directory. The piped child is this program again, counting. */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vd_pipe.h"
#include "c_port.h"
#include "check.h"

int main(int argc, char **argv) {
  char szRegistry[4096];
  char szSelf[4096];
  char szCommand[4200];
  char szError[256] = "";
  char szLine[64];
  PIPE_PROC sProc;
  int iLines = 0;
  if (argc < 2) return 2;
  if (strcmp(argv[1], "--count") == 0) { /* the child: "1" to "3", a line each */
    for (int i = 1; i <= 3; ++i) printf("%d\n", i);
    return 0;
  }
  if (iSelfPath(argv[0], szSelf, sizeof szSelf) != 0) return 2;
  /* A registry of our own without a programs directory (POSIX; Windows has
     the one system registry): the program, named without its folder and
     ending, comes from the search path. */
  snprintf(szRegistry, sizeof szRegistry, "%s" C_SEP "c_pipe_registry_absent.db", argv[1]);
  iSetEnv("VD_REGISTRY", szRegistry);
  {
    char szPath[8192];
    char *cpName = strrchr(szSelf, C_SEP[0]);
    char *cpDot;
    if (cpName == NULL) return 2;
    *cpName++ = '\0';
    snprintf(szPath, sizeof szPath, "%s%s%s", szSelf, C_PATH_LIST_SEP,
             getenv("PATH") != NULL ? getenv("PATH") : "");
    iSetEnv("PATH", szPath);
    cpDot = strrchr(cpName, '.');
    if (cpDot != NULL) *cpDot = '\0';
    snprintf(szCommand, sizeof szCommand, "%s --count", cpName);
  }

  /* The record's layout is the installation's: four 32-bit fields and five
     handles (pointers on Windows, descriptor numbers on POSIX). */
  CHECK(sizeof(PIPE_PROC) == 4 * 4 + 5 * sizeof(VdHandle));
  CHECK(iPIPE_OPEN(szCommand, "r", szError, (int)sizeof szError, &sProc) == 1);
  while (iPIPE_READ(sProc, szLine, (int)sizeof szLine - 1) == 1) {
    ++iLines;
    CHECK(szLine[0] == (char)('0' + iLines) && szLine[1] == '\0');
  }
  CHECK(iLines == 3);
  CHECK(iPIPE_CLOSE(sProc) == 0);

  CHECK(iPIPE_OPEN(szCommand, "x", szError, (int)sizeof szError, &sProc) == 0);
  CHECK(strcmp(szError, "Mode \"x\" is not allowed! Use \"r\" or \"w\".") == 0);
#ifdef _WIN32
  CHECK(sProc.hProcess == NULL); /* the null handle */
#else
  CHECK(sProc.hProcess == -1);
#endif
  if (iFailures == 0) printf("ok\n");
  return iFailures == 0 ? 0 : 1;
}
