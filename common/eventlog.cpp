// Event log entries of the installation under the source "Orvane varda".
// The source is registered again before every entry, so that the Event
// Viewer of the other platform finds the message file wherever the
// installation lives now.
#include "vd_eventlog.h"
#include "vd_ini.h"

#include "common/text.h"
#include "platform/plat_eventlog.h"
#include "platform/plat_registry.h"

#include <atomic>
#include <cstdio>

namespace {

const char kSource[] = "Orvane varda";
const char kMessageFile[] = "gv_ro_bin:varda.dll";
const char kSourceKeyFormat[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\%s";
const uint32_t kTypesSupported = 7;  // error, warning and information

// Set by every call from the outcome of the registration.
std::atomic<bool> bEventLogOn{true};

bool bRegisterSource() {
  char szKey[VD_REG_KEY_MAX];
  if (iFormatText(szKey, sizeof szKey, kSourceKeyFormat, kSource) != 0) return false;
  // Left as the symbolic text when the main INI file has no such entry.
  char szPath[VD_PROFILE_LINE_SIZE];
  iCopyText(szPath, sizeof szPath, kMessageFile);
  resolve_path(szPath);
  return iPlatRegSetString(szKey, "EventMessageFile", szPath) == VD_REG_OK &&
         iPlatRegSetDword(szKey, "TypesSupported", kTypesSupported) == VD_REG_OK;
}

int iEventType(int iState) {
  switch (iState) {
  case 0:
    return VD_EVENT_INFORMATION;
  case 1:
    return VD_EVENT_WARNING;
  case 2:
  case 3:
    return VD_EVENT_ERROR;
  default:
    fprintf(stderr, "FATAL: unexpected state: %d\n", iState);
    return VD_EVENT_ERROR;
  }
}

} // namespace

int cm_syslog(int iState, int iReserved, uint32_t uiEventId, const char *cpText) {
  (void)iReserved;
  bEventLogOn = bRegisterSource();
  if (!bEventLogOn) fputs("Unable to add log source to registry; no event logging.\n", stderr);
  const int iType = iEventType(iState);
  char szText[255];
  iCopyText(szText, sizeof szText, cpText);  // an entry holds at most 254 characters
  if (!bEventLogOn) return 0;
  return iPlatReportEvent(kSource, iType, uiEventId, szText);
}
