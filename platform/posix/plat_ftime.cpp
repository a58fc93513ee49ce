/*
 * Reads the wall clock to the millisecond, plus the zone's offset west and whether daylight saving
 * is in force.
 */
#include "platform/plat_ftime.h"

#include <ctime>

void vPlatFineTime(VdFineTime *spOut) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm sTm{};
  // localtime_r need not refresh the global timezone read below; tzset does.
  tzset();
  time_t t = ts.tv_sec;
  localtime_r(&t, &sTm);
  spOut->llSeconds = static_cast<long long>(ts.tv_sec);
  spOut->iMilliseconds = static_cast<int>(ts.tv_nsec / 1000000);
  spOut->iZoneMinutesWest = static_cast<int>(timezone / 60);
  spOut->iDaylight = sTm.tm_isdst > 0 ? 1 : 0;
}
