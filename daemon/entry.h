// The process entry: command words, usage text and settings dump.
#pragma once

#include "daemon/context.h"

// Runs the command the arguments name and returns the process's exit status.
int iMainEntry(int iArgc, char **cppArgv);
// Prints the usage text; cpProgram is the program path as invoked.
void vUsage(const char *cpProgram);
// The revision identification line, without its line end.
const char *cpRevisionLine();
// Prints the 25 key=value lines of the settings dump.
void vShowSettings(const DaemonContext *spVD);
// True for the words that ask for help instead of naming a command.
bool bIsHelpWord(const char *cpWord);
