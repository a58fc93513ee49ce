// Quoting text for the system's command interpreter, so that no character of
// it can change the command it is put into.
#pragma once

#include <cstddef>

// Writes cpText as one single-quoted word ('it'\''s') into cpOut. 0, or -1
// when it does not fit (cpOut is then empty).
int iQuoteShellWord(char *cpOut, size_t iSize, const char *cpText);
