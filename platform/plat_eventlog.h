// The system's event log: one entry per call, under a named source.
#pragma once

#include <cstdint>

// Event types, numbered as the Windows event log numbers them.
constexpr int VD_EVENT_ERROR = 1;
constexpr int VD_EVENT_WARNING = 2;
constexpr int VD_EVENT_INFORMATION = 4;

// Writes one event. On POSIX it goes to syslog(3) with the source as
// identity, facility daemon and a priority by type; when $VD_EVENTLOG names a
// file, one line is appended there instead:
//   "YYYY-MM-DD HH:MM:SS <source>[<pid>]: <TYPE> 0x<event id> <text>"
// with TYPE INFORMATION, WARNING or ERROR and line ends in the text turned
// into blanks. 0 written; -1 not (last error set).
int iPlatReportEvent(const char *cpSource, int iType, uint32_t uiEventId, const char *cpText);
