// Pieces the child-process pipe routines share among their files.
#pragma once

#include "vd_pipe.h"

#include <cstddef>

// Forgets the buffered output of a read handle (at the open of a new pipe
// and at the close), so a reused handle number never delivers stale data.
void vPipeDropReader(VdHandle hRead);
// True once a read on hRead has met the end of the output.
bool bPipeReaderAtEnd(VdHandle hRead);

// How long the control thread waits for the child before it looks whether
// the child is stopped: 120000 ms; tests shorten it.
int iPipeControlInterval();
void vPipeSetControlInterval(int iMilliseconds);

// Writes the program's application path (".exe" appended when it holds no
// dot) into cpApp and the child's name for itself (the file-name part as
// written) into cpName. The programs directory gv_ro_bin is the base of a
// relative name; a bare name found neither there (with or without the
// ending) is looked up on PATH. cpRest, the part of an over-long name that
// is not resolved, follows the resolved path (and the name) before the
// ending is decided. 0, or -1 with the last error set.
int iPipeResolveProgram(const char *cpExe, const char *cpRest, char *cpApp, size_t iAppSize,
                        char *cpName, size_t iNameSize);
