#include "platform/plat_shell.h"

#include "platform/plat_error.h"

#include <cstdlib>
#include <sys/wait.h>

int iPlatSystem(const char *cpCommand) {
  if (cpCommand == nullptr) return -1;
  int iStatus = system(cpCommand);
  if (iStatus == -1) {
    vPlatSetLastErrorFromSystem();
    return -1;
  }
  if (WIFEXITED(iStatus)) return WEXITSTATUS(iStatus);
  if (WIFSIGNALED(iStatus)) return 128 + WTERMSIG(iStatus);
  return -1;
}
