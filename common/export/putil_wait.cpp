/*
 * Sleeps for milliseconds or seconds and reads the platform's fine clock into 32-bit fields.
 */
#include "vd_process.h"

#include "platform/plat_ftime.h"
#include "platform/plat_proc.h"

void wait_msec(int iMilliseconds) {
  // Zero or negative delays return at once.
  if (iMilliseconds > 0) vPlatSleepMs(iMilliseconds);
}

// Second by second, so that no count of seconds overflows milliseconds.
void wait_sec(int iSeconds) {
  for (int i = 0; i < iSeconds; ++i) vPlatSleepMs(1000);
}

int i_MY_FTIME(int32_t *ipSeconds, int32_t *ipMilliseconds, int32_t *ipTimeZone,
               int32_t *ipDaylight) {
  VdFineTime s{};
  vPlatFineTime(&s);
  // Only the low 32 bits of the seconds are kept, read as signed; a null pointer skips its field.
  if (ipSeconds != nullptr) {
    *ipSeconds = static_cast<int32_t>(static_cast<uint32_t>(s.llSeconds & 0xFFFFFFFFLL));
  }
  if (ipMilliseconds != nullptr) *ipMilliseconds = s.iMilliseconds;
  if (ipTimeZone != nullptr) *ipTimeZone = s.iZoneMinutesWest;
  if (ipDaylight != nullptr) *ipDaylight = s.iDaylight;
  return 1;
}
