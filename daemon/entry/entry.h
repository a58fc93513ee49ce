// The process entry: command words in their fixed order.
#pragma once

// Runs the command the arguments name and returns the process's exit status.
int iMainEntry(int iArgc, char **cppArgv);
