// The lookup's reading of a listing, apart from running the listing tool, so
// that a listing can come from anywhere a line reader can take it.
#pragma once

#include <cstddef>

// Gives the next line of a listing into cpLine (iLength + 1 bytes) exactly as
// iPIPE_READ does: without its line end, a longer line in pieces of iLength
// bytes, a carriage return ending the visible text. 1: a line; 0: the end.
using ListingReadFn = int (*)(void *pvSource, char *cpLine, int iLength);

// What iGetPid does with the tool's output, on the lines fnRead gives from
// pvSource. cpCommand is the listing command as iGetPid resolves it; it
// decides the line format ("tlist...", "dummy" or "ps -ef --cols 256",
// anything holding "vd_kill"). Results and cpPidList as for iGetPid.
int iGetPidFromListing(const char *cpCommand, const char *cpPattern, ListingReadFn fnRead,
                       void *pvSource, char *cpPidList, size_t iPidListSize);
