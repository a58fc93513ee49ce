/*
 * Gives the file routines a debug switch read from the environment and one shared too-long
 * message.
 */
#include "common/inifile_diag.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

bool bSetupDebug() { return getenv("VD_SETUP_DEBUG") != nullptr; }

// Clamps to INT_MAX so that a huge length still prints through the messages' %d.
int iPrintLength(size_t iLength) {
  return iLength > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(iLength);
}

void vPrintTooLong(const char *cpRoutine, const char *cpWhat, size_t iLength, size_t iMost) {
  printf("%s() %s TOO LONG %d (ONLY %d bytes)\n", cpRoutine, cpWhat, iPrintLength(iLength),
         iPrintLength(iMost));
}
