// Quoting text for the system's command interpreter, so that no character of
// it can change the command it is put into. The interpreter is the one
// iPlatSystem runs (platform/plat_shell.h), whatever the installation's
// flavour.
#pragma once

#include "platform/plat_shell.h"

#include <cstddef>

// Writes cpText as one word of the interpreter's commands into cpOut.
// /bin/sh: single-quoted ('it'\''s'); every text can be quoted.
// cmd.exe: double-quoted, with the backslashes before the closing quote
// doubled, so the program's own argument splitting reads the word back
// unchanged. cmd.exe offers no escape inside quotes for '"', and expands
// '%' (and '!') there: a text holding one of these, a line end or a
// control character is refused.
// 0, or -1 when it does not fit or is refused (cpOut is then empty).
int iQuoteShellWord(char *cpOut, size_t iSize, const char *cpText,
                    VdShellKind eKind = kPlatShellKind);
