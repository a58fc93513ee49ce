// The process's environment, current directory and host facts.
#pragma once

#include <cstddef>

// What separates the directories of PATH.
#if defined(_WIN32)
constexpr char kPlatPathListSeparator = ';';
#else
constexpr char kPlatPathListSeparator = ':';
#endif

// Current directory into cpOut; 0, or -1 (last error set) when it cannot be
// read or does not fit.
int iPlatGetCwd(char *cpOut, size_t iSize);
// The kernel's name ("Linux"); 0 or -1.
int iPlatKernelName(char *cpOut, size_t iSize);
// Puts "NAME=value" into the environment. The text must stay valid for the
// life of the process: the environment keeps referring to it. 0 or -1.
int iPlatPutEnv(char *cpAssignment);
