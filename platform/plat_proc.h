// The calling process itself.
#pragma once

int iPlatGetPid();
// Sleeps the calling thread for iMilliseconds.
void vPlatSleepMs(int iMilliseconds);
