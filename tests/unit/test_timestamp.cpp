// Time stamps in every named mode, the fallback when the local time cannot be
// represented, and the year warning.
#include <gtest/gtest.h>

#include "common/export/time_calendar.h"
#include "test_support.h"

#include "platform/plat_clock.h"
#include "vd_time.h"

#include <cstring>
#include <string>

namespace {

long long gNow = 0;
bool gLocalFails = false;

// A fixed clock: 9 July 2009, 11:05:19 in a zone-free local time (the
// platform's UTC conversion, which the hooks below leave in place).
long long FakeNow() { return gNow; }
bool FakeLocal(long long s, tm *out) {
  if (gLocalFails) return false;
  return bPlatUtcTime(s, out);
}

class TimeStamp : public ::testing::Test {
 protected:
  void SetUp() override {
    vdtest::SetEnv("TZ", "UTC");
    gNow = 1247137519;  // 2009-07-09 11:05:19 UTC
    gLocalFails = false;
    VdClockHooks h{FakeNow, FakeLocal, nullptr};
    vPlatSetClockHooks(&h);
  }
  void TearDown() override { vPlatSetClockHooks(nullptr); }

  std::string Stamp(const char *mode, int *result = nullptr) {
    char out[129];
    memset(out, 'Z', sizeof out);
    out[128] = '#';  // canary past the 128 bytes a stamp may take
    int r = iSetTime(mode, out);
    EXPECT_EQ(out[128], '#');
    if (result) *result = r;
    return r == 0 ? std::string(out) : std::string("<fail>");
  }
};

TEST_F(TimeStamp, EveryModeOnTheLocalTime) {
  struct Case {
    const char *mode, *expected;
  } cases[] = {
      {"def", "20090709110519"},
      {"atol", "09110519"},
      {"Ymd_HMS", "20090709_110519"},
      {"Y-m-d H:M", "2009-07-09 11:05"},
      {"Ymd", "20090709"},
      {"H:M:S", "11:05:19"},
      {"d-m-Y", "09-07-2009"},
      {"Y-m-d H:M:S", "2009-07-09 11:05:19"},
      {"YmdHM", "200907091105"},
      {"Y-m-d", "2009-07-09"},
      {"def_no_strftime", "20090709110519"},
      {"atol_no_strftime", "09110519"},
      {"Y-m-d H+1:M_no_strftime", "2009-07-09 12:05"},
      {"Y-m-d+1_no_strftime", "2009-07-10"},
      {"def_use_os_style", "090709110519"},
      {"atol_use_os_style", "09110519"},
      {"Ymd_HMS_use_os_style", "090709_110519"},
      {"Y-m-d H:M_use_os_style", "09-07-09 11:05"},
      {"Ymd_use_os_style", "090709"},
      {"H:M:S_use_os_style", "11:05:19"},
      {"d-m-Y_use_os_style", "09-07-09"},
      {"Y-m-d H:M:S_use_os_style", "09-07-09 11:05:19"},
      {"YmdHM_use_os_style", "0907091105"},
      {"Y-m-d_use_os_style", "09-07-09"},
  };
  for (const Case &c : cases) EXPECT_EQ(Stamp(c.mode), c.expected) << c.mode;
}

TEST_F(TimeStamp, PlusOneModesCarryNothing) {
  gNow = 1249083600;  // 2009-07-31 23:40:00
  EXPECT_EQ(Stamp("Y-m-d H+1:M_no_strftime"), "2009-07-31 24:40");
  EXPECT_EQ(Stamp("Y-m-d+1_no_strftime"), "2009-07-32");
}

TEST_F(TimeStamp, UnknownModeFailsAndLeavesOutAlone) {
  vdtest::CaptureStdio cap;
  char out[16] = "untouched";
  EXPECT_EQ(iSetTime("Y/m/d", out), -1);
  EXPECT_EQ(iSetTime(nullptr, out), -1);
  cap.Stop();
  EXPECT_STREQ(out, "untouched");
  EXPECT_EQ(cap.out(), "iSetTime() FAIL UNKNOWN MODE='Y/m/d'\niSetTime() FAIL UNKNOWN MODE=''\n");

  // A mode longer than a stamp is named whole.
  const std::string longMode(300, 'm');
  vdtest::CaptureStdio capLong;
  EXPECT_EQ(iSetTime(longMode.c_str(), out), -1);
  capLong.Stop();
  EXPECT_EQ(capLong.out(), "iSetTime() FAIL UNKNOWN MODE='" + longMode + "'\n");
}

// The system's texts show the local time as the operator sees it, daylight
// saving included. The zone is the C runtime's TZ on both: a POSIX rule
// here; on Windows TZ names a zone, its offset and its daylight name, and the
// runtime applies its own daylight dates, which agree with these for the
// days below (midsummer, midwinter, New Year).
TEST_F(TimeStamp, SystemTextsFollowDaylightSaving) {
  VdClockHooks h{FakeNow, nullptr, nullptr};
  vPlatSetClockHooks(&h);
#ifdef _WIN32
  vdtest::SetEnv("TZ", "CET-1CEST");
#else
  vdtest::SetEnv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
#endif
  const struct {
    long long now;
    const char *local, *osStyle;
  } cases[] = {
      {1247137519, "2009-07-09 13:05:19", "09-07-09 13:05:19"},  // summer: UTC+2
      {1232362800, "2009-01-19 12:00:00", "09-01-19 12:00:00"},  // winter: UTC+1
      {1262303999, "2010-01-01 00:59:59", "10-01-01 00:59:59"},  // the new year comes first here
  };
  for (const auto &c : cases) {
    gNow = c.now;
    EXPECT_EQ(Stamp("Y-m-d H:M:S"), c.local) << c.now;
    EXPECT_EQ(Stamp("Y-m-d H:M:S_use_os_style"), c.osStyle) << c.now;
  }
}

TEST_F(TimeStamp, NullOutWithValidModeSucceeds) { EXPECT_EQ(iSetTime("def", nullptr), 0); }

TEST_F(TimeStamp, LocalTimeFailureFallsBackToTheSystemTexts) {
  gLocalFails = true;
  vdtest::CaptureStdio cap;
  int r = 0;
  std::string def = Stamp("def", &r);
  std::string noStrftime = Stamp("def_no_strftime");
  cap.Stop();
  EXPECT_EQ(r, 0);
  EXPECT_EQ(def, "090709110519");
  EXPECT_EQ(noStrftime, "<fail>");  // no fallback for these modes
  const std::string warn = "iSetTime() WARNING. GOT NO VALID TIME POINTER FROM localtime()\n";
  EXPECT_EQ(cap.out(), warn + warn +
                           "iSetTime() FAIL UNKNOWN MODE='def_no_strftime_use_os_style'\n");
}

// The stamp modes write the fields the local conversion gives as every
// system does, also where a C runtime's strftime refuses them: a year of five
// digits, and a year before 1000, which is not widened to four digits.
TEST_F(TimeStamp, StrftimeModesOnYearsOfOtherLengths) {
  static int year;
  VdClockHooks h{FakeNow, [](long long, tm *out) {
                   *out = tm{};
                   out->tm_year = year - 1900, out->tm_mon = 0, out->tm_mday = 2;
                   out->tm_hour = 3, out->tm_min = 4, out->tm_sec = 5;
                   return true;
                 },
                 nullptr};
  vPlatSetClockHooks(&h);
  const struct {
    int year;
    const char *def, *dmy;
  } cases[] = {
      {12345, "123450102030405", "02-01-12345"},
      {999, "9990102030405", "02-01-999"},
  };
  for (const auto &c : cases) {
    year = c.year;
    vdtest::CaptureStdio cap;  // the year warning of the system's texts
    const std::string def = Stamp("def"), dmy = Stamp("d-m-Y");
    cap.Stop();
    EXPECT_EQ(def, c.def) << c.year;
    EXPECT_EQ(dmy, c.dmy) << c.year;
  }
}

TEST_F(TimeStamp, YearBeyond2037IsWarnedAbout) {
  gNow = 2225000000LL;  // 2040-07-04
  vdtest::CaptureStdio cap;
  std::string s = Stamp("Ymd");
  cap.Stop();
  EXPECT_EQ(s, "20400704");
  EXPECT_EQ(cap.out(),
            "iSetTime() WARNING. WILL GET NO VALID TIME POINTER. YOU ARE SET YOUR TIME TO 2040 "
            "(LIMIT 2037).\n");
}

}  // namespace

// The system's date and time texts by calendar arithmetic, used where the
// broken-down conversions refuse a time (before 1970 on one system, after
// the year 3000 on the other).
TEST(TimestampTexts, CalendarArithmeticGivesTheSystemsTexts) {
  struct Case {
    long long llLocal;
    const char *cpDate;
    const char *cpTime;
  } const aCases[] = {
      {0, "01/01/70", "00:00:00"},
      {-1, "12/31/69", "23:59:59"},
      {-86400 * 365LL, "01/01/69", "00:00:00"},
      {951782400LL + 3661, "02/29/00", "01:01:01"},  // a leap day
      {32503680000LL, "01/01/00", "00:00:00"},       // 3000-01-01
      {32503680000LL + 59 * 86400LL, "03/01/00", "00:00:00"},  // 3000 is no leap year
  };
  for (const Case &c : aCases) {
    char szDate[16], szTime[16];
    vd_calendar::vDateTimeTextsOfSeconds(c.llLocal, szDate, szTime);
    EXPECT_STREQ(szDate, c.cpDate) << c.llLocal;
    EXPECT_STREQ(szTime, c.cpTime) << c.llLocal;
  }
  tm t{};
  t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 13, t.tm_hour = 7, t.tm_min = 5, t.tm_sec = 9;
  char szDate[16], szTime[16];
  vd_calendar::vDateTimeTexts(t, szDate, szTime);
  EXPECT_STREQ(szDate, "12/13/26");
  EXPECT_STREQ(szTime, "07:05:09");
}
