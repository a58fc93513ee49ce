/* The named locks as a C program of the installation uses them: public
   header only, linked against the shared library. argv[1] is the build
   directory. The second processes are this program again, with a role
   word. */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vd_process.h"
#include "c_port.h"
#include "check.h"

/* The roles of the second process; each writes to standard output. */
static int iRole(const char *cpRole) {
  char szMsg[128];
  if (strcmp(cpRole, "--try-held") == 0) {
    int rc = i_GET_LOCK_FOR_PROCESS('+', "c_lock", szMsg, (int)sizeof szMsg);
    printf("%d %s", rc, szMsg);
    return 0;
  }
  if (strcmp(cpRole, "--avoid-held") == 0) {
    AVOID_MULTI_PROCESS("c_lock");
    return 0;
  }
  if (strcmp(cpRole, "--take-and-end") == 0) {
    i_GET_LOCK_FOR_PROCESS('+', "c_lock_child", szMsg, (int)sizeof szMsg);
    printf("%s", szMsg);
    return 0;
  }
  return 2;
}

/* Exit status of this program run in cpRole, and its output in cpOut. */
static int iInChild(const char *cpSelf, const char *cpRole, char *cpOut, size_t iSize) {
  FILE *fp = fpStartSelf(cpSelf, cpRole, NULL);
  cpOut[0] = '\0';
  return fp != NULL ? iEndSelf(fp, cpOut, iSize) : -1;
}

int main(int argc, char **argv) {
  char szRun[4096];
  char szSelf[4096];
  char szMsg[128];
  char szOut[256];
  if (argc < 2) return 2;
  /* The second process inherits VD_RUNDIR. */
  if (strncmp(argv[1], "--", 2) == 0) return iRole(argv[1]);
  if (iSelfPath(argv[0], szSelf, sizeof szSelf) != 0) return 2;
  snprintf(szRun, sizeof szRun, "%s" C_SEP "c_lock_run.%d", argv[1], iProcessId());
  iSetEnv("VD_RUNDIR", szRun);

  CHECK(i_GET_LOCK_FOR_PROCESS('+', "c_lock", szMsg, (int)sizeof szMsg) == 1);
  CHECK_STR(szMsg, "got exclusive lock for c_lock");

  /* Another process is refused while we hold it. */
  CHECK(iInChild(szSelf, "--try-held", szOut, sizeof szOut) == 0);
  CHECK_STR(szOut, "0 MUTEX c_lock is yet occupied");
  CHECK(iInChild(szSelf, "--avoid-held", szOut, sizeof szOut) == 1);
  CHECK_STR(szOut, "STATUS=ERROR MSG=MUTEX c_lock is yet occupied\n");

  /* A lock goes with its process: once the child has ended it is free. */
  CHECK(iInChild(szSelf, "--take-and-end", szOut, sizeof szOut) == 0);
  CHECK_STR(szOut, "got exclusive lock for c_lock_child");
  CHECK(i_GET_LOCK_FOR_PROCESS('-', "c_lock_child", szMsg, (int)sizeof szMsg) == 1);
  CHECK_STR(szMsg, "got and released lock for c_lock_child");

  /* The lock files of POSIX systems; Windows keeps named mutexes, no
     files, and the directory is never made there. */
  iRemoveTree(szRun);
  if (iFailures == 0) printf("ok\n");
  return CHECK_RESULT();
}
