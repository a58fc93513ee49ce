/*
 * Current process id and a sleep in milliseconds.
 */
#include "platform/plat_proc.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

int iPlatGetPid() { return static_cast<int>(getpid()); }

void vPlatSleepMs(int iMilliseconds) {
  if (iMilliseconds <= 0) return;
  timespec ts{iMilliseconds / 1000, static_cast<long>(iMilliseconds % 1000) * 1000000L};
  // nanosleep writes the time left into ts, so an interrupted sleep resumes only for the
  // remainder.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}
