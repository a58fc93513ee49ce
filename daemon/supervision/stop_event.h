// The stop event: created by the supervision loop, set by the service's
// control handler on another thread. It is the only thing the two threads
// share besides the status record.
#pragma once

#include "platform/plat_handle.h"

// Makes hEvent the process's stop event (the loop, once, before any wait).
void vPublishStopEvent(VdHandle hEvent);
// Takes the stop event back before the loop closes it, so the handler can
// never set a descriptor that has been closed (and maybe reused).
void vWithdrawStopEvent();
// Sets the stop event if it exists. True when it was set.
bool bSignalStopEvent();
// True once a stop has been asked for (the event is set).
bool bStopRequested();
// Pauses iMilliseconds, or less when a stop is asked for meanwhile; the
// event stays set, so the loop's next wait still sees the request.
void vPauseUnlessStopped(int iMilliseconds);
