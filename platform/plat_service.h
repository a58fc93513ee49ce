// Service manager: the dispatcher a service process hands its table to.
#pragma once

typedef void (*VdServiceMainFn)(int iArgc, char **cppArgv);

struct VdServiceEntry {
  const char *cpName;
  VdServiceMainFn fnMain;
};

// Blocks until the service has stopped; 0 then. Fails with -1 at once when
// the process was not started by the service manager.
int iPlatServiceDispatch(const VdServiceEntry *spTable);
