// Threads with a handle: the handle is signalled (iPlatWaitAny) once the
// thread has ended, and the thread can be asked to end.
#pragma once

#include "platform/plat_handle.h"

typedef int (*VdThreadFn)(void *pvArg);

// Starts fnRoutine(pvArg) on a thread of its own. The thread's exit code is
// the routine's result. VD_NULL_HANDLE with the last error on failure.
VdHandle hPlatCreateThread(VdThreadFn fnRoutine, void *pvArg);
// Exit code of an ended thread into *ipCode; VD_STILL_ACTIVE while it runs.
// false (last error set) for a handle that is not a thread's.
bool bPlatGetThreadExitCode(VdHandle hThread, int *ipCode);
// Asks the thread to end: sets the event hPlatThreadEndRequest() gives it.
bool bPlatAskThreadToEnd(VdHandle hThread);
// Inside a thread of hPlatCreateThread: its end-request event, to be waited
// on beside its own handles; VD_NULL_HANDLE on any other thread.
VdHandle hPlatThreadEndRequest();
// Releases the handle; a thread still running goes on and frees its own
// record when it ends. Use this, not vPlatCloseHandle, for thread handles.
void vPlatCloseThread(VdHandle hThread);
