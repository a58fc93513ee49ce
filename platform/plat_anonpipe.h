// Anonymous pipes and plain reads and writes on their ends.
#pragma once

#include "platform/plat_handle.h"

// Creates a pipe; both ends close-on-exec. false with the last error.
bool bPlatCreatePipe(VdHandle *hpRead, VdHandle *hpWrite);
// Reads up to iSize bytes: the count, 0 at the end of the data, -1 on
// failure (last error set). Retries after interruptions.
int iPlatRead(VdHandle h, void *pvBuffer, int iSize);
// Writes all iSize bytes: iSize, or -1 on failure (last error set).
int iPlatWrite(VdHandle h, const void *pvBuffer, int iSize);
// Closes a pipe end (vPlatCloseHandle does the same).
void vPlatClosePipe(VdHandle h);
