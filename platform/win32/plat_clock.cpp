// The C runtime's clock and conversions. Its broken-down conversions refuse
// times before 1970 and after the year 3000; the date and time texts then
// fall back on calendar arithmetic.
#include "platform/plat_clock.h"

#include <cstdio>
#include <ctime>

namespace {
VdClockHooks sHooks{nullptr, nullptr, nullptr};

// Days since 1970-01-01 to a civil date (proleptic Gregorian), valid far
// beyond the range of the broken-down conversions.
void vCivilFromDays(long long z, long long &y, unsigned &m, unsigned &d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}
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
    // Every field has two digits (the conversion keeps them in range).
    auto two = [](int i) { return static_cast<unsigned>((i % 100 + 100) % 100); };
    snprintf(szDate, 16, "%02u/%02u/%02u", two(t.tm_mon + 1), two(t.tm_mday),
             two(t.tm_year + 1900));
    snprintf(szTime, 16, "%02u:%02u:%02u", two(t.tm_hour), two(t.tm_min), two(t.tm_sec));
    return;
  }
  // Beyond it, the zone offset without daylight saving: what the runtime
  // knows after _tzset() without converting a time point.
  long long llLocal = llSeconds - static_cast<long long>(_timezone);
  long long llDays = llLocal >= 0 ? llLocal / 86400 : -((-llLocal + 86399) / 86400);
  long long llRest = llLocal - llDays * 86400;
  long long y;
  unsigned m, d;
  vCivilFromDays(llDays, y, m, d);
  snprintf(szDate, 16, "%02u/%02u/%02d", m, d, static_cast<int>(((y % 100) + 100) % 100));
  snprintf(szTime, 16, "%02d:%02d:%02d", static_cast<int>(llRest / 3600),
           static_cast<int>(llRest % 3600 / 60), static_cast<int>(llRest % 60));
}
