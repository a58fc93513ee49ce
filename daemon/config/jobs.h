// The fixed job table: one row per sub-daemon, addressed by job index.
#pragma once

#include <cstddef>

#include "daemon/config/context.h"

struct JobRow {
  const char *cpMode;       // mode name: reload target, PID file key, log word
  const char *cpSwitchKey;  // on/off key in [DAEMON] of vd.ini
  size_t iCmdOffset;        // command field in DaemonContext
  size_t iCmdWidth;
  size_t iDirOffset;        // directory field of the program (0: none)
  const char *cpProgram;    // program file name below that directory
  size_t iOptOffset;        // options field appended to the command (0: none)
  const char *cpImage;      // process image name job control looks for
};

// Row of job iJob (0 to 7), or null outside the table.
const JobRow *spJobRow(int iJob);
// Index of the job with mode name cpMode, or -1.
int iJobByMode(const char *cpMode);
// Command field of job iJob in spVD and its width; null outside the table.
char *cpJobCommand(DaemonContext *spVD, int iJob);
const char *cpJobCommand(const DaemonContext *spVD, int iJob);
size_t iJobCommandWidth(int iJob);
// Copies the job's command into the working command szCmd. 0, or -1 when it
// is switched off (empty) or does not fit.
int iPrepareJobCommand(DaemonContext *spVD, int iJob);
// The platform flavour of every path, command line and environment value
// built from the context: the Unix one when the current directory began
// with '/'. The one place that tests it.
bool bUnixFlavour(const DaemonContext *spVD);
// Which half of the job table job iJob belongs to: 1 for jobs 0 to 3 (the
// "main" group), 2 for jobs 4 to 7 (the "node" group), 0 outside the table.
// The status check's result adds these up.
int iJobHalf(int iJob);
// Directory of the job's program (szVardaBinDir, szDbBinDir, ...) in spVD.
const char *cpJobProgramDir(const DaemonContext *spVD, int iJob);
// Sets iJobMin, iJobMax and iMaxLoops from the sub mode and version mode.
void vSetJobRange(DaemonContext *spVD);
