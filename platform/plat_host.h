// The host's name and IPv4 addresses.
#pragma once

#include <cstddef>

// Host name into cpOut; 0, or -1 with the last error.
int iPlatHostName(char *cpOut, size_t iSize);
// The IPv4 addresses cpHost resolves to, in dotted form, joined by one blank,
// into cpOut; an address that does not fit is left out. 0, or -1 with the
// last error when the name does not resolve.
int iPlatHostAddresses(const char *cpHost, char *cpOut, size_t iSize);
