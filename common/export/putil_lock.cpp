#include "vd_process.h"
#include "vd_trace.h"

#include "common/text.h"
#include "platform/plat_error.h"
#include "platform/plat_lock.h"

#include <cstdio>
#include <cstdlib>

// A kept lock's descriptor is never closed: the lock lasts as long as the
// process, and the system drops it when the process ends.

void AVOID_MULTI_PROCESS(const char *cpName) {
  const char *cpShown = cpName != nullptr ? cpName : "";
  int iLock = -1;
  int rc = iPlatTryLock(cpName, &iLock);
  if (rc == VD_LOCK_TAKEN) {
    vTraceDebug("got exclusive lock for %s", cpShown);
    return;
  }
  if (rc == VD_LOCK_BUSY) {
    vTraceDebug("--- MUTEX %s is yet occupied (%s)", cpShown, "ERROR_ALREADY_EXISTS");
    printf("STATUS=ERROR MSG=MUTEX %s is yet occupied\n", cpShown);
  } else {
    char szSys[256];
    iCopyText(szSys, sizeof szSys, cpPlatLastErrorText());
    vTraceDebug("--- MUTEX %s is yet occupied: %s", cpShown, szSys);
    printf("STATUS=ERROR MSG=MUTEX %s is yet occupied: %s\n", cpShown, szSys);
  }
  fflush(stdout);
  exit(1);
}

int i_GET_LOCK_FOR_PROCESS(char cMode, const char *cpName, char *cpMessage, int iMessageSize) {
  const char *cpShown = cpName != nullptr ? cpName : "";
  char szMsg[512];
  int iLock = -1;
  int rc = iPlatTryLock(cpName, &iLock);
  int iResult = 1;
  if (rc == VD_LOCK_BUSY) {
    iFormatText(szMsg, sizeof szMsg, "MUTEX %s is yet occupied", cpShown);
    iResult = 0;
  } else if (rc != VD_LOCK_TAKEN) {
    // A lock that cannot be had at all counts as occupied: the caller must
    // not go on as if it held it.
    iFormatText(szMsg, sizeof szMsg, "MUTEX %s is yet occupied: %s", cpShown,
                cpPlatLastErrorText());
    iResult = 0;
  } else if (cMode == '+') {
    iFormatText(szMsg, sizeof szMsg, "got exclusive lock for %s", cpShown);
  } else {
    vPlatReleaseLock(iLock);
    iFormatText(szMsg, sizeof szMsg, "got and released lock for %s", cpShown);
  }
  vTraceDebug("i_GET_LOCK_FOR_PROCESS: %s", szMsg);
  if (cpMessage != nullptr && iMessageSize > 0) {
    iCopyText(cpMessage, static_cast<size_t>(iMessageSize), szMsg);
  }
  return iResult;
}
