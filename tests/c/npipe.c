/* Message pipes as two programs of the installation use them: public header
   only, linked against the shared library; the client runs in a child
   process. argv[1] is the build directory. */
#define _POSIX_C_SOURCE 200809L

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vd_npipe.h"
#include "vd_process.h"
#include "check.h"

/* A client that sends its messages and exits; a watchdog ends it should the
   parent fail to serve it. */
static pid_t iStartClient(const char *cpFirst, const char *cpSecond) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  alarm(30);
  IPC_PIPE sClient;
  int bOk = iIPC_OPEN("c_npipe", &sClient, 'w') == 1 && iIPC_SEND(sClient, cpFirst) == 1 &&
            (cpSecond == NULL || iIPC_SEND(sClient, cpSecond) == 1);
  iIPC_CLOSE(sClient);
  _exit(bOk ? 0 : 1);
}

static int bEndedWell(pid_t pid) {
  int iStatus = 0;
  return waitpid(pid, &iStatus, 0) == pid && WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0;
}

int main(int argc, char **argv) {
  char szDir[] = "/tmp/c_npipe_XXXXXX";
  IPC_PIPE sServer;
  char szOut[IPC_BUFSIZE];
  int iCount = -1;
  int iResult;
  pid_t pid;
  (void)argc;
  (void)argv;
  if (mkdtemp(szDir) == NULL) return 2;
  setenv("VD_PIPEDIR", szDir, 1);

  CHECK(iIPC_OPEN("c_npipe", &sServer, 'r') == 1);
  CHECK(sServer.iState == CONNECTING_STATE && sServer.bPendingIO == 1);

  /* Two messages, then the client goes: an empty message says so. */
  pid = iStartClient("hello", "second");
  iResult = iIPC_RECEIVE(&sServer, szOut, (int)sizeof szOut, &iCount);
  CHECK(iResult == 2);
  CHECK_STR(szOut, "hello");
  CHECK(iCount == 6); /* the terminating zero came with it */
  do { /* a receive may hand out nothing and ask to be called again */
    iResult = iIPC_RECEIVE(&sServer, szOut, (int)sizeof szOut, &iCount);
  } while (iResult == 1);
  CHECK(iResult == 2);
  CHECK_STR(szOut, "second");
  CHECK(bEndedWell(pid));
  iResult = iIPC_RECEIVE(&sServer, szOut, (int)sizeof szOut, &iCount);
  CHECK(iResult == 2);
  CHECK_STR(szOut, "");
  CHECK(iCount == 0);

  /* The next client is taken without anything more from the caller. */
  pid = iStartClient("next", NULL);
  do {
    iResult = iIPC_RECEIVE(&sServer, szOut, (int)sizeof szOut, &iCount);
  } while (iResult == 1);
  CHECK(iResult == 2);
  CHECK_STR(szOut, "next");
  CHECK(bEndedWell(pid));
  iResult = iIPC_RECEIVE(&sServer, szOut, (int)sizeof szOut, &iCount);
  CHECK(iResult == 2 && szOut[0] == '\0');

  /* Nobody there: the time-out answer. */
  iCount = -1;
  CHECK(iIPC_RECEIVE(&sServer, szOut, (int)sizeof szOut, &iCount) == 3);
  CHECK(iCount == 0);

  /* A single-instance server takes its named lock; a second process is
     refused while this one holds it. */
  {
    char szMsg[128];
    int iStatus = -1;
    setenv("VD_RUNDIR", szDir, 1);
    CHECK(i_GET_LOCK_FOR_PROCESS('+', "c_npipe_server", szMsg, (int)sizeof szMsg) == 1);
    fflush(stdout);
    pid = fork();
    if (pid == 0) {
      char szChild[128];
      _exit(i_GET_LOCK_FOR_PROCESS('+', "c_npipe_server", szChild, (int)sizeof szChild) == 0
                ? 0
                : 1);
    }
    CHECK(pid > 0 && waitpid(pid, &iStatus, 0) == pid);
    CHECK(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
  }

  CHECK(iIPC_CLOSE(sServer) == 1);
  {
    char szSocket[64];
    char szLock[64];
    snprintf(szSocket, sizeof szSocket, "%s/c_npipe", szDir);
    snprintf(szLock, sizeof szLock, "%s/.c_npipe.lock", szDir);
    CHECK(access(szSocket, F_OK) != 0); /* the server took its socket away */
    unlink(szLock);
    snprintf(szLock, sizeof szLock, "%s/c_npipe_server.lock", szDir);
    unlink(szLock);
  }
  rmdir(szDir);
  return CHECK_RESULT();
}
