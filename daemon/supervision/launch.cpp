/*
 * Starts the context's szCmd in its szWorkDir through the platform launcher and records the
 * outcome in lPid: the child's pid on success, or -1 with the system's error text traced on
 * failure.
 */
#include "daemon/supervision/launch.h"

#include "daemon/supervision/lasterror.h"
#include "platform/plat_process.h"
#include "vd_trace.h"

#include <cstdint>

VdHandle hCreateProcHandle(DaemonContext *spVD) {
  vTrace(2, "hCreateProcHandle() [%s]", spVD->szCmd);
  VdLaunchSpec sSpec;
  vPlatInitLaunch(&sSpec, spVD->szCmd);
  sSpec.cpWorkDir = spVD->szWorkDir;
  int iPid = -1;
  VdHandle hProcess = hPlatLaunch(&sSpec, &iPid);
  if (hProcess == VD_NULL_HANDLE) {
    // The error text is taken at once, before any other call can replace the last error.
    char szError[kErrMsgWidth] = "";
    vErrMsgLastError(szError);
    vTrace(2, "hCreateProcHandle() [%s] FAILED with: %s.", spVD->szCmd, szError);
    spVD->lPid = -1;
    return VD_NULL_HANDLE;
  }
  spVD->lPid = iPid;
  // The handle is a number on one backend and a pointer on the other.
  vTrace(3, "hCreateProcHandle() got pid [%d], handle [0x%x]", iPid,
         static_cast<unsigned>((uintptr_t)hProcess));
  return hProcess;
}
