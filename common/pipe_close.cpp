#include "common/pipe_internal.h"
#include "vd_pipe.h"
#include "vd_trace.h"

#include "platform/plat_anonpipe.h"
#include "platform/plat_process.h"
#include "platform/plat_handle.h"
#include "platform/plat_thread.h"

namespace {

constexpr int kThreadWaitMs = 3000;
// A child whose output has ended is on its way out, but closes its end of
// the pipe a moment before it counts as ended: its exit code is worth this
// wait. A child that closed its output and runs on costs no more.
constexpr int kEndingChildWaitMs = 2000;

// The control thread's verdict. It is asked to end (the child may run on
// for long) and waited for until it has ended: only then is its code
// final, and only then may the child's handle it waits on be closed. It
// waits on its end request beside the child, so it answers at once; a
// machine too busy to let it answer within the first wait makes the close
// slower, never the child's result wrong.
int iControlThreadCode(VdHandle hControlThread) {
  vTraceDebug("check vControlSubprocess thread: %p", pvPlatHandleShown(hControlThread));
  bPlatAskThreadToEnd(hControlThread);
  int iWait = iPlatWaitAny(&hControlThread, 1, kThreadWaitMs);
  if (iWait == VD_WAIT_TIMEOUT) {
    vTraceDebug("timeout reached: %d", kThreadWaitMs);
    iWait = iPlatWaitAny(&hControlThread, 1, VD_WAIT_INFINITE);
  }
  int iCode = VD_STILL_ACTIVE;
  if (iWait != 0 || !bPlatGetThreadExitCode(hControlThread, &iCode) || iCode == VD_STILL_ACTIVE) {
    vTraceDebug("Failed to get exit code from vControlSubprocess thread: %d >> set exit to "
                "ERROR_BROKEN_PIPE",
                iCode);
    return VD_PIPE_BROKEN;
  }
  vTraceDebug("Got exit code from vControlSubprocess thread: %d", iCode);
  return iCode;
}

} // namespace

int iPIPE_CLOSE(PIPE_PROC sProc) {
  int iExit = 0;
  if (sProc.hProcess != VD_NULL_HANDLE && bPipeReaderAtEnd(sProc.hStdoutRead)) {
    iPlatWaitAny(&sProc.hProcess, 1, kEndingChildWaitMs);
  }
  if (sProc.hProcess != VD_NULL_HANDLE && !bPlatGetExitCode(sProc.hProcess, &iExit)) iExit = 0;
  vTraceDebug("Got exit code from Subprocess: %d", iExit);
  if (iExit == VD_STILL_ACTIVE) {
    vTraceDebug("Got exit code ERROR_NO_MORE_ITEMS set it to ERROR_SUCCESS");
    iExit = 0;
  }
  if (sProc.hStdoutRead != VD_NULL_HANDLE) {
    vPipeDropReader(sProc.hStdoutRead);
    vPlatClosePipe(sProc.hStdoutRead);
  }
  vPlatClosePipe(sProc.hStdinWrite);
  if (sProc.hControlThread != VD_NULL_HANDLE) {
    if (iControlThreadCode(sProc.hControlThread) == VD_PIPE_BROKEN) {
      if (iExit == 0) {
        vTraceDebug("Overwrite subprocess exit code ERROR_SUCCESS with ERROR_BROKEN_PIPE");
        iExit = VD_PIPE_BROKEN;
      } else {
        vTraceDebug("Return error from subprocess %d (do not return ERROR_BROKEN_PIPE)", iExit);
      }
    }
    vPlatCloseThread(sProc.hControlThread);
  }
  // The control thread has ended: nothing waits on hThread any more.
  // Closing hProcess, the launcher's handle, reaps the child, now or when
  // it ends.
  vPlatCloseHandle(sProc.hThread);
  vPlatCloseHandle(sProc.hProcess);
  vTraceDebug("iPIPE_CLOSE: return exit code %d", iExit);
  return iExit;
}
