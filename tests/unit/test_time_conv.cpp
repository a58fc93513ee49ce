// Time texts: time_get's commands, the string pieces, the stamp conversions,
// and cm_strptime / cm_strftime against tables of the C library's answers in
// the C locale (on Linux the tables are checked against the C library too).
#include <gtest/gtest.h>

#include "portable.h"

#include "platform/plat_clock.h"
#include "vd_prot.h"
#include "vd_string.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

namespace {

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

long long gNow = 1247137519;  // 2009-07-09 11:05:19 UTC, a Thursday
long long FakeNow() { return gNow; }

class TimeTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    vdtest::SetEnv("TZ", "UTC");
    vPlatRefreshTimeZone();
    VdClockHooks h{FakeNow, nullptr, nullptr};
    vPlatSetClockHooks(&h);
  }
  void TearDown() override {
    vPlatSetClockHooks(nullptr);
    vdtest::SetEnv("TZ", "UTC");
    vPlatRefreshTimeZone();
  }
};

// time_get on a buffer with a canary behind it; the result must stay within
// 24 characters and its terminator.
std::string TimeGet(const char *command) {
  char buf[41];
  memset(buf, 'Z', sizeof buf);
  buf[40] = '#';
  EXPECT_LT(strlen(command), 40u);
  strcpy(buf, command);
  EXPECT_EQ(time_get(buf), buf);
  EXPECT_EQ(buf[40], '#') << command;
  EXPECT_LE(strlen(buf), 24u) << command;
  return buf;
}

TEST_F(TimeTexts, TimeGetCommands) {
  struct Case {
    const char *command, *result;
  } cases[] = {
      // On the (fixed) current time.
      {".", "2009-07-09 11:05:19 Thu"},
      {"", "2009-07-09 11:05:19 Thu"},
      {"I", "20090709110519"},
      {"D 1", "2009-07-10 11:05:19 Fri"},
      {"D -9", "2009-06-30 11:05:19 Tue"},
      {"H 13", "2009-07-10 00:05:19 Fri"},
      {"M -6", "2009-07-09 10:59:19 Thu"},
      {"S 41", "2009-07-09 11:06:00 Thu"},
      {"T", "2009-07-10 11:05:19 Fri"},
      {"Y", "2009-07-08 11:05:19 Wed"},
      {"D", "2009-07-09 11:05:19 Thu"},           // no number: nothing changes
      {"D x", "2009-07-09 11:05:19 Thu"},
      {"D 99999999999", "2009-07-09 11:05:19 Thu"},  // beyond an int: unreadable
      {"X 5", "2009-07-09 11:05:19 Thu"},
      // Dated commands; the calendar normalises.
      {"2024-01-31 10:00:00 T", "2024-02-01 10:00:00 Thu"},
      {"2024-03-01 00:00:00 Y", "2024-02-29 00:00:00 Thu"},
      {"2024-01-31 10:00:00 D 30", "2024-03-01 10:00:00 Fri"},
      {"2024-01-31 10:00:00 D -31", "2023-12-31 10:00:00 Sun"},
      {"2024-12-31 23:59:59 S 1", "2025-01-01 00:00:00 Wed"},
      {"2024-12-31 23:00:00 H 25", "2025-01-02 00:00:00 Thu"},
      {"2024-12-31 23:00:00 M 90", "2025-01-01 00:30:00 Wed"},
      {"2024-02-30 10:00:00 .", "2024-03-01 10:00:00 Fri"},
      {"2024-01-31 10:00:00 I", "20240131100000"},
      {"2024-01-31 10:00:00 ", "2024-01-31 10:00:00 Wed"},
      // Unreadable date fields keep the current time's values.
      {"2024-ab-31 10:00:00 T", "2024-07-10 11:05:19 Wed"},
      // Not the dated form: the first character is the command.
      {"0024-01-31 10:00:00 T", "2009-07-09 11:05:19 Thu"},
      {"2024-01-31 10:00:00", "2009-07-09 11:05:19 Thu"},
      // Beyond what the form can show: the second 2147483647.
      {"2024-01-31 10:00:00 D 2147483647", "2038-01-19 03:14:07 Tue"},
      {"2024-01-31 10:00:00 D 1000000000", "2038-01-19 03:14:07 Tue"},
      {"9999-12-31 23:59:59 S 1", "10000-01-01 00:00:00 Sat"},  // still 24 characters
      {"2024-01-31 10:00:00 D 17520000", "49992-03-19 10:00:00 Thu"},
      {"2024-01-31 10:00:00 D -3000000", "-6190-05-13 10:00:00 Sun"},
      {"2024-01-31 10:00:00 D -4400000", "2038-01-19 03:14:07 Tue"},  // year -10022
      // Years the Windows C runtime's conversions refuse.
      {"1969-12-31 23:00:00 H 0", "1969-12-31 23:00:00 Wed"},
      {"1000-01-01 00:00:00 .", "1000-01-01 00:00:00 Wed"},
      {"3000-12-31 23:59:59 S 1", "3001-01-01 00:00:00 Thu"},
      {"5000-02-28 10:00:00 I", "50000228100000"},
      {"9999-12-31 23:59:59 D 40000000", "2038-01-19 03:14:07 Tue"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(TimeGet(c.command), c.result) << c.command;
  }
  EXPECT_EQ(time_get(nullptr), nullptr);
}

TEST_F(TimeTexts, TimeGetKeepsTheWallClockAcrossDaylightSaving) {
#ifdef _WIN32
  // The C runtime's TZ names the zone, its offset and its daylight name, and
  // the runtime applies the United States' daylight dates: summer time
  // starts on 2024-03-10 at 02:00.
  vdtest::SetEnv("TZ", "CET-1CEST");
  vPlatRefreshTimeZone();
  EXPECT_EQ(TimeGet("2024-03-09 12:00:00 D 1"), "2024-03-10 12:00:00 Sun");
  EXPECT_EQ(TimeGet("2024-03-10 12:00:00 Y"), "2024-03-09 12:00:00 Sat");
#else
  vdtest::SetEnv("TZ", "Europe/Berlin");
  vPlatRefreshTimeZone();
  // Summer time starts on 2024-03-31 at 02:00.
  EXPECT_EQ(TimeGet("2024-03-30 12:00:00 D 1"), "2024-03-31 12:00:00 Sun");
  EXPECT_EQ(TimeGet("2024-03-31 12:00:00 Y"), "2024-03-30 12:00:00 Sat");
#endif
  // 12:00 UTC is 14:00 in summer time; a day later is still 14:00.
  gNow = 1719748800;  // 2024-06-30 12:00:00 UTC
  EXPECT_EQ(TimeGet("D 1"), "2024-07-01 14:00:00 Mon");
  // Hours count elapsed time: 24 hours after noon in winter time, the day
  // summer time starts, are 13:00; and back again in autumn.
#ifdef _WIN32
  gNow = 1709982000;  // 2024-03-09 11:00 UTC
  EXPECT_EQ(TimeGet("H 24"), "2024-03-10 13:00:00 Sun");
  gNow = 1730548800;  // 2024-11-02 12:00 UTC, summer time until 11-03
  EXPECT_EQ(TimeGet("H 24"), "2024-11-03 13:00:00 Sun");
#else
  gNow = 1711796400;  // 2024-03-30 11:00 UTC
  EXPECT_EQ(TimeGet("H 24"), "2024-03-31 13:00:00 Sun");
  gNow = 1729944000;  // 2024-10-26 12:00 UTC, summer time until 10-27
  EXPECT_EQ(TimeGet("H 24"), "2024-10-27 13:00:00 Sun");
#endif
  gNow = 1247137519;
}

TEST(StrElem, Elements) {
  struct Case {
    int n;
    char sep;
    const char *text;
    int result;
    const char *out;
  } cases[] = {
      {1, ':', "gv_ro:bin", 1, "bin"}, {0, ':', "gv_ro:bin", 1, "gv_ro"},
      {0, ':', ":a:b", 1, "a"},        {1, ':', ":a:b", 1, "b"},
      {2, ':', ":a:b", 0, ""},         {0, ':', "", 0, ""},
      {0, ':', ":", 0, ""},            {0, ':', "abc", 1, "abc"},
      {1, ':', "abc", 0, ""},          {1, ':', "a::b", 1, ""},
      {2, ':', "a::b", 1, "b"},        {1, ':', "a:", 1, ""},
      {0, ':', "::", 1, ""},           {1, ':', "::", 1, ""},
      {2, ':', "::", 0, ""},           {-1, ':', "a:b", 0, ""},
      {0, '\0', "abc", 1, "abc"},      {1, '\0', "abc", 0, ""},
  };
  for (const Case &c : cases) {
    char out[16];
    strcpy(out, "junk");
    EXPECT_EQ(str_elem(c.n, c.sep, c.text, out), c.result) << c.n << " " << c.text;
    EXPECT_STREQ(out, c.out) << c.n << " " << c.text;
  }
  char out[8] = "junk";
  EXPECT_EQ(str_elem(0, ':', nullptr, out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(str_elem(0, ':', "a", nullptr), 0);
}

TEST(StrElem, LongTextsAreReadUpTo767Characters) {
  char out[769];
  out[768] = '#';
  std::string plain(800, 'x');
  EXPECT_EQ(str_elem(0, ':', plain.c_str(), out), 1);
  EXPECT_EQ(std::string(out), std::string(767, 'x'));
  EXPECT_EQ(out[768], '#');
  std::string two = std::string(700, 'a') + ":" + std::string(100, 'b');
  EXPECT_EQ(str_elem(1, ':', two.c_str(), out), 1);
  EXPECT_EQ(std::string(out), std::string(66, 'b'));
  std::string beyond = std::string(800, 'a') + ":b";
  EXPECT_EQ(str_elem(1, ':', beyond.c_str(), out), 0);
  EXPECT_EQ(out[768], '#');
}

TEST(StrExt, PiecesAndTheKeptBuffer) {
  struct Case {
    int start, length;
    const char *text, *result;
  } steps[] = {
      {0, 3, "hello", "hel"},  {2, 10, "hello", "llo"}, {4, 1, "hello", "o"},
      {5, 1, "hello", "o"},    // beyond the last character: kept
      {-1, 2, "hello", "o"},   {0, 512, "hello", "o"},  {0, -1, "hello", "o"},
      {1, 0, "hello", ""},     {0, 0, "", ""},          {0, 2, nullptr, ""},
  };
  for (const Case &c : steps) {
    char *r = str_ext(c.start, c.length, c.text);
    EXPECT_STREQ(r, c.result) << c.start << "," << c.length;
  }
  std::string big(600, 'y');
  EXPECT_EQ(std::string(str_ext(0, 511, big.c_str())), std::string(511, 'y'));
  EXPECT_EQ(std::string(str_ext(100, 511, big.c_str())), std::string(500, 'y'));
  EXPECT_EQ(str_ext(0, 1, "a"), str_ext(0, 1, "b"));  // one shared buffer
}

TEST(ConvertTime, FormsAndTheUnderscore) {
  struct Case {
    const char *text;
    bool match;
    const char *rest;
    int year, mon, mday, hour, min, sec, wday, yday;
    const char *textAfter;
  } cases[] = {
      {"2009-07-09 11:05:19", true, "", 109, 6, 9, 11, 5, 19, 4, 189, "2009-07-09 11:05:19"},
      {"20090709110519", true, "", 109, 6, 9, 11, 5, 19, 4, 189, "20090709110519"},
      {"2009-07-09_11:05:19", true, "", 109, 6, 9, 11, 5, 19, 4, 189, "2009-07-09 11:05:19"},
      {"2009-07-09", true, "", 109, 6, 9, 0, 0, 0, 4, 189, "2009-07-09"},
      {"20090709110519 more", true, " more", 109, 6, 9, 11, 5, 19, 4, 189,
       "20090709110519 more"},
      {"garbage", false, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, "garbage"},
      {"a_b", false, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, "a_b"},  // too short to change
      // A form that fails part way leaves none of what it read behind.
      {"2009-13-01", false, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, "2009-13-01"},
      {"2009-07-09 11:61:00", true, " 11:61:00", 109, 6, 9, 0, 0, 0, 4, 189,
       "2009-07-09 11:61:00"},
  };
  for (const Case &c : cases) {
    char text[64];
    strcpy(text, c.text);
    tm t;
    memset(&t, 0x55, sizeof t);
    char *rest = cm_convert_time(text, &t);
    EXPECT_STREQ(text, c.textAfter);
    if (!c.match) {
      EXPECT_EQ(rest, nullptr) << c.text;
      tm zero{};
      EXPECT_EQ(memcmp(&t, &zero, sizeof t), 0) << "cleared: " << c.text;
      continue;
    }
    ASSERT_NE(rest, nullptr) << c.text;
    EXPECT_STREQ(rest, c.rest);
    EXPECT_EQ(t.tm_year, c.year);
    EXPECT_EQ(t.tm_mon, c.mon);
    EXPECT_EQ(t.tm_mday, c.mday);
    EXPECT_EQ(t.tm_hour, c.hour);
    EXPECT_EQ(t.tm_min, c.min);
    EXPECT_EQ(t.tm_sec, c.sec);
    EXPECT_EQ(t.tm_wday, c.wday);
    EXPECT_EQ(t.tm_yday, c.yday);
  }
  tm t;
  EXPECT_EQ(cm_convert_time(nullptr, &t), nullptr);
  char text[] = "2009-07-09";
  EXPECT_EQ(cm_convert_time(text, nullptr), nullptr);
}

TEST(ConvertTime, StampAndIsoRewrites) {
  struct Case {
    int (*fn)(char *);
    const char *in, *out;
  } cases[] = {
      {cm_time_iso2stamp, "2009-07-09 11:05:19", "20090709110519"},
      {cm_time_iso2stamp, "20090709110519", "20090709110519"},
      {cm_time_iso2stamp, "2009-07-09_11:05:19", "20090709110519"},
      {cm_time_stamp2iso, "20090709110519", "2009-07-09 11:05:19"},
      {cm_time_stamp2iso, "2009-07-09 11:05:19", "2009-07-09 11:05:19"},
      {cm_time_stamp2iso, "2009-07-09", "2009-07-09 00:00:00"},
      {cm_time_iso2stamp, "junk", "19000100000000"},
      {cm_time_stamp2iso, "junk", "1900-01-00 00:00:00"},
      {cm_time_stamp2iso, "", "1900-01-00 00:00:00"},
      {cm_time_stamp2iso, "2009-13-01", "1900-01-00 00:00:00"},
      {cm_time_iso2stamp, "20091301", "19000100000000"},
  };
  for (const Case &c : cases) {
    char buf[21];
    memset(buf, 'Z', sizeof buf);
    buf[20] = '#';
    strcpy(buf, c.in);
    EXPECT_EQ(c.fn(buf), static_cast<int>(strlen(c.out))) << c.in;
    EXPECT_STREQ(buf, c.out);
    EXPECT_EQ(buf[20], '#');
  }
  EXPECT_EQ(cm_time_iso2stamp(nullptr), 0);
}

// ------------------------------------------- cm_strftime against strftime

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long DaysFromCivil(int year, int mon, int mday) {
  const int y = year - (mon <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (mon + (mon > 2 ? -3 : 9)) + 2) / 5 + mday - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097LL + doe - 719468;
}

// A UTC time with every field filled in, seconds beyond 59 carried.
tm MakeTime(int year, int mon, int mday, int hour, int min, int sec) {
  tm t{};
  const long long s = DaysFromCivil(year, mon, mday) * 86400 + hour * 3600 + min * 60 + sec;
  EXPECT_TRUE(bPlatUtcTime(s, &t)) << s;
  return t;
}

class FormatTime : public TimeTexts {};

// What the C library writes in the C locale for the times of kFormatTimes.
// The zone's name is the zone's: only the broken-down time of the C library
// on Linux carries it (on Windows it is the name of the C runtime's TZ); the
// offset of a time in UTC is +0000 on both.
struct FormatRow {
  const char *format;
  const char *texts[6];
};
const FormatRow kFormatTable[] = {
    {"%a %A %b %B %h",
     {"Thu Thursday Jul July Jul", "Fri Friday Jan January Jan", "Mon Monday Dec December Dec", "Sat Saturday Jan January Jan", "Tue Tuesday Feb February Feb", "Thu Thursday Jan January Jan"}},
    {"%c",
     {"Thu Jul  9 11:05:19 2009", "Fri Jan  1 00:00:00 2021", "Mon Dec 30 12:30:59 2024", "Sat Jan  1 00:00:00 2000", "Tue Feb 29 13:00:00 2000", "Thu Jan  1 00:00:00 1970"}},
    {"%x",
     {"07/09/09", "01/01/21", "12/30/24", "01/01/00", "02/29/00", "01/01/70"}},
    {"%X",
     {"11:05:19", "00:00:00", "12:30:59", "00:00:00", "13:00:00", "00:00:00"}},
    {"%r",
     {"11:05:19 AM", "12:00:00 AM", "12:30:59 PM", "12:00:00 AM", "01:00:00 PM", "12:00:00 AM"}},
    {"%p %P",
     {"AM am", "AM am", "PM pm", "AM am", "PM pm", "AM am"}},
    {"%C %d %e %D %F",
     {"20 09  9 07/09/09 2009-07-09", "20 01  1 01/01/21 2021-01-01", "20 30 30 12/30/24 2024-12-30", "20 01  1 01/01/00 2000-01-01", "20 29 29 02/29/00 2000-02-29", "19 01  1 01/01/70 1970-01-01"}},
    {"%g %G %V",
     {"09 2009 28", "20 2020 53", "25 2025 01", "99 1999 52", "00 2000 09", "70 1970 01"}},
    {"%H %I %j %k %l",
     {"11 11 190 11 11", "00 12 001  0 12", "12 12 365 12 12", "00 12 001  0 12", "13 01 060 13  1", "00 12 001  0 12"}},
    {"%m %M %n %t %R %S %T",
     {"07 05 \n \t 11:05 19 11:05:19", "01 00 \n \t 00:00 00 00:00:00", "12 30 \n \t 12:30 59 12:30:59", "01 00 \n \t 00:00 00 00:00:00", "02 00 \n \t 13:00 00 13:00:00", "01 00 \n \t 00:00 00 00:00:00"}},
    {"%s",
     {"1247137519", "1609459200", "1735561859", "946684800", "951829200", "0"}},
    {"%u %U %w %W",
     {"4 27 4 27", "5 00 5 00", "1 52 1 53", "6 00 6 00", "2 09 2 09", "4 00 4 00"}},
    {"%y %Y",
     {"09 2009", "21 2021", "24 2024", "00 2000", "00 2000", "70 1970"}},
    {"%z",
     {"+0000", "+0000", "+0000", "+0000", "+0000", "+0000"}},
    {"%Z",
     {"GMT", "GMT", "GMT", "GMT", "GMT", "GMT"}},
    {"%%",
     {"%", "%", "%", "%", "%", "%"}},
    {"plain text",
     {"plain text", "plain text", "plain text", "plain text", "plain text", "plain text"}},
    {"%Ec %EC %Ex %EX %Ey %EY",
     {"Thu Jul  9 11:05:19 2009 20 07/09/09 11:05:19 09 2009", "Fri Jan  1 00:00:00 2021 20 01/01/21 00:00:00 21 2021", "Mon Dec 30 12:30:59 2024 20 12/30/24 12:30:59 24 2024", "Sat Jan  1 00:00:00 2000 20 01/01/00 00:00:00 00 2000", "Tue Feb 29 13:00:00 2000 20 02/29/00 13:00:00 00 2000", "Thu Jan  1 00:00:00 1970 19 01/01/70 00:00:00 70 1970"}},
    {"%Od %Oe %OH %OI %Om %OM %OS %Ou %OU %OV %Ow %OW %Oy",
     {"09  9 11 11 07 05 19 4 27 28 4 27 09", "01  1 00 12 01 00 00 5 00 53 5 00 21", "30 30 12 12 12 30 59 1 52 01 1 53 24", "01  1 00 12 01 00 00 6 00 52 6 00 00", "29 29 13 01 02 00 00 2 09 09 2 09 00", "01  1 00 12 01 00 00 4 00 01 4 00 70"}},
    {"%^a %^B %#a %#b %#p %^p",
     {"THU JULY THU JUL am AM", "FRI JANUARY FRI JAN am AM", "MON DECEMBER MON DEC pm PM", "SAT JANUARY SAT JAN am AM", "TUE FEBRUARY TUE FEB pm PM", "THU JANUARY THU JAN am AM"}},
    {"%10a|%-10A|%_10b|%010B",
     {"       Thu|  Thursday|       Jul|000000July", "       Fri|    Friday|       Jan|000January", "       Mon|    Monday|       Dec|00December", "       Sat|  Saturday|       Jan|000January", "       Tue|   Tuesday|       Feb|00February", "       Thu|  Thursday|       Jan|000January"}},
    {"%5d|%-d|%_d|%03e",
     {"00009|9| 9|009", "00001|1| 1|001", "00030|30|30|030", "00001|1| 1|001", "00029|29|29|029", "00001|1| 1|001"}},
    {"%^c|%30c|%-c",
     {"THU JUL  9 11:05:19 2009|      Thu Jul  9 11:05:19 2009|Thu Jul  9 11:05:19 2009", "FRI JAN  1 00:00:00 2021|      Fri Jan  1 00:00:00 2021|Fri Jan  1 00:00:00 2021", "MON DEC 30 12:30:59 2024|      Mon Dec 30 12:30:59 2024|Mon Dec 30 12:30:59 2024", "SAT JAN  1 00:00:00 2000|      Sat Jan  1 00:00:00 2000|Sat Jan  1 00:00:00 2000", "TUE FEB 29 13:00:00 2000|      Tue Feb 29 13:00:00 2000|Tue Feb 29 13:00:00 2000", "THU JAN  1 00:00:00 1970|      Thu Jan  1 00:00:00 1970|Thu Jan  1 00:00:00 1970"}},
    {"%Q unknown",
     {"%Q unknown", "%Q unknown", "%Q unknown", "%Q unknown", "%Q unknown", "%Q unknown"}},
    {"trailing %",
     {"trailing %", "trailing %", "trailing %", "trailing %", "trailing %", "trailing %"}},
    {"%-5y|%^Y|%12Y|%+4Y",
     {"    9|2009|000000002009|%+4Y", "   21|2021|000000002021|%+4Y", "   24|2024|000000002024|%+4Y", "    0|2000|000000002000|%+4Y", "    0|2000|000000002000|%+4Y", "   70|1970|000000001970|%+4Y"}},
};
const char kZoneName[] = "%Z";

std::vector<tm> FormatTimes() {
  return {
      MakeTime(2009, 7, 9, 11, 5, 19), MakeTime(2021, 1, 1, 0, 0, 0),
      MakeTime(2024, 12, 30, 12, 30, 59), MakeTime(1999, 12, 31, 23, 59, 60),
      MakeTime(2000, 2, 29, 13, 0, 0), MakeTime(1970, 1, 1, 0, 0, 0),
  };
}

TEST_F(FormatTime, SameTextAsTheCLibraryInTheCLocale) {
  const std::vector<tm> times = FormatTimes();
  for (const FormatRow &row : kFormatTable) {
    if (kWindows && strcmp(row.format, kZoneName) == 0) continue;  // see above
    for (size_t i = 0; i < times.size(); ++i) {
      char ours[256];
      size_t n = cm_strftime(ours, sizeof ours, row.format, &times[i]);
      EXPECT_EQ(n, strlen(row.texts[i])) << row.format << " on time " << i;
      EXPECT_STREQ(ours, row.texts[i]) << row.format << " on time " << i;
#ifndef _WIN32
      char theirs[256];
      size_t m = strftime(theirs, sizeof theirs, row.format, &times[i]);
      EXPECT_EQ(m, strlen(row.texts[i])) << "the C library: " << row.format;
      EXPECT_STREQ(theirs, row.texts[i]) << "the C library: " << row.format;
#endif
    }
  }
}

TEST_F(FormatTime, NamesOfFieldsOutOfRangeAreAQuestionMark) {
  // A hand-filled time may carry a weekday or month beyond the name tables;
  // the C library writes "?" for the name and its abbreviation alike.
  tm t = MakeTime(2009, 7, 9, 11, 5, 19);
  t.tm_wday = 9;
  t.tm_mon = -1;
  const struct {
    const char *format, *text;
  } cases[] = {
      {"%a|%b|%h|%A|%B", "?|?|?|?|?"},
      {"%c", "? ?  9 11:05:19 2009"},
      {"%^a %#b %5a", "? ?     ?"},
  };
  for (const auto &c : cases) {
    char ours[64];
    memset(ours, '#', sizeof ours);
    size_t n = cm_strftime(ours, sizeof ours, c.format, &t);
    EXPECT_EQ(n, strlen(c.text)) << c.format;
    EXPECT_STREQ(ours, c.text) << c.format;
#ifndef _WIN32
    char theirs[64];
    EXPECT_EQ(strftime(theirs, sizeof theirs, c.format, &t), strlen(c.text)) << c.format;
    EXPECT_STREQ(theirs, c.text) << "the C library: " << c.format;
#endif
  }
}

// Fields a caller fills in by hand, which no conversion of a time point
// gives: the cleared time (day 0 of January 1900, what the stamp rewrites of
// unreadable texts show), years before 1970 and after 3000, 0 and -1, and
// fields beyond their ranges.
struct OddTime {
  int year, mon, mday, hour, min, sec, wday, yday;
};
const OddTime kOddTimes[] = {
    {0, 0, 0, 0, 0, 0, 0, 0},             // 1900-01-00
    {-1901, 11, 31, 23, 59, 59, 5, 364},  // year -1, its last second
    {-1900, 0, 1, 0, 0, 0, 6, 0},         // year 0, a leap year
    {69, 11, 31, 23, 59, 59, 3, 364},     // 1969-12-31
    {1101, 0, 1, 12, 0, 0, 3, 0},         // 3001-01-01
    {8100, 0, 1, 0, 0, 0, 6, 0},          // 10000-01-01
    {109, 12, 9, 24, 60, 61, 7, 366},     // month 12, hour 24, weekday 7
    {109, -1, -3, -1, -7, -2, -1, -5},    // negative fields
};
struct OddRow {
  const char *format;
  const char *texts[8];
};
const OddRow kOddTable[] = {
    {"%c|%D|%F|%e|%C|%y|%Y",
     {"Sun Jan  0 00:00:00 1900|01/00/00|1900-01-00| 0|19|00|1900", "Fri Dec 31 23:59:59 -1|12/31/99|-1-12-31|31|-1|99|-1", "Sat Jan  1 00:00:00 0|01/01/00|0-01-01| 1|0|00|0", "Wed Dec 31 23:59:59 1969|12/31/69|1969-12-31|31|19|69|1969", "Wed Jan  1 12:00:00 3001|01/01/01|3001-01-01| 1|30|01|3001", "Sat Jan  1 00:00:00 10000|01/01/00|10000-01-01| 1|100|00|10000", "? ?  9 24:60:61 2009|13/09/09|2009-13-09| 9|20|09|2009", "? ? -3 -1:-7:-2 2009|00/-3/09|2009-00--3|-3|20|09|2009"}},
    {"%G-%V-%u|%g|%j|%U|%W|%w",
     {"1899-52-7|99|001|01|00|0", "-1-52-5|99|365|52|52|5", "-1-52-6|99|001|00|00|6", "1970-01-3|70|365|52|52|3", "3001-01-3|01|001|00|00|3", "9999-52-6|99|001|00|00|6", "2009-52-7|09|367|52|52|7", "2008-52-6|08|-04|00|00|-1"}},
    {"%s|%k|%l|%I %p|%R|%T",
     {"-2209075200| 0|12|12 AM|00:00|00:00:00", "-62167219201|23|11|11 PM|23:59|23:59:59", "-62167219200| 0|12|12 AM|00:00|00:00:00", "-1|23|11|11 PM|23:59|23:59:59", "32535259200|12|12|12 PM|12:00|12:00:00", "253402300800| 0|12|12 AM|00:00|00:00:00", "1263085261|24|12|12 PM|24:60|24:60:61", "1227739978|-1|-1|-1 AM|-1:-7|-1:-7:-2"}},
    {"%_5d|%-m|%05e|%^a|%#b|%10s|%-H|%_3M|%012Y",
     {"    0|1|00000|SUN|JAN|-2209075200|0|  0|000000001900", "   31|12|00031|FRI|DEC|-62167219201|23| 59|-00000000001", "    1|1|00001|SAT|JAN|-62167219200|0|  0|000000000000", "   31|12|00031|WED|DEC|        -1|23| 59|000000001969", "    1|1|00001|WED|JAN|32535259200|12|  0|000000003001", "    1|1|00001|SAT|JAN|253402300800|0|  0|000000010000", "    9|13|00009|?|?|1263085261|24| 60|000000002009", "   -3|0|-0003|?|?|1227739978|-1| -7|000000002009"}},
    {"%Ey|%OH|%Ez|%5%|%q|%-%",
     {"00|00|+0000|    %|%q|%", "99|23|+0000|    %|%q|%", "00|00|+0000|    %|%q|%", "69|23|+0000|    %|%q|%", "01|12|+0000|    %|%q|%", "00|00|+0000|    %|%q|%", "09|24|+0000|    %|%q|%", "09|-1|+0000|    %|%q|%"}},
};

TEST_F(FormatTime, FieldsFilledInByHandAsTheCLibrary) {
  for (const OddRow &row : kOddTable) {
    for (size_t i = 0; i < std::size(kOddTimes); ++i) {
      const OddTime &f = kOddTimes[i];
      tm t{};
      t.tm_year = f.year, t.tm_mon = f.mon, t.tm_mday = f.mday, t.tm_hour = f.hour;
      t.tm_min = f.min, t.tm_sec = f.sec, t.tm_wday = f.wday, t.tm_yday = f.yday;
      char ours[256];
      EXPECT_EQ(cm_strftime(ours, sizeof ours, row.format, &t), strlen(row.texts[i]));
      EXPECT_STREQ(ours, row.texts[i]) << row.format << " on time " << i;
#ifndef _WIN32
      char theirs[256];
      EXPECT_EQ(strftime(theirs, sizeof theirs, row.format, &t), strlen(row.texts[i]));
      EXPECT_STREQ(theirs, row.texts[i]) << "the C library: " << row.format << " on time " << i;
#endif
    }
  }
}

TEST_F(FormatTime, ResultMustFitWholly) {
  tm t = MakeTime(2009, 7, 9, 11, 5, 19);
  char buf[21];
  memset(buf, '#', sizeof buf);
  EXPECT_EQ(cm_strftime(buf, 20, "%Y-%m-%d %H:%M:%S", &t), 19u);  // 19 + terminator
  EXPECT_STREQ(buf, "2009-07-09 11:05:19");
  EXPECT_EQ(buf[20], '#');
  memset(buf, '#', sizeof buf);
  EXPECT_EQ(cm_strftime(buf, 19, "%Y-%m-%d %H:%M:%S", &t), 0u);
  EXPECT_EQ(buf[19], '#');
  EXPECT_EQ(cm_strftime(buf, 10, "%A %B", &t), 0u);
  EXPECT_EQ(cm_strftime(buf, 0, "%Y", &t), 0u);
  EXPECT_EQ(cm_strftime(buf, sizeof buf, "", &t), 0u);
  EXPECT_EQ(cm_strftime(buf, sizeof buf, "%Y", nullptr), 0u);
  EXPECT_EQ(cm_strftime(buf, sizeof buf, "%5000Y", &t), 0u);
}

#ifndef _WIN32
// Every conversion character, flag, width and modifier on generated times,
// the C library's strftime in the C locale being the reference: ordinary
// dates around the turns of many years (every weekday and ISO week boundary),
// years around 0, 1900, 1970 and 9999, negative years, and fields beyond
// their ranges as a caller may fill them in.
std::vector<tm> GeneratedTimes() {
  std::vector<tm> times;
  const int years[] = {-10001, -401, -101, -1, 0, 1, 99, 100, 1582, 1899, 1900, 1969,
                       1970, 1971, 2000, 2004, 2009, 2010, 2021, 2038, 9999, 10000};
  int hour = 0;
  for (int year : years) {
    // 30 December to 7 January: the ISO year begins between 29 December
    // and 4 January, and every weekday passes.
    for (int day = -2; day <= 6; ++day) {
      tm t{};
      const long long s = DaysFromCivil(year, 1, 1) * 86400 + day * 86400LL + hour * 3600 +
                          (hour * 7) % 60 * 60 + (hour * 13) % 60;
      EXPECT_TRUE(bPlatUtcTime(s, &t)) << s;
      times.push_back(t);
      hour = (hour + 5) % 24;
    }
    times.push_back(MakeTime(year, 2, 28, 12, 0, 0));
    times.push_back(MakeTime(year, 12, 31, 23, 59, 59));
  }
  // Fields beyond their ranges, one at a time, on a Thursday in 2009.
  const tm base = MakeTime(2009, 7, 9, 11, 5, 19);
  const int odd[] = {INT_MIN, INT_MIN + 1, -1000, -367, -366, -100, -13, -12, -8,
                     -7, -1, 0, 7, 12, 13, 24, 25, 32, 36, 60, 61, 99, 100,
                     365, 366, 367, 1000, INT_MAX - 1900, INT_MAX - 1, INT_MAX};
  for (int v : odd) {
    int tm::*fields[] = {&tm::tm_sec, &tm::tm_min, &tm::tm_hour, &tm::tm_mday, &tm::tm_mon,
                         &tm::tm_year, &tm::tm_wday, &tm::tm_yday};
    for (int tm::*field : fields) {
      tm t = base;
      t.*field = v;
      times.push_back(t);
    }
  }
  // The zone's fields: the offset and name the broken-down time carries,
  // or the zone's names where it carries none.
  const struct {
    long offset;
    const char *zone;
    int isdst;
  } zones[] = {{3600, "CET", 0}, {7200, "CEST", 1}, {-12600, "NDT", 1}, {-34200, "", 0},
               {20700, nullptr, 0}, {0, nullptr, 1}, {0, nullptr, 2}, {0, nullptr, -1},
               {59, "X", 0}, {-59, "X", 0}, {86400, "X", 0}};
  for (const auto &z : zones) {
    tm t = base;
    t.tm_gmtoff = z.offset;
    t.tm_zone = z.zone;
    t.tm_isdst = z.isdst;
    times.push_back(t);
  }
  return times;
}

TEST_F(FormatTime, EveryConversionFlagAndWidthAsTheCLibrary) {
  const std::vector<tm> times = GeneratedTimes();
  const char *const flags[] = {"", "_", "-", "0", "^", "#", "^#", "0^", "-#", "_0", "+"};
  const char *const widths[] = {"", "1", "5", "12"};
  const char *const modifiers[] = {"", "E", "O"};
  int mismatches = 0;
  size_t compared = 0;
  for (int c = '!'; c <= '~'; ++c) {
    for (const char *flag : flags) {
      for (const char *width : widths) {
        for (const char *modifier : modifiers) {
          const std::string format =
              std::string("<%") + flag + width + modifier + static_cast<char>(c) + ">";
          for (const tm &t : times) {  // the first time a format differs on
            char ours[128], theirs[128];
            const size_t n = cm_strftime(ours, sizeof ours, format.c_str(), &t);
            const size_t m = strftime(theirs, sizeof theirs, format.c_str(), &t);
            ++compared;
            if (n == m && (m == 0 || strcmp(ours, theirs) == 0)) continue;  // 0: nothing written
            if (++mismatches <= 20)
              ADD_FAILURE() << "'" << format << "' on " << t.tm_year << "/" << t.tm_mon << "/"
                            << t.tm_mday << " " << t.tm_hour << ":" << t.tm_min << ":"
                            << t.tm_sec << " wday " << t.tm_wday << " yday " << t.tm_yday
                            << " isdst " << t.tm_isdst << ": '" << ours << "' (" << n
                            << "), the C library '" << theirs << "' (" << m << ")";
            break;
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << "formats differ, of " << compared << " texts compared";
}

// How many times the fields name in the zone: 0 in the hour skipped in
// spring, 2 in the hour repeated in autumn. The zone's offsets are those of
// the hours around.
int TimesNamed(const tm &fields, long long near) {
  tm copy = fields;
  const long long asUtc = timegm(&copy);
  int count = 0;
  long long seen[2] = {0, 0};
  for (long long at : {near - 6 * 3600, near + 6 * 3600}) {
    tm local{};
    time_t t = static_cast<time_t>(at);
    localtime_r(&t, &local);
    const long long u = asUtc - local.tm_gmtoff;
    if (count > 0 && seen[0] == u) continue;
    t = static_cast<time_t>(u);
    localtime_r(&t, &local);
    if (local.tm_hour == copy.tm_hour && local.tm_min == copy.tm_min && local.tm_mday == copy.tm_mday)
      seen[count++] = u;
  }
  return count;
}

// %s reads the fields as local time, with the daylight-saving flag the
// fields carry (a flag the time does not have asks for the offset of the
// nearest time that has it): hours around the changes of zones with daylight
// saving time, every flag on each. Fields in the hour skipped or repeated
// are left out: there the C library's answer depends on the call before.
TEST_F(FormatTime, SecondsOfLocalFieldsAsTheCLibraryAcrossDaylightSaving) {
  const struct {
    const char *zone;
    long long change;  // a change of the offset, seconds since the epoch
  } zones[] = {
      {"Europe/Berlin", 1711846800},    // 2024-03-31 01:00 UTC
      {"Europe/Berlin", 1729990800},    // 2024-10-27 01:00 UTC
      {"America/St_Johns", 1710048600},  // 2024-03-10 05:30 UTC
      {"America/St_Johns", 1730608200},  // 2024-11-03 04:30 UTC
      {"Australia/Lord_Howe", 1712412000},  // half an hour, 2024-04-07 UTC
      {"Europe/Berlin", -1000000000},   // no change: 1938
      {"UTC", 0},
  };
  int compared = 0;
  for (const auto &z : zones) {
    vdtest::SetEnv("TZ", z.zone);
    vPlatRefreshTimeZone();
    for (long long s = z.change - 3 * 3600; s <= z.change + 3 * 3600; s += 15 * 60) {
      tm local{};
      ASSERT_TRUE(bPlatLocalTime(s, &local));
      for (int isdst : {-1, 0, 1}) {
        for (int minutes : {0, 30, 60}) {  // fields as written, e.g. in the skipped hour
          tm t = local;
          t.tm_isdst = isdst;
          t.tm_min += minutes;
          if (TimesNamed(t, s) != 1) continue;
          ++compared;
          char ours[64], theirs[64];
          ASSERT_GT(cm_strftime(ours, sizeof ours, "%s %H:%M", &t), 0u);
          ASSERT_GT(strftime(theirs, sizeof theirs, "%s %H:%M", &t), 0u);
          EXPECT_STREQ(ours, theirs) << z.zone << " at " << s << " + " << minutes << " min, isdst "
                                     << isdst;
        }
      }
    }
  }
  EXPECT_GT(compared, 200);
}
#endif

// ------------------------------------------- cm_strptime against strptime

class ParseTime : public TimeTexts {};

// What the C library's strptime reads in the C locale from a time whose
// fields hold 1..7 beforehand: how many characters (-1: no match) and the
// fields year, month, day, hour, minute, second, weekday, day of the year.
struct ParseRow {
  const char *text, *format;
  int consumed;
  int fields[8];
};
const ParseRow kParseTable[] = {
    {"2009-07-09 11:05:19", "%Y-%m-%d %H:%M:%S", 19, {109, 6, 9, 11, 5, 19, 4, 189}},
    {"20090709110519", "%Y%m%d%H%M%S", 14, {109, 6, 9, 11, 5, 19, 4, 189}},
    {"2009-07-09 11:05:19", "%Y%m%d%H%M%S", -1, {}},
    {"2009-07-09 11:05:19 extra", "%Y-%m-%d %H:%M:%S", 19, {109, 6, 9, 11, 5, 19, 4, 189}},
    {"Thu Jul  9 11:05:19 2009", "%c", 24, {109, 6, 9, 11, 5, 19, 4, 189}},
    {"thursday JULY 9 2009", "%A %B %d %Y", 20, {109, 6, 9, 3, 2, 1, 4, 189}},
    {"Thu, 09 Jul 2009", "%a, %d %b %Y", 16, {109, 6, 9, 3, 2, 1, 4, 189}},
    {"Thursd", "%a", 3, {106, 5, 4, 3, 2, 1, 4, 7}},
    {"  Mon", "%a", -1, {}},
    {"Sept", "%b", 3, {106, 8, 4, 3, 2, 1, 1, 246}},
    {"07/09/09", "%D", 8, {109, 6, 9, 3, 2, 1, 4, 189}},
    {"07/09/69", "%x", 8, {69, 6, 9, 3, 2, 1, 3, 189}},
    {"07/09/68", "%x", 8, {168, 6, 9, 3, 2, 1, 1, 190}},
    {"2009-07-09", "%F", 10, {109, 6, 9, 3, 2, 1, 4, 189}},
    {"11:05:19 PM", "%r", 11, {106, 5, 4, 23, 5, 19, 6, 7}},
    {"12:00:00 AM", "%r", 11, {106, 5, 4, 0, 0, 0, 6, 7}},
    {"12:30:00 pm", "%I:%M:%S %p", 11, {106, 5, 4, 12, 30, 0, 6, 7}},
    {"3 pm", "%l %p", 4, {106, 5, 4, 15, 2, 1, 6, 7}},
    {"23:59", "%R", 5, {106, 5, 4, 23, 59, 1, 6, 7}},
    {"23:59:60", "%T", 8, {106, 5, 4, 23, 59, 60, 6, 7}},
    {"11:05:19", "%X", 8, {106, 5, 4, 11, 5, 19, 6, 7}},
    {"24:00", "%R", -1, {}},
    {"2009 190", "%Y %j", 8, {109, 6, 9, 3, 2, 1, 4, 189}},
    {"2008 366", "%Y %j", 8, {108, 11, 31, 3, 2, 1, 3, 365}},
    {"2009 27 4", "%Y %U %w", 9, {109, 6, 9, 3, 2, 1, 4, 189}},
    {"2009 27 4", "%Y %W %u", 9, {109, 6, 9, 3, 2, 1, 4, 189}},
    {"Fri 2021 00", "%a %Y %W", 11, {121, 0, 1, 3, 2, 1, 5, 0}},
    {"20 09", "%C %y", 5, {109, 5, 4, 3, 2, 1, 4, 154}},
    {"19", "%C", 2, {0, 5, 4, 3, 2, 1, 1, 154}},
    {"  42", "%M", 4, {106, 5, 4, 3, 42, 1, 6, 7}},
    {"\t42", "%M", 3, {106, 5, 4, 3, 42, 1, 6, 7}},
    {"1247137519", "%s", 10, {109, 6, 9, 11, 5, 19, 4, 189}},
    {"+0200", "%z", 5, {106, 5, 4, 3, 2, 1, 6, 7}},
    {"Z", "%z", 1, {106, 5, 4, 3, 2, 1, 6, 7}},
    {"+02:00", "%z", 6, {106, 5, 4, 3, 2, 1, 6, 7}},
    {"-0130x", "%zx", 6, {106, 5, 4, 3, 2, 1, 6, 7}},
    {"+2", "%z", -1, {}},
    {"+0260", "%z", -1, {}},
    {"CEST rest", "%Z rest", 9, {106, 5, 4, 3, 2, 1, 6, 7}},
    {"%", "%%", 1, {106, 5, 4, 3, 2, 1, 6, 7}},
    {"a%b", "a%%b", 3, {106, 5, 4, 3, 2, 1, 6, 7}},
    {"2009-07-09T11", "%Y-%m-%dT%H", 13, {109, 6, 9, 11, 2, 1, 4, 189}},
    {"x", "%Q", -1, {}},
    {"2009", "%EY", 4, {109, 5, 4, 3, 2, 1, 4, 154}},
    {"09", "%Oy", 2, {109, 5, 4, 3, 2, 1, 4, 154}},
    {"5", "%Ed", -1, {}},
    {"123", "%m", 2, {106, 11, 4, 3, 2, 1, 1, 337}},
    {"13", "%m", -1, {}},
    {"0", "%d", -1, {}},
    {"2009 1 2", "%G %g %V", 8, {106, 5, 4, 3, 2, 1, 6, 7}},
    {"1 7", "%u %u", 3, {106, 5, 4, 3, 2, 1, 0, 7}},
    {"  2009  -  07", "%Y - %m", 13, {109, 6, 4, 3, 2, 1, 6, 184}},
    {"2009-7-9", "%Y-%m-%d", 8, {109, 6, 9, 3, 2, 1, 4, 189}},
    {"2009", "%-Y", 4, {109, 5, 4, 3, 2, 1, 4, 154}},
    {"07 09", "%_m %10d", 5, {106, 6, 9, 3, 2, 1, 0, 189}},
    {"", "%Y", -1, {}},
    {"", "", 0, {106, 5, 4, 3, 2, 1, 6, 7}},
    {"abc", "", 0, {106, 5, 4, 3, 2, 1, 6, 7}},
    {"12 %", "%d %", -1, {}},
};

void FillForParse(tm *t) {
  memset(t, 0, sizeof *t);
  t->tm_sec = 1, t->tm_min = 2, t->tm_hour = 3, t->tm_mday = 4, t->tm_mon = 5;
  t->tm_year = 106, t->tm_wday = 6, t->tm_yday = 7;
}

::testing::AssertionResult ParsedAs(const char *text, const char *r, const tm &t,
                                    const ParseRow &row) {
  const int consumed = r == nullptr ? -1 : static_cast<int>(r - text);
  if (consumed != row.consumed)
    return ::testing::AssertionFailure() << "read " << consumed << " characters, not " << row.consumed;
  if (consumed < 0) return ::testing::AssertionSuccess();
  const int got[8] = {t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday, t.tm_yday};
  for (int i = 0; i < 8; ++i)
    if (got[i] != row.fields[i])
      return ::testing::AssertionFailure() << "field " << i << " is " << got[i] << ", not " << row.fields[i];
  return ::testing::AssertionSuccess();
}

TEST_F(ParseTime, SameFieldsAsTheCLibraryInTheCLocale) {
  for (const ParseRow &row : kParseTable) {
    std::string label = std::string("'") + row.text + "' with '" + row.format + "'";
    tm ours;
    FillForParse(&ours);
    EXPECT_TRUE(ParsedAs(row.text, cm_strptime(row.text, row.format, &ours), ours, row)) << label;
#ifndef _WIN32
    tm theirs;
    FillForParse(&theirs);
    EXPECT_TRUE(ParsedAs(row.text, strptime(row.text, row.format, &theirs), theirs, row))
        << "the C library: " << label;
#endif
  }
  tm t{};
  EXPECT_EQ(cm_strptime(nullptr, "%Y", &t), nullptr);
  EXPECT_EQ(cm_strptime("2009", nullptr, &t), nullptr);
  EXPECT_EQ(cm_strptime("2009", "%Y", nullptr), nullptr);
}

// Fields the text does not set are the caller's, and a caller need not have
// cleared them. Whatever they hold (the sanitizer build checks that nothing
// overflows), the fields read come out as read, and the day of the year
// worked out from the caller's month and day stays within an int.
TEST_F(ParseTime, FieldsTheCallerDidNotClear) {
  const int kFills[] = {INT_MIN, INT_MIN + 1, -1900, -1, 0, 1, 12, 31, 366, INT_MAX - 1, INT_MAX};
  const char *const kFormats[][2] = {
      {"2009", "%Y"}, {"09", "%y"}, {"20", "%C"}, {"20 09", "%C %y"}, {"07", "%m"},
      {"9", "%d"}, {"Jul", "%b"}, {"190", "%j"}, {"2009 190", "%Y %j"}, {"Thu", "%a"},
      {"4", "%w"}, {"4", "%u"}, {"27 4", "%U %w"}, {"27 4", "%W %u"}, {"2009 27 4", "%Y %U %w"},
      {"11 PM", "%I %p"}, {"11:05:19", "%T"}, {"2009-07-09", "%F"}, {"07/09/09", "%D"},
      {"Thu Jul  9 11:05:19 2009", "%c"}, {"1247137519", "%s"}, {"2009 07", "%G %V"},
  };
  for (const auto &f : kFormats) {
    tm cleared{};
    const char *cpEnd = cm_strptime(f[0], f[1], &cleared);
    ASSERT_NE(cpEnd, nullptr) << f[1];
    for (int iFill : kFills) {
      tm t;
      t.tm_sec = t.tm_min = t.tm_hour = t.tm_mday = t.tm_mon = t.tm_year = iFill;
      t.tm_wday = t.tm_yday = t.tm_isdst = iFill;
      ASSERT_EQ(cm_strptime(f[0], f[1], &t), cpEnd) << f[1] << " on " << iFill;
    }
  }

  // The day of the year from the caller's month and day.
  const struct {
    const char *text, *format;
    int mon, mday;  // the caller's
    int year, yday;
  } cases[] = {
      {"2009", "%Y", 0, 0, 109, -1},  // as for a cleared time
      {"2009", "%Y", 6, 9, 109, 189},
      {"2008", "%Y", 11, 31, 108, 365},
      {"2009", "%Y", INT_MIN, INT_MIN, 109, INT_MIN},
      {"2009", "%Y", 0, INT_MIN + 1, 109, INT_MIN},
      {"2009", "%Y", 11, INT_MAX, 109, INT_MAX},
      {"2009", "%Y", INT_MAX, INT_MAX - 300, 109, INT_MAX},
      {"2009", "%Y", INT_MIN, INT_MAX, 109, INT_MAX - 1},
      {"2009", "%Y", INT_MAX, INT_MIN, 109, INT_MIN + 364},
      {"09", "%y", 0, INT_MIN, 109, INT_MIN},
      {"20", "%C", 0, INT_MIN, 100, INT_MIN},
  };
  for (const auto &c : cases) {
    tm t;
    memset(&t, 0, sizeof t);
    t.tm_mon = c.mon;
    t.tm_mday = c.mday;
    t.tm_year = t.tm_yday = t.tm_wday = INT_MIN;
    ASSERT_NE(cm_strptime(c.text, c.format, &t), nullptr) << c.mon << " " << c.mday;
    EXPECT_EQ(t.tm_year, c.year) << c.mon << " " << c.mday;
    EXPECT_EQ(t.tm_yday, c.yday) << c.mon << " " << c.mday;
    EXPECT_EQ(t.tm_mon, c.mon);
    EXPECT_EQ(t.tm_mday, c.mday);
    EXPECT_GE(t.tm_wday, 0);  // a day of the week, from the year read
    EXPECT_LE(t.tm_wday, 6);
  }
}

TEST_F(ParseTime, DaysOutsideTheYearStayInItsCalendar) {
  // Day 366 of a common year, and a day of week 0 before the year's first
  // Sunday, lie outside the year; the C library reads past its month table
  // for them. Here they become days counted from the year's months, which
  // the calendar normalises as usual (December 32, January -3).
  tm t{};
  ASSERT_NE(cm_strptime("2009 366", "%Y %j", &t), nullptr);
  EXPECT_EQ(t.tm_mon, 11);
  EXPECT_EQ(t.tm_mday, 32);
  EXPECT_EQ(t.tm_yday, 365);
  t = tm{};
  ASSERT_NE(cm_strptime("2009 0 0", "%Y %U %w", &t), nullptr);
  EXPECT_EQ(t.tm_mon, 0);
  EXPECT_EQ(t.tm_mday, -3);
  EXPECT_EQ(t.tm_yday, -4);
  EXPECT_EQ(t.tm_wday, 0);
  t.tm_isdst = -1;
  vdtest::SetEnv("TZ", "UTC");
  ASSERT_NE(mktime(&t), static_cast<time_t>(-1));
  EXPECT_EQ(t.tm_mon, 11);  // 2008-12-28, a Sunday
  EXPECT_EQ(t.tm_mday, 28);
  EXPECT_EQ(t.tm_wday, 0);
}

#ifdef _WIN32
TEST(OnWindows, CasesLeftOut) {
  GTEST_SKIP() << "left out on Windows: the zone's name '" << kZoneName
               << "' of a UTC time (the Windows C runtime's broken-down time carries no zone: "
                  "the name is that of the runtime's TZ); the comparisons with the C library's "
                  "strftime and mktime, which are the GNU C library's on Linux only";
}
#endif

}  // namespace
