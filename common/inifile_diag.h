// Diagnostics shared by the file library's routines.
#pragma once

#include <cstddef>

// True when VD_SETUP_DEBUG is set: the routines then print their debug lines.
bool bSetupDebug();
// "<routine>() <what> TOO LONG <length> (ONLY <most> bytes)\n": an argument,
// line or value refused because it does not fit its width.
void vPrintTooLong(const char *cpRoutine, const char *cpWhat, size_t iLength, size_t iMost);
// The length of a caller's text as printed by the "%d" of the messages.
int iPrintLength(size_t iLength);
