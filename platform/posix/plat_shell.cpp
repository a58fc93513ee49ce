// The command interpreter, without system()'s side effects on the caller:
// system() ignores SIGINT and SIGQUIT in the whole process while the command
// runs (a stop request arriving meanwhile is lost) and blocks SIGCHLD. Here
// only the child is set up, and only the child is waited for.
#include "platform/plat_shell.h"

#include "platform/posix/posix_internal.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

// The child starts as from a clean exec: every signal at its default
// action, none blocked, whatever the caller ignores, handles or blocks.
// Descriptors are close-on-exec throughout; closing from 3 on keeps one
// that a library left open from reaching the command all the same.
int iSpawnShell(const char *cpCommand, pid_t *ipPid) {
  posix_spawnattr_t attr;
  int iErr = posix_spawnattr_init(&attr);
  if (iErr != 0) return iErr;
  posix_spawn_file_actions_t actions;
  iErr = posix_spawn_file_actions_init(&actions);
  if (iErr != 0) {
    posix_spawnattr_destroy(&attr);
    return iErr;
  }
  sigset_t setAll, setNone;
  sigfillset(&setAll);
  sigemptyset(&setNone);
  iErr = posix_spawnattr_setsigdefault(&attr, &setAll);
  if (iErr == 0) iErr = posix_spawnattr_setsigmask(&attr, &setNone);
  if (iErr == 0) iErr = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (iErr == 0) iErr = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (iErr == 0) {
    char szName[] = "sh", szOption[] = "-c";
    char *apArgv[] = {szName, szOption, const_cast<char *>(cpCommand), nullptr};
    iErr = posix_spawn(ipPid, "/bin/sh", &actions, &attr, apArgv, environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return iErr;
}

} // namespace

int iPlatSystem(const char *cpCommand) {
  if (cpCommand == nullptr) return iPosixFail(EINVAL);
  pid_t pid = -1;
  const int iErr = iSpawnShell(cpCommand, &pid);
  if (iErr != 0) return iPosixFail(iErr);
  int iStatus = 0;
  pid_t w;
  do w = waitpid(pid, &iStatus, 0);
  while (w < 0 && errno == EINTR);
  if (w < 0) return iPosixFail(errno);
  if (WIFEXITED(iStatus)) return WEXITSTATUS(iStatus);
  if (WIFSIGNALED(iStatus)) return 128 + WTERMSIG(iStatus);
  return iPosixFail(ECHILD);
}
