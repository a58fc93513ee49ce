#include "platform/plat_eventlog.h"

#include "platform/win32/win32_internal.h"

namespace {

WORD wEventType(int iType) {
  switch (iType) {
  case VD_EVENT_INFORMATION:
    return EVENTLOG_INFORMATION_TYPE;
  case VD_EVENT_WARNING:
    return EVENTLOG_WARNING_TYPE;
  default:
    return EVENTLOG_ERROR_TYPE;
  }
}

} // namespace

// The source is registered for the one entry and let go again, as the
// other backend opens the log per entry: a source needs no set-up by its
// caller. No message file is registered for it, so the viewer shows the
// text as the entry's one insertion string beside the event id.
int iPlatReportEvent(const char *cpSource, int iType, uint32_t uiEventId, const char *cpText) {
  const DWORD dwBefore = GetLastError();
  HANDLE hSource = RegisterEventSourceA(nullptr, cpSource != nullptr ? cpSource : "");
  if (hSource == nullptr) return iWin32Fail(GetLastError());
  const char *apStrings[1] = {cpText != nullptr ? cpText : ""};
  const BOOL bReported = ReportEventA(hSource, wEventType(iType), 0, uiEventId, nullptr, 1, 0,
                                      apStrings, nullptr);
  const DWORD dwError = GetLastError();
  DeregisterEventSource(hSource);
  if (!bReported) return iWin32Fail(dwError);
  // Entries are written beside other work: a written one leaves the last
  // error as it was.
  SetLastError(dwBefore);
  return 0;
}
