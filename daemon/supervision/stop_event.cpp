#include "daemon/supervision/stop_event.h"

#include "platform/plat_proc.h"
#include "platform/plat_process.h"

#include <mutex>

namespace {

// Guards the handle against being closed between the handler's look at it
// and its write; held only for those few instructions.
std::mutex gMutex;
VdHandle ghStopEvent = VD_NULL_HANDLE;

VdHandle hCurrent() {
  std::lock_guard<std::mutex> lock(gMutex);
  return ghStopEvent;
}

} // namespace

void vPublishStopEvent(VdHandle hEvent) {
  std::lock_guard<std::mutex> lock(gMutex);
  ghStopEvent = hEvent;
}

void vWithdrawStopEvent() {
  std::lock_guard<std::mutex> lock(gMutex);
  ghStopEvent = VD_NULL_HANDLE;
}

bool bSignalStopEvent() {
  std::lock_guard<std::mutex> lock(gMutex);
  return ghStopEvent != VD_NULL_HANDLE && bPlatSetEvent(ghStopEvent);
}

bool bStopRequested() {
  const VdHandle h = hCurrent();
  return h != VD_NULL_HANDLE && iPlatWaitAny(&h, 1, 0) == 0;
}

void vPauseUnlessStopped(int iMilliseconds) {
  if (iMilliseconds <= 0) return;
  // Only the loop's own thread pauses and only it closes the event, so the
  // handle stays valid for this wait.
  const VdHandle h = hCurrent();
  if (h == VD_NULL_HANDLE) {
    vPlatSleepMs(iMilliseconds);
    return;
  }
  iPlatWaitAny(&h, 1, iMilliseconds);
}
