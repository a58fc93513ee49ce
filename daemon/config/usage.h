// What the command line shows of itself: the usage text, the revision line,
// the help words and the settings dump. Configuration loading prints the
// usage text when it refuses the command line, so it lives beside it.
#pragma once

#include "daemon/config/context.h"

// Prints the usage text; cpProgram is the program path as invoked.
void vUsage(const char *cpProgram);
// The revision identification line, without its line end.
const char *cpRevisionLine();
// Prints the 25 key=value lines of the settings dump.
void vShowSettings(const DaemonContext *spVD);
// True for the words that ask for help instead of naming a command.
bool bIsHelpWord(const char *cpWord);
