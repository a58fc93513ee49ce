/* The named locks as a C program of the installation uses them: public
   header only, linked against the shared library. argv[1] is the build
   directory. */
#define _POSIX_C_SOURCE 200809L

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vd_process.h"
#include "check.h"

/* Exit status of a child that ran fn, and what it wrote to standard output
   into cpOut. */
static int iInChild(void (*fn)(void), char *cpOut, size_t iSize) {
  int fds[2];
  int iStatus = -1;
  size_t iLen = 0;
  pid_t pid;
  cpOut[0] = '\0';
  if (pipe(fds) != 0) return -1;
  fflush(stdout);
  pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    fn();
    fflush(stdout);
    _exit(0);
  }
  close(fds[1]);
  for (;;) {
    ssize_t n = read(fds[0], cpOut + iLen, iSize - 1 - iLen);
    if (n <= 0) break;
    iLen += (size_t)n;
    if (iLen == iSize - 1) break;
  }
  cpOut[iLen] = '\0';
  close(fds[0]);
  if (waitpid(pid, &iStatus, 0) != pid) return -1;
  return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : 128 + WTERMSIG(iStatus);
}

static void vTryHeld(void) {
  char szMsg[128];
  int rc = i_GET_LOCK_FOR_PROCESS('+', "c_lock", szMsg, (int)sizeof szMsg);
  printf("%d %s", rc, szMsg);
}

static void vAvoidHeld(void) { AVOID_MULTI_PROCESS("c_lock"); }

static void vTakeAndEnd(void) {
  char szMsg[128];
  i_GET_LOCK_FOR_PROCESS('+', "c_lock_child", szMsg, (int)sizeof szMsg);
  printf("%s", szMsg);
}

int main(int argc, char **argv) {
  char szRun[4096];
  char szMsg[128];
  char szOut[256];
  if (argc < 2) return 2;
  alarm(60);
  snprintf(szRun, sizeof szRun, "%s/c_lock_run.%d", argv[1], (int)getpid());
  setenv("VD_RUNDIR", szRun, 1);

  CHECK(i_GET_LOCK_FOR_PROCESS('+', "c_lock", szMsg, (int)sizeof szMsg) == 1);
  CHECK_STR(szMsg, "got exclusive lock for c_lock");

  /* Another process is refused while we hold it. */
  CHECK(iInChild(vTryHeld, szOut, sizeof szOut) == 0);
  CHECK_STR(szOut, "0 MUTEX c_lock is yet occupied");
  CHECK(iInChild(vAvoidHeld, szOut, sizeof szOut) == 1);
  CHECK_STR(szOut, "STATUS=ERROR MSG=MUTEX c_lock is yet occupied\n");

  /* A lock goes with its process: once the child has ended it is free. */
  CHECK(iInChild(vTakeAndEnd, szOut, sizeof szOut) == 0);
  CHECK_STR(szOut, "got exclusive lock for c_lock_child");
  CHECK(i_GET_LOCK_FOR_PROCESS('-', "c_lock_child", szMsg, (int)sizeof szMsg) == 1);
  CHECK_STR(szMsg, "got and released lock for c_lock_child");

  {
    char szFile[4200];
    snprintf(szFile, sizeof szFile, "%s/c_lock.lock", szRun);
    unlink(szFile);
    snprintf(szFile, sizeof szFile, "%s/c_lock_child.lock", szRun);
    unlink(szFile);
    rmdir(szRun);
  }
  if (iFailures == 0) printf("ok\n");
  return CHECK_RESULT();
}
