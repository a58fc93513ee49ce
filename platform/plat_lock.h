// Named locks between processes: an exclusive lock on a lock file in the run
// directory ($VD_RUNDIR, else /run/varda). The system drops the lock when
// the process that holds it ends, however it ends.
#pragma once

#include <cstddef>

// Results of iPlatTryLock.
#define VD_LOCK_TAKEN 1
#define VD_LOCK_BUSY 0
#define VD_LOCK_FAILED (-1)

// Tries the lock cpName without waiting. VD_LOCK_TAKEN with the lock's
// descriptor in *ipLock (close-on-exec); VD_LOCK_BUSY when any open
// description holds it, in this process or another; VD_LOCK_FAILED with the
// last error (a name that is empty, "." or ".." or holds '/', or a run
// directory or lock file that cannot be made). The directory is made
// 0770, the file 0660: owner and group only.
int iPlatTryLock(const char *cpName, int *ipLock);
// Releases the lock and closes its descriptor.
void vPlatReleaseLock(int iLock);
