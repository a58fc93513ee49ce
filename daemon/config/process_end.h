// The one way the daemon's own code ends the process: configuration loading
// and process discovery call it on their fatal errors. Inside the service the
// end is written to the trace file first, so a service that vanished leaves
// its reason behind.
#pragma once

// Ends the process with exit status iStatus after flushing standard output
// and standard error. When the end trace is on, a level-1 trace line naming
// the status is written first. No static destructors or exit handlers run:
// other threads of the process may still be working.
[[noreturn]] void vEndProcess(int iStatus);

// Switches the end trace on or off (off at start). The service turns it on
// once it has set its trace file and levels; the command line leaves it off,
// so what a command prints before it ends stays as it is.
void vTraceProcessEnd(bool bOn);
