// Sub-daemon command lines: which sub-daemons run, and with what command.
#pragma once

#include "daemon/config/context.h"

// Builds szCmdMain, the eight job commands and the queue manager's start-up
// commands from vd.ini (szIniFile) into spVD, in the flavour its cSlash
// selects. Ends the process with -1 when sms is switched on and sms.ini is
// missing or too small.
void vBuildCommands(DaemonContext *spVD);
