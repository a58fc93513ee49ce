// The command interpreter, as the standard library's system() offers it.
#pragma once

// Runs cpCommand through the system's command interpreter and waits for it.
// Returns the command's exit status (0-255), 128+n when a signal n ended it,
// or -1 when the interpreter could not be started (last error set).
int iPlatSystem(const char *cpCommand);
