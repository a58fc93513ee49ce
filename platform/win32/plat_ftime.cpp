#include "platform/plat_ftime.h"

#include "platform/win32/win32_internal.h"

namespace {
// FILETIME counts 100 ns intervals since 1601-01-01.
constexpr unsigned long long kTicksPerSecond = 10000000ULL;
constexpr unsigned long long kEpochDifference = 11644473600ULL; // 1601 to 1970, seconds
} // namespace

void vPlatFineTime(VdFineTime *spOut) {
  // Time stamps are taken while log lines are written: the last error stays.
  Win32KeepError keep;
  FILETIME ft{};
  GetSystemTimePreciseAsFileTime(&ft);
  const unsigned long long ullTicks =
      (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  const unsigned long long ullSeconds = ullTicks / kTicksPerSecond;
  spOut->llSeconds = static_cast<long long>(ullSeconds) - static_cast<long long>(kEpochDifference);
  spOut->iMilliseconds = static_cast<int>((ullTicks % kTicksPerSecond) / 10000);
  // Bias is UTC minus local time in minutes, west positive, as the C
  // library's timezone; the standard bias belongs to it, the daylight bias
  // only shows in the flag.
  TIME_ZONE_INFORMATION tzi{};
  const DWORD dwZone = GetTimeZoneInformation(&tzi);
  if (dwZone == TIME_ZONE_ID_INVALID) {
    spOut->iZoneMinutesWest = 0;
    spOut->iDaylight = 0;
    return;
  }
  spOut->iZoneMinutesWest = static_cast<int>(tzi.Bias + tzi.StandardBias);
  spOut->iDaylight = dwZone == TIME_ZONE_ID_DAYLIGHT ? 1 : 0;
}
