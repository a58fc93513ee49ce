/* Message pipes as two programs of the installation use them: public header
   only, linked against the shared library; the client is this program run
   again with a role word. argv[1] is the build directory. */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vd_npipe.h"
#include "vd_process.h"
#include "c_port.h"
#include "check.h"

/* Client role: sends its messages and exits, 0 when all went. */
static int iClient(const char *cpFirst, const char *cpSecond) {
  IPC_PIPE sClient;
  int bOk = iIPC_OPEN("c_npipe", &sClient, 'w') == 1 && iIPC_SEND(sClient, cpFirst) == 1 &&
            (cpSecond == NULL || iIPC_SEND(sClient, cpSecond) == 1);
  iIPC_CLOSE(sClient);
  return bOk ? 0 : 1;
}

/* Lock role: 0 when the single-instance lock is refused to this process. */
static int iLockRefused(void) {
  char szMsg[128];
  return i_GET_LOCK_FOR_PROCESS('+', "c_npipe_server", szMsg, (int)sizeof szMsg) == 0 ? 0 : 1;
}

int main(int argc, char **argv) {
  char szDir[1024];
  char szSelf[4096];
  IPC_PIPE sServer;
  char szOut[IPC_BUFSIZE];
  int iCount = -1;
  int iResult;
  FILE *fpChild;
  /* The second processes inherit VD_PIPEDIR and VD_RUNDIR. */
  if (argc >= 2 && strcmp(argv[1], "--client") == 0)
    return iClient(argc > 2 ? argv[2] : "", argc > 3 ? argv[3] : NULL);
  if (argc >= 2 && strcmp(argv[1], "--lock") == 0) return iLockRefused();
  if (iSelfPath(argv[0], szSelf, sizeof szSelf) != 0) return 2;
  if (iMakeTempDir("c_npipe", szDir, sizeof szDir) != 0) return 2;
  iSetEnv("VD_PIPEDIR", szDir);

  CHECK(iIPC_OPEN("c_npipe", &sServer, 'r') == 1);
  CHECK(sServer.iState == CONNECTING_STATE && sServer.bPendingIO == 1);

  /* Two messages, then the client goes: an empty message says so. */
  fpChild = fpStartSelf(szSelf, "--client", "hello second");
  CHECK(fpChild != NULL);
  iResult = iIPC_RECEIVE(&sServer, szOut, (int)sizeof szOut, &iCount);
  CHECK(iResult == 2);
  CHECK_STR(szOut, "hello");
  CHECK(iCount == 6); /* the terminating zero came with it */
  do { /* a receive may hand out nothing and ask to be called again */
    iResult = iIPC_RECEIVE(&sServer, szOut, (int)sizeof szOut, &iCount);
  } while (iResult == 1);
  CHECK(iResult == 2);
  CHECK_STR(szOut, "second");
  CHECK(fpChild != NULL && iEndSelf(fpChild, NULL, 0) == 0);
  iResult = iIPC_RECEIVE(&sServer, szOut, (int)sizeof szOut, &iCount);
  CHECK(iResult == 2);
  CHECK_STR(szOut, "");
  CHECK(iCount == 0);

  /* The next client is taken without anything more from the caller. */
  fpChild = fpStartSelf(szSelf, "--client", "next");
  CHECK(fpChild != NULL);
  do {
    iResult = iIPC_RECEIVE(&sServer, szOut, (int)sizeof szOut, &iCount);
  } while (iResult == 1);
  CHECK(iResult == 2);
  CHECK_STR(szOut, "next");
  CHECK(fpChild != NULL && iEndSelf(fpChild, NULL, 0) == 0);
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
    iSetEnv("VD_RUNDIR", szDir);
    CHECK(i_GET_LOCK_FOR_PROCESS('+', "c_npipe_server", szMsg, (int)sizeof szMsg) == 1);
    fpChild = fpStartSelf(szSelf, "--lock", NULL);
    CHECK(fpChild != NULL && iEndSelf(fpChild, NULL, 0) == 0);
  }

  /* Closed, the server lets its name go: a new server takes it. */
  CHECK(iIPC_CLOSE(sServer) == 1);
  CHECK(iIPC_OPEN("c_npipe", &sServer, 'r') == 1);
  CHECK(iIPC_CLOSE(sServer) == 1);
  {
    char szSocket[1100];
    FILE *fp;
    snprintf(szSocket, sizeof szSocket, "%s" C_SEP "c_npipe", szDir);
    fp = fopen(szSocket, "r");
    CHECK(fp == NULL); /* no socket left behind where the pipes are files */
    if (fp != NULL) fclose(fp);
  }
  iRemoveTree(szDir);
  return CHECK_RESULT();
}
