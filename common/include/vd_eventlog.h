/* Event log entries under the source "Orvane varda". */
#ifndef VD_EVENTLOG_H
#define VD_EVENTLOG_H

#include <stdint.h>

#include "vd_api.h"

VD_EXTERN_C_BEGIN

/* Registers the event source and writes one event: iState 0 information,
   1 warning, 2 and 3 error (others error after a message on standard
   error); cpText is cut to 254 characters. iReserved is not used. The
   result carries no meaning. */
VD_API int cm_syslog(int iState, int iReserved, uint32_t uiEventId,
                     const char *cpText);

VD_EXTERN_C_END

#endif
