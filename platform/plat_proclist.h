// The machine's process list, for the listing and kill tools.
#pragma once

#include <cstddef>

// Width of a listing line the daemon reads in one piece (2047 characters);
// texts below are cut so that a tool's line never exceeds it.
#define VD_PROC_LINE_MAX 2047
// Longest owner id text (a SID has at most 184 characters).
#define VD_PROC_OWNER_MAX 191

struct VdProcInfo {
  int iPid;
  int iPpid;
  char szOwner[VD_PROC_OWNER_MAX + 1];  // owner of the process as an id text:
                          // POSIX the user id in decimal ("1000"), Windows
                          // the owner's SID ("S-1-5-18"); empty when unknown
  char szImage[256];      // base name of the program as started (argv[0]),
                          // else the kernel's name of the process
  char szCmdLine[VD_PROC_LINE_MAX + 1];  // arguments joined by one blank;
                          // control characters shown as '?'; empty for
                          // kernel threads
};

// Called for each process; false stops the walk.
typedef bool (*VdProcVisitFn)(const VdProcInfo *spInfo, void *pvArg);

// Walks every process of the machine that has not ended: zombies (ended,
// not yet reaped) are left out, and processes that vanish while the walk
// reads them are skipped. 0, or -1 with the last error when the list cannot
// be read at all.
int iPlatListProcesses(VdProcVisitFn fnVisit, void *pvArg);

// Name of the owner cpOwner (a VdProcInfo's szOwner) into cpOut: POSIX the
// user's name, Windows "DOMAIN\\name" of the SID; the id text itself when it
// has no name. 0, or -1 when the result does not fit.
int iPlatUserName(const char *cpOwner, char *cpOut, size_t iSize);

// Ends process iPid at once (SIGKILL) and waits up to iWaitMs for it to be
// gone. 0 when it is gone; -1 with the last error (no such process, not
// permitted, or still there after the wait).
int iPlatKillProcess(int iPid, int iWaitMs);
