// Host probes: the operating system's name and the installation's two roots.
#pragma once

// cpMode "get_os", "get_bindir" or "get_vardir". The result is written into
// cpOut (kPathWidth bytes; may be null for the two root modes) only on
// success. 0, or -1 on failure or for any other mode word.
int iOsStuff(const char *cpMode, char *cpOut, int iVerbose);

// The registry key of the installation's main INI file (value VD_INI).
extern const char kProductKey[];
