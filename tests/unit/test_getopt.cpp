// The option scanner: '-' and '/' groups, arguments, the opterr rules, new
// scans, and living next to the C library's getopt_long, which shares
// optind, opterr and optarg with it.
#include <gtest/gtest.h>

#include "vd_getopt.h"

#ifndef _WIN32
#include <getopt.h>
#endif

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs a whole scan and writes each step as "c[=arg]@optind"; the end as
// "-1@optind".
std::string Scan(std::vector<const char *> args, const char *options, int err = 1) {
  std::vector<char *> argv;
  for (const char *a : args) argv.push_back(const_cast<char *>(a));
  argv.push_back(nullptr);
  optind = 1;
  opterr = err;
  std::string out;
  for (int step = 0; step < 20; ++step) {
    int c = getopt(static_cast<int>(args.size()), argv.data(), options);
    if (!out.empty()) out += ' ';
    if (c == -1) return out + "-1@" + std::to_string(optind);
    out += static_cast<char>(c);
    if (optarg) out += std::string("=") + optarg;
    out += "@" + std::to_string(optind);
  }
  return out + " (no end)";
}

TEST(Getopt, Rules) {
  struct Case {
    std::vector<const char *> args;
    const char *options;
    int opterr;
    const char *steps;
  } cases[] = {
      // The two prefixes; an option argument in the next word or the rest.
      {{"prog", "/v", "2"}, "v:", 1, "v=2@3 -1@3"},
      {{"prog", "-v2", "x"}, "v:", 1, "v=2@2 -1@2"},
      {{"prog", "/v", "-h", "cmd"}, "hv:", 1, "v=-h@3 -1@3"},
      // Groups of several options; an argument ends the group.
      {{"prog", "-ab", "/c"}, "abc", 1, "a@1 b@2 c@3 -1@3"},
      {{"prog", "-avfile", "-b"}, "abv:", 1, "a@1 v=file@2 b@3 -1@3"},
      // A word that is no option ends the scan and stays.
      {{"prog", "start", "-v"}, "v", 1, "-1@1"},
      {{"prog", "-v", "start", "-h"}, "vh", 1, "v@2 -1@2"},
      // "-", "/" and "--" end it and are consumed: a path that begins with
      // '/', the root directory too, is an operand only after them.
      {{"prog", "-v", "--", "-h"}, "vh", 1, "v@2 -1@3"},
      {{"prog", "-", "-h"}, "h", 1, "-1@2"},
      {{"prog", "/", "-v"}, "v", 1, "-1@2"},
      {{"prog", "-v", "/", "/"}, "v", 1, "v@2 -1@3"},
      {{"prog", "/v", "2", "/"}, "v:", 1, "v=2@3 -1@4"},
      {{"prog", "/v", "/", "/"}, "v:", 1, "v=/@3 -1@4"},
      {{"prog", "--", "/"}, "v", 1, "-1@2"},
      {{"prog", "/tmp"}, "v", 1, "?@1 ?@1 ?@2 -1@2"},
      // Unknown options, missing arguments and ':' by opterr.
      {{"prog", "-x", "-v"}, "v", 1, "?@2 v@3 -1@3"},
      {{"prog", "-x", "-v"}, "v", 0, "x@2 v@3 -1@3"},
      {{"prog", "-v"}, "v:", 1, "?@2 -1@2"},
      {{"prog", "-v"}, "v:", 0, "v@2 -1@2"},
      {{"prog", "-:"}, "a:", 1, "?@2 -1@2"},
      {{"prog", "-:"}, "a:", 0, ":@2 -1@2"},
      {{"prog", "-:"}, "a:", -1, ":@2 -1@2"},
      {{"prog", "-x"}, "v", -1, "?@2 -1@2"},
      // Nothing to scan.
      {{"prog"}, "v", 1, "-1@1"},
      {{"prog", "-v"}, "", 1, "?@2 -1@2"},
  };
  for (const Case &c : cases) {
    std::string name;
    for (const char *a : c.args) name += std::string(a) + " ";
    EXPECT_EQ(Scan(c.args, c.options, c.opterr), c.steps) << name << "'" << c.options << "'";
  }
}

TEST(Getopt, NewScans) {
  char p[] = "prog", ab[] = "-ab", c[] = "-c";
  char *argv[] = {p, ab, c, nullptr};
  optind = 1;
  ASSERT_EQ(getopt(3, argv, "abc"), 'a');
  // optind 0 restarts, also in the middle of a group.
  optind = 0;
  EXPECT_EQ(getopt(3, argv, "abc"), 'a');
  EXPECT_EQ(optind, 1);
  // Same vector, same word: the group goes on.
  EXPECT_EQ(getopt(3, argv, "abc"), 'b');
  EXPECT_EQ(getopt(3, argv, "abc"), 'c');
  EXPECT_EQ(getopt(3, argv, "abc"), -1);
  // optind moved back to a finished group: it is read again from its start.
  optind = 1;
  EXPECT_EQ(getopt(3, argv, "abc"), 'a');
  // Another vector starts afresh even at the same optind.
  char x[] = "-xy";
  char *other[] = {p, x, nullptr};
  optind = 1;
  EXPECT_EQ(getopt(2, other, "xy"), 'x');
  char *third[] = {p, ab, nullptr};
  EXPECT_EQ(getopt(2, third, "ab"), 'a');
}

#ifdef _WIN32
// PE has no interposition: mingw-w64's getopt_long keeps optind, opterr and
// optarg of its own, and a program that carries both definitions does not
// link. A DLL caller that includes mingw-w64's getopt.h keeps that one.
TEST(Getopt, SharesItsStateWithTheCLibrarysGetoptLong_NotOnWindows) {
  GTEST_SKIP() << "Windows: the C library's getopt_long has its own state, nothing to share";
}
#else
TEST(Getopt, SharesItsStateWithTheCLibrarysGetoptLong) {
  // Our scan first, then getopt_long on another vector after resetting optind:
  // both read and write the one optind and optarg.
  EXPECT_EQ(Scan({"prog", "/v", "2", "rest"}, "v:"), "v=2@3 -1@3");
  EXPECT_EQ(optind, 3);

  char p[] = "prog", lv[] = "--level=4", q[] = "-q", operand[] = "file";
  char *argv[] = {p, lv, q, operand, nullptr};
  static const struct option longs[] = {{"level", required_argument, nullptr, 'l'},
                                        {"quiet", no_argument, nullptr, 'q'},
                                        {nullptr, 0, nullptr, 0}};
  optind = 0;  // the C library's full restart
  int index = -1;
  ASSERT_EQ(getopt_long(4, argv, "l:q", longs, &index), 'l');
  ASSERT_NE(optarg, nullptr);
  EXPECT_STREQ(optarg, "4");
  EXPECT_EQ(index, 0);
  EXPECT_EQ(getopt_long(4, argv, "l:q", longs, &index), 'q');
  EXPECT_EQ(getopt_long(4, argv, "l:q", longs, &index), -1);
  EXPECT_EQ(optind, 3);  // what the C library set is what our variable holds
  EXPECT_STREQ(argv[optind], "file");

  // opterr 0 silences the C library too: it reads our variable.
  char bad[] = "--bogus";
  char *argv2[] = {p, bad, nullptr};
  optind = 0;
  opterr = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(getopt_long(2, argv2, "q", longs, nullptr), '?');
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  opterr = 1;

  // And our scanner starts cleanly after it.
  EXPECT_EQ(Scan({"prog", "-q", "/l", "x"}, "ql:"), "q@2 l=x@4 -1@4");
}
#endif

}  // namespace
