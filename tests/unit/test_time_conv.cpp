// Time texts: time_get's commands, the string pieces, the stamp conversions,
// and cm_strptime / cm_strftime against the C library in the C locale.
#include <gtest/gtest.h>

#include "portable.h"

#include "platform/plat_clock.h"
#include "vd_prot.h"
#include "vd_string.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

long long gNow = 1247137519;  // 2009-07-09 11:05:19 UTC, a Thursday
long long FakeNow() { return gNow; }

class TimeTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    vdtest::SetEnv("TZ", "UTC");
    tzset();
    VdClockHooks h{FakeNow, nullptr, nullptr};
    vPlatSetClockHooks(&h);
  }
  void TearDown() override {
    vPlatSetClockHooks(nullptr);
    vdtest::SetEnv("TZ", "UTC");
    tzset();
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
      {"9999-12-31 23:59:59 D 40000000", "2038-01-19 03:14:07 Tue"},
  };
  for (const Case &c : cases) EXPECT_EQ(TimeGet(c.command), c.result) << c.command;
  EXPECT_EQ(time_get(nullptr), nullptr);
}

TEST_F(TimeTexts, TimeGetKeepsTheWallClockAcrossDaylightSaving) {
  vdtest::SetEnv("TZ", "Europe/Berlin");
  tzset();
  // Summer time starts on 2024-03-31 at 02:00.
  EXPECT_EQ(TimeGet("2024-03-30 12:00:00 D 1"), "2024-03-31 12:00:00 Sun");
  EXPECT_EQ(TimeGet("2024-03-31 12:00:00 Y"), "2024-03-30 12:00:00 Sat");
  // 12:00 UTC is 14:00 in summer time; a day later is still 14:00.
  gNow = 1719748800;  // 2024-06-30 12:00:00 UTC
  EXPECT_EQ(TimeGet("D 1"), "2024-07-01 14:00:00 Mon");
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

tm MakeTime(int year, int mon, int mday, int hour, int min, int sec) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = mon - 1;
  t.tm_mday = mday;
  t.tm_hour = hour;
  t.tm_min = min;
  t.tm_sec = sec;
  time_t s = timegm(&t);
  gmtime_r(&s, &t);
  return t;
}

class FormatTime : public TimeTexts {};

TEST_F(FormatTime, SameTextAsTheCLibraryInTheCLocale) {
  const char *formats[] = {
      "%a %A %b %B %h", "%c", "%x", "%X", "%r", "%p %P", "%C %d %e %D %F", "%g %G %V",
      "%H %I %j %k %l", "%m %M %n %t %R %S %T", "%s", "%u %U %w %W", "%y %Y", "%z %Z", "%%",
      "plain text", "%Ec %EC %Ex %EX %Ey %EY", "%Od %Oe %OH %OI %Om %OM %OS %Ou %OU %OV %Ow %OW %Oy",
      "%^a %^B %#a %#b %#p %^p", "%10a|%-10A|%_10b|%010B", "%5d|%-d|%_d|%03e", "%^c|%30c|%-c",
      "%Q unknown", "trailing %", "%-5y|%^Y|%12Y|%+4Y",
  };
  tm times[] = {
      MakeTime(2009, 7, 9, 11, 5, 19), MakeTime(2021, 1, 1, 0, 0, 0),
      MakeTime(2024, 12, 30, 12, 30, 59), MakeTime(1999, 12, 31, 23, 59, 60),
      MakeTime(2000, 2, 29, 13, 0, 0), MakeTime(1970, 1, 1, 0, 0, 0),
  };
  for (const tm &t : times) {
    for (const char *f : formats) {
      char ours[256], theirs[256];
      size_t n = cm_strftime(ours, sizeof ours, f, &t);
      size_t m = strftime(theirs, sizeof theirs, f, &t);
      EXPECT_EQ(n, m) << f;
      EXPECT_STREQ(ours, theirs) << f;
    }
  }
}

TEST_F(FormatTime, NamesOfFieldsOutOfRangeAreAQuestionMark) {
  // A hand-filled time may carry a weekday or month beyond the name tables;
  // the C library writes "?" for the name and its abbreviation alike.
  tm t = MakeTime(2009, 7, 9, 11, 5, 19);
  t.tm_wday = 9;
  t.tm_mon = -1;
  for (const char *f : {"%a|%b|%h|%A|%B", "%c", "%^a %#b %5a"}) {
    char ours[64], theirs[64];
    memset(ours, '#', sizeof ours);
    size_t n = cm_strftime(ours, sizeof ours, f, &t);
    size_t m = strftime(theirs, sizeof theirs, f, &t);
    EXPECT_EQ(n, m) << f;
    EXPECT_STREQ(ours, theirs) << f;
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

// ------------------------------------------- cm_strptime against strptime

class ParseTime : public TimeTexts {};

TEST_F(ParseTime, SameFieldsAsTheCLibraryInTheCLocale) {
  struct Case {
    const char *text, *format;
  } cases[] = {
      {"2009-07-09 11:05:19", "%Y-%m-%d %H:%M:%S"},
      {"20090709110519", "%Y%m%d%H%M%S"},
      {"2009-07-09 11:05:19", "%Y%m%d%H%M%S"},
      {"2009-07-09 11:05:19 extra", "%Y-%m-%d %H:%M:%S"},
      {"Thu Jul  9 11:05:19 2009", "%c"},
      {"thursday JULY 9 2009", "%A %B %d %Y"},
      {"Thu, 09 Jul 2009", "%a, %d %b %Y"},
      {"Thursd", "%a"},
      {"  Mon", "%a"},
      {"Sept", "%b"},
      {"07/09/09", "%D"},
      {"07/09/69", "%x"},
      {"07/09/68", "%x"},
      {"2009-07-09", "%F"},
      {"11:05:19 PM", "%r"},
      {"12:00:00 AM", "%r"},
      {"12:30:00 pm", "%I:%M:%S %p"},
      {"3 pm", "%l %p"},
      {"23:59", "%R"},
      {"23:59:60", "%T"},
      {"11:05:19", "%X"},
      {"24:00", "%R"},
      {"2009 190", "%Y %j"},
      {"2008 366", "%Y %j"},
      {"2009 27 4", "%Y %U %w"},
      {"2009 27 4", "%Y %W %u"},
      {"Fri 2021 00", "%a %Y %W"},
      {"20 09", "%C %y"},
      {"19", "%C"},
      {"  42", "%M"},
      {"\t42", "%M"},
      {"1247137519", "%s"},
      {"+0200", "%z"},
      {"Z", "%z"},
      {"+02:00", "%z"},
      {"-0130x", "%zx"},
      {"+2", "%z"},
      {"+0260", "%z"},
      {"CEST rest", "%Z rest"},
      {"%", "%%"},
      {"a%b", "a%%b"},
      {"2009-07-09T11", "%Y-%m-%dT%H"},
      {"x", "%Q"},
      {"2009", "%EY"},
      {"09", "%Oy"},
      {"5", "%Ed"},
      {"123", "%m"},
      {"13", "%m"},
      {"0", "%d"},
      {"2009 1 2", "%G %g %V"},
      {"1 7", "%u %u"},
      {"  2009  -  07", "%Y - %m"},
      {"2009-7-9", "%Y-%m-%d"},
      {"2009", "%-Y"},
      {"07 09", "%_m %10d"},
      {"", "%Y"},
      {"", ""},
      {"abc", ""},
      {"12 %", "%d %"},
  };
  for (const Case &c : cases) {
    tm ours, theirs;
    for (tm *t : {&ours, &theirs}) {
      memset(t, 0, sizeof *t);
      t->tm_sec = 1, t->tm_min = 2, t->tm_hour = 3, t->tm_mday = 4, t->tm_mon = 5;
      t->tm_year = 106, t->tm_wday = 6, t->tm_yday = 7;
    }
    const char *r1 = cm_strptime(c.text, c.format, &ours);
    const char *r2 = strptime(c.text, c.format, &theirs);
    std::string label = std::string("'") + c.text + "' with '" + c.format + "'";
    ASSERT_EQ(r1 == nullptr, r2 == nullptr) << label;
    if (r1 == nullptr) continue;
    EXPECT_EQ(r1 - c.text, r2 - c.text) << label;
    EXPECT_EQ(ours.tm_year, theirs.tm_year) << label;
    EXPECT_EQ(ours.tm_mon, theirs.tm_mon) << label;
    EXPECT_EQ(ours.tm_mday, theirs.tm_mday) << label;
    EXPECT_EQ(ours.tm_hour, theirs.tm_hour) << label;
    EXPECT_EQ(ours.tm_min, theirs.tm_min) << label;
    EXPECT_EQ(ours.tm_sec, theirs.tm_sec) << label;
    EXPECT_EQ(ours.tm_wday, theirs.tm_wday) << label;
    EXPECT_EQ(ours.tm_yday, theirs.tm_yday) << label;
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

}  // namespace
