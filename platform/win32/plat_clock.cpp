// The C runtime's clock and conversions. Its broken-down conversions refuse
// times before 1970 and after the year 3000; the date and time texts then
// fall back on calendar arithmetic.
#include "platform/plat_clock.h"

#include "common/export/time_calendar.h"

#include <ctime>

namespace {
VdClockHooks sHooks{nullptr, nullptr, nullptr};
} // namespace

void vPlatSetClockHooks(const VdClockHooks *spHooks) {
  sHooks = spHooks ? *spHooks : VdClockHooks{nullptr, nullptr, nullptr};
}

void vPlatRefreshTimeZone() { _tzset(); }

long long llPlatNow() {
  if (sHooks.fnNow) return sHooks.fnNow();
  return static_cast<long long>(_time64(nullptr));
}

bool bPlatLocalTime(long long llSeconds, tm *spOut) {
  if (sHooks.fnLocalTime) return sHooks.fnLocalTime(llSeconds, spOut);
  const __time64_t t = static_cast<__time64_t>(llSeconds);
  return spOut != nullptr && _localtime64_s(spOut, &t) == 0;
}

bool bPlatUtcTime(long long llSeconds, tm *spOut) {
  if (sHooks.fnUtcTime) return sHooks.fnUtcTime(llSeconds, spOut);
  const __time64_t t = static_cast<__time64_t>(llSeconds);
  return spOut != nullptr && _gmtime64_s(spOut, &t) == 0;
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
  vd_calendar::vDateTimeTextsOfSeconds(llSeconds - static_cast<long long>(_timezone), szDate, szTime);
}
