// Process discovery: which running processes match a name, asked afresh of
// the installation's listing tool every time.
#pragma once

#include <cstddef>

#include "daemon/config/context.h"

// Bytes of a pid list: decimal ids joined by "," without blanks.
constexpr size_t kPidListWidth = 2048;

// The listing tool to use: "vd_kill" when szVardaBinDir holds vd_kill.exe,
// else "tlist".
const char *cpListingTool(const DaemonContext *spVD);

// Runs the listing tool cpTool ("vd_kill", "tlist", "dummy", or a whole
// command; null: "vd_kill list") and collects the ids of the processes that
// match cpPattern ("name" or "name:further text"), in listing order. Ids 0
// and 1 and this process never count. A line longer than 2047 characters is
// judged by its first 2047: the rest is no line of its own.
// 0: something matched; the list goes to cpPidList (iPidListSize bytes, may
// be null), with as many whole ids as fit. 1: nothing matched, or a buffer
// was given that cannot hold even the first id (with a level-1 trace line);
// cpPidList is then left as it was, so "found" always comes with an id in
// the list. When the tool cannot be started the process ends with exit
// status -1.
int iGetPid(const char *cpTool, const char *cpPattern, char *cpPidList, size_t iPidListSize,
            const DaemonContext *spVD);
