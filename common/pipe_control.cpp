// The control thread of a piped child: a child that is stopped (as a
// suspended child is on the other backend) is let run on, so a reader never
// waits for ever on a child nobody will continue.
#include "common/pipe_internal.h"
#include "vd_pipe.h"
#include "vd_trace.h"

#include "platform/plat_process.h"
#include "platform/plat_thread.h"

#include <atomic>

namespace {

std::atomic<int> giInterval{120000};

// One resume pass: how often the child was held and is now let run on
// (0: it ran).
int iResumePass(VdHandle hChild) {
  const int iCount = iPlatResumeHeldChild(hChild);
  return iCount > 0 ? iCount : 0;
}

} // namespace

int iPipeControlInterval() { return giInterval; }

void vPipeSetControlInterval(int iMilliseconds) { giInterval = iMilliseconds; }

int vControlSubprocess(void *pvProc) {
  vTraceDebug("vControlSubprocess: Control Subprocess: if suspended then resume");
  if (pvProc == nullptr) return 0;
  // Read once: the record belongs to the caller, who may close it while this
  // thread is being asked to end.
  const VdHandle hChild = static_cast<PIPE_PROC *>(pvProc)->hThread;
  int iRemembered = 0;
  int iWait = VD_WAIT_FAILED;
  if (hChild != VD_NULL_HANDLE) {
    VdHandle ahWait[2] = {hChild, hPlatThreadEndRequest()};
    const int iCount = ahWait[1] == VD_NULL_HANDLE ? 1 : 2;
    while ((iWait = iPlatWaitAny(ahWait, iCount, iPipeControlInterval())) == VD_WAIT_TIMEOUT) {
      int iSuspend = iResumePass(hChild);
      if (iRemembered == 0) iRemembered = iSuspend;
      vTraceDebug("vControlSubprocess: dwSuspendCounter = %d", iSuspend);
      if (iSuspend == 0) {
        vTraceDebug("vControlSubprocess: process was not suspended");
      } else {
        vTraceDebug("vControlSubprocess: process was suspended now restartet");
      }
    }
  }
  vTraceDebug("vControlSubprocess: WaitForSingleObject returned %d", iWait);
  if (iRemembered != 0) {
    vTraceDebug("vControlSubprocess: got suspended state %d", iRemembered);
    vTraceDebug("vControlSubprocess: set exit to ERROR_BROKEN_PIPE");
    return VD_PIPE_BROKEN;
  }
  vTraceDebug("vControlSubprocess: exit thread with %d", 0);
  return 0;
}

int bCheckExtendedAttributeList(void **ppInitialize, void **ppUpdate, void **ppDelete) {
  vTraceDebug("bCheckExtendedAttributeList");
  const int bOffered = iPlatAttributeListEntries(ppInitialize, ppUpdate, ppDelete);
  vTraceDebug("bCheckExtendedAttributeList: return [%s]", bOffered ? "TRUE" : "FALSE");
  return bOffered;
}
