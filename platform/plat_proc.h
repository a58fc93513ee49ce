// The calling process itself.
#pragma once

#include <cstddef>

int iPlatGetPid();
// Sleeps the calling thread for iMilliseconds.
void vPlatSleepMs(int iMilliseconds);
// Full path of the running program's file into cpOut; 0, or -1 with the
// last error when it cannot be had or does not fit.
int iPlatModuleFileName(char *cpOut, size_t iSize);
