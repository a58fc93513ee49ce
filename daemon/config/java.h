// The Java runtime of the GUI server: where it is, and whether it starts.
#pragma once

#include "daemon/config/context.h"

// Fills szJavaBinDir from vd.ini [PATHES] vd_java_bindir or, in the Windows
// flavour, from the registry's Java runtime entries.
void vGetJavaBinDir(DaemonContext *spVD);
// Runs "java -version" through the search path; on failure prints the
// settings and ends the process with -1 when [JAVA] java_exit_on_fail is
// exactly "yes".
void vCheckJava(DaemonContext *spVD);
