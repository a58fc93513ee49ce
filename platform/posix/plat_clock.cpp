#include "platform/plat_clock.h"

#include "common/export/time_calendar.h"

#include <ctime>

namespace {
VdClockHooks sHooks{nullptr, nullptr, nullptr};
} // namespace

void vPlatSetClockHooks(const VdClockHooks *spHooks) {
  sHooks = spHooks ? *spHooks : VdClockHooks{nullptr, nullptr, nullptr};
}

void vPlatRefreshTimeZone() { tzset(); }

long long llPlatNow() {
  if (sHooks.fnNow) return sHooks.fnNow();
  return static_cast<long long>(time(nullptr));
}

bool bPlatLocalTime(long long llSeconds, tm *spOut) {
  if (sHooks.fnLocalTime) return sHooks.fnLocalTime(llSeconds, spOut);
  time_t t = static_cast<time_t>(llSeconds);
  return localtime_r(&t, spOut) != nullptr;
}

bool bPlatUtcTime(long long llSeconds, tm *spOut) {
  if (sHooks.fnUtcTime) return sHooks.fnUtcTime(llSeconds, spOut);
  time_t t = static_cast<time_t>(llSeconds);
  return gmtime_r(&t, spOut) != nullptr;
}

void vPlatDateTimeTexts(long long llSeconds, char szDate[16], char szTime[16]) {
  // The system's texts show the local time with daylight saving, as the
  // broken-down conversion gives it where it can.
  tm t{};
  if (bPlatLocalTime(llSeconds, &t)) {
    vd_calendar::vDateTimeTexts(t, szDate, szTime);
    return;
  }
  // Beyond it, the zone offset without daylight saving: what the C library
  // knows after the zone was read, without converting a time point.
  vd_calendar::vDateTimeTextsOfSeconds(llSeconds - static_cast<long long>(timezone), szDate, szTime);
}
