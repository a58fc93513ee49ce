/*
 * Runs a command line through the platform shell call after tracing it; both entry points do the
 * same.
 */
#include "vd_process.h"
#include "vd_trace.h"

#include "platform/plat_shell.h"

int i_cm_exec(const char *cpCommand) {
  // A null command shows as empty text in the trace only.
  vTraceDebug("i_cm_exec: [%s]", cpCommand != nullptr ? cpCommand : "");
  return iPlatSystem(cpCommand);
}

int i_cm_system(const char *cpCommand) {
  vTraceDebug("i_cm_system: [%s]", cpCommand != nullptr ? cpCommand : "");
  return iPlatSystem(cpCommand);
}
