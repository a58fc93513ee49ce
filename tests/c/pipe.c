/* The child-process pipe family as a C program of the installation calls it:
   public header only, linked against the shared library. argv[1] is the
   build directory. */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vd_pipe.h"
#include "check.h"

int main(int argc, char **argv) {
  char szRegistry[4096];
  char szError[256] = "";
  char szLine[64];
  PIPE_PROC sProc;
  int iLines = 0;
  if (argc < 2) return 2;
  /* A registry of our own without a programs directory: "seq" comes from
     the search path. */
  snprintf(szRegistry, sizeof szRegistry, "%s/c_pipe_registry_absent.db", argv[1]);
  setenv("VD_REGISTRY", szRegistry, 1);

  CHECK(sizeof(PIPE_PROC) == 9 * 4);
  CHECK(iPIPE_OPEN("seq 3", "r", szError, (int)sizeof szError, &sProc) == 1);
  while (iPIPE_READ(sProc, szLine, (int)sizeof szLine - 1) == 1) {
    ++iLines;
    CHECK(szLine[0] == (char)('0' + iLines) && szLine[1] == '\0');
  }
  CHECK(iLines == 3);
  CHECK(iPIPE_CLOSE(sProc) == 0);

  CHECK(iPIPE_OPEN("seq 3", "x", szError, (int)sizeof szError, &sProc) == 0);
  CHECK(strcmp(szError, "Mode \"x\" is not allowed! Use \"r\" or \"w\".") == 0);
  CHECK(sProc.hProcess == (VdHandle)-1);
  if (iFailures == 0) printf("ok\n");
  return iFailures == 0 ? 0 : 1;
}
