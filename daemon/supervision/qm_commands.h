// The queue manager's two start-up commands, run right after it started.
#pragma once

#include "daemon/config/context.h"

// Runs szCmdQmInit (when set) and then szCmdQmSubmit (when set) through
// the command interpreter, each after a one-second pause, logging each exit
// status with cpWho ("vServiceStart()", "hJobHandle()") in front.
// bRepeatInit: the first command is repeated while it answers 2 (the queue
// is not ready yet), at most 181 runs in all, followed by a 4 s pause when
// it never got past 2. A stop request cuts the pauses and the repetition
// short.
void vRunQmStartCommands(const DaemonContext *spVD, const char *cpWho, bool bRepeatInit);
