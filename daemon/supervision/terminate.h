// Process termination: one process by id, or every process that a name
// finds, with the installation's kill tool as the fallback.
#pragma once

#include "daemon/config/context.h"

// Ends process iPid at once. 0 terminated (it may take a moment to be
// gone), -1 the termination failed, -2 the id is below 1, -3 the process
// could not be opened (none such).
int iKillProc(int iPid);

// With a name (a process lookup pattern): kills every process it finds,
// waits for the killed ones to vanish (at most 2 s for each, on one shared
// deadline) and looks again; 0 when nothing matching is left (or nothing
// was found), -1 when something still is. With an empty name: kills iPid, falling back to
// the kill tool vd_kill.exe in szVardaBinDir; always 0.
int iRekill(const char *cpName, int iPid, const DaemonContext *spVD);
