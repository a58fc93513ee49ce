// The wall clock with milliseconds and the local time zone.
#pragma once

struct VdFineTime {
  long long llSeconds;  // since 1970
  int iMilliseconds;    // 0..999
  int iZoneMinutesWest; // standard time's offset, minutes west of UTC
  int iDaylight;        // 1 while daylight saving time is in force
};

void vPlatFineTime(VdFineTime *spOut);
