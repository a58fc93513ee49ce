// Wall clock and local-time conversion. Both can be replaced by tests, so the
// fallbacks for clocks beyond what the conversion can represent are testable.
#pragma once

#include <ctime>

struct VdClockHooks {
  long long (*fnNow)();                  // seconds since the epoch
  bool (*fnLocalTime)(long long, tm *);  // false: not representable
  bool (*fnUtcTime)(long long, tm *);
};

// Installs replacement hooks (any member may be null: the system's then);
// null restores the system's clock entirely.
void vPlatSetClockHooks(const VdClockHooks *spHooks);
void vPlatRefreshTimeZone();
long long llPlatNow();
bool bPlatLocalTime(long long llSeconds, tm *spOut);
bool bPlatUtcTime(long long llSeconds, tm *spOut);
// The system's own date text "mm/dd/yy" and time text "HH:MM:SS" of the local
// time; worked out by calendar arithmetic (zone offset, no daylight saving)
// where the broken-down conversion cannot represent the time.
void vPlatDateTimeTexts(long long llSeconds, char szDate[16], char szTime[16]);
