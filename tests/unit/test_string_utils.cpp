// Line search, number texts, in-place helpers, the list appender, bounded
// copies and the formatter that stands in for the C library's.
#include <gtest/gtest.h>

#include "test_support.h"

#include "vd_list.h"
#include "vd_registry.h"
#include "vd_string.h"

#include <cfloat>
#include <cmath>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

using vdtest::TempDir;
using vdtest::WriteFile;

// ---------------------------------------------------------------- search

class LineSearch : public ::testing::Test {
 protected:
  // The file has eight lines, the last without a line end, so a match on the final line also
  // checks reading up to end of file.
  void SetUp() override {
    m_path = m_dir.file("log.txt");
    WriteFile(m_path,
              "start of log\n"               // 1
              "disk ok\n"                     // 2
              "error: disk full on /var\n"    // 3
              "error: network down\n"         // 4
              "warning: disk slow\n"          // 5
              "error: disk gone on /srv\n"    // 6
              "done error disk\n"             // 7
              "last line without end");       // 8
  }
  // Runs a search on a pattern buffer of 512 bytes with a canary behind it.
  int Search(int (*fn)(const char *, char *), const std::string &path, const char *pattern,
             std::string *after) {
    // The search writes its result back into the pattern buffer, so it gets 512 writable bytes and
    // byte 512 is checked afterwards to still hold the '#' canary.
    char buf[513];
    memset(buf, 'Z', sizeof buf);
    buf[512] = '#';
    strcpy(buf, pattern);
    int r = fn(path.c_str(), buf);
    EXPECT_EQ(buf[512], '#');
    *after = buf;
    return r;
  }

  // Members are built in declaration order, so m_dir exists before m_registry is built from its
  // path.
  TempDir m_dir;
  // A registry of the test's own (on Windows it stands in for the machine's
  // in this process only).
  vdtest::OwnRegistry m_registry{m_dir.path()};
  std::string m_path;
};

TEST_F(LineSearch, PatternsAndReturnedLines) {
  struct Case {
    const char *pattern;
    int first, last;                     // results of file_search, file_rev_search
    const char *firstLine, *lastLine;    // pattern buffer afterwards
  } cases[] = {
      {"error|AND|disk^", 1, 1, "error: disk full on /var", "done error disk"},
      {"network|OR|slow^", 1, 1, "error: network down", "warning: disk slow"},
      {"disk^", 1, 1, "disk ok", "done error disk"},
      {"without end^", 1, 1, "last line without end", "last line without end"},
      {"error|AND|tape^", 0, 0, "error", "error"},    // cut at the joiner, ^ gone
      {"tape|OR|cpu", 0, 0, "tape", "tape"},
      {"error|AND|disk", 1, 1, "error", "error"},      // no ^: the terms stay cut
      {"Error^", 0, 0, "Error", "Error"},              // case-sensitive
      {"a|AND|b|OR|c^", 0, 0, "a", "a"},               // only the first |AND| counts
      {"full|OR|gone|AND|x^", 0, 0, "full|OR|gone", "full|OR|gone"},
  };
  // file_search gives 1 for the first line holding the terms and file_rev_search for the last;
  // with a trailing ^ the buffer receives that line without its line end. |AND| is taken before
  // |OR|: in full|OR|gone|AND|x the left term is full|OR|gone, which no line holds together with
  // x.
  for (const Case &c : cases) {
    std::string after;
    EXPECT_EQ(Search(file_search, m_path, c.pattern, &after), c.first) << c.pattern;
    EXPECT_EQ(after, c.firstLine) << c.pattern;
    EXPECT_EQ(Search(file_rev_search, m_path, c.pattern, &after), c.last) << c.pattern;
    EXPECT_EQ(after, c.lastLine) << c.pattern;
  }
}

TEST_F(LineSearch, MissingFileLeavesThePatternAlone) {
  // When the file cannot be opened, the pattern is left whole, the ^ included, rather than cut at
  // its joiner; a null path or a null pattern also gives 0.
  std::string after;
  EXPECT_EQ(Search(file_search, m_dir.file("nope.txt"), "error|AND|disk^", &after), 0);
  EXPECT_EQ(after, "error|AND|disk^");
  EXPECT_EQ(Search(file_rev_search, m_dir.file("nope.txt"), "disk^", &after), 0);
  EXPECT_EQ(after, "disk^");
  char pattern[] = "x^";
  EXPECT_EQ(file_search(nullptr, pattern), 0);
  EXPECT_EQ(file_search(m_path.c_str(), nullptr), 0);
  EXPECT_STREQ(pattern, "x^");
}

TEST_F(LineSearch, LongLinesAreReadInPiecesOf511) {
  // 600 'a', then "needle": the needle lies in the second piece, which is all
  // that the return-the-line form hands back.
  std::string line(600, 'a');
  WriteFile(m_path, line + "needle\nnext\n");
  std::string after;
  EXPECT_EQ(Search(file_search, m_path, "needle^", &after), 1);
  // 600 a's fill the first piece with 511 and leave 89 ahead of the needle in the second.
  EXPECT_EQ(after, std::string(89, 'a') + "needle");
  // A term split across the piece boundary is not found.
  WriteFile(m_path, std::string(508, 'b') + "needle\n");
  // 508 b's leave room for only "nee" in the first 511-character piece, so "dle" starts the
  // second.
  EXPECT_EQ(Search(file_search, m_path, "needle", &after), 0);
  // The first piece is exactly 511 characters and has no line end to drop.
  WriteFile(m_path, std::string(511, 'c') + "d\n");
  EXPECT_EQ(Search(file_search, m_path, "c^", &after), 1);
  EXPECT_EQ(after, std::string(511, 'c'));
}

TEST_F(LineSearch, PathThroughAGlobalVariable) {
  char value[VD_GLBV_VALUE_SIZE];
  // The trailing slash is needed because the variable's value is joined directly to the text after
  // the colon, which yields the directory's log.txt.
  snprintf(value, sizeof value, "%s/", m_dir.path().c_str());
  glbv('w', "gv_search_dir", value);
  std::string after;
  EXPECT_EQ(Search(file_search, "gv_search_dir:log.txt", "network^", &after), 1);
  EXPECT_EQ(after, "error: network down");
  // An unknown variable leaves the path as it is: no such file.
  EXPECT_EQ(Search(file_search, "gv_no_such_dir:log.txt", "network^", &after), 0);
  EXPECT_EQ(after, "network^");
  // Too long to resolve safely: refused, not cut.
  EXPECT_EQ(Search(file_search, "gv_search_dir:" + std::string(1100, 'x'), "x", &after), 0);
}

// i_SEEK_STRING reads on from the stream's current position and stops after the first matching
// line, so repeated calls walk every match in order and give 0 at end of file; unlike file_search,
// the line keeps its newline.
TEST_F(LineSearch, SeekGoesOnFromWhereItStopped) {
  FILE *fp = fopen(m_path.c_str(), "r");
  ASSERT_NE(fp, nullptr);
  char line[513];
  line[512] = '#';
  std::string found;
  while (i_SEEK_STRING(fp, line, "error", "disk", VD_SEEK_AND)) found += line;
  EXPECT_EQ(found, "error: disk full on /var\nerror: disk gone on /srv\ndone error disk\n");
  rewind(fp);
  // After rewind, "error: network down" comes before "warning: disk slow", so the OR search stops
  // at the network line.
  ASSERT_EQ(i_SEEK_STRING(fp, line, "slow", "network", VD_SEEK_OR), 1);
  EXPECT_STREQ(line, "error: network down\n");
  // The next call resumes after that line, and a mode such as 'x' looks for the first term only.
  ASSERT_EQ(i_SEEK_STRING(fp, line, "disk", "nothing", 'x'), 1);  // plain
  EXPECT_STREQ(line, "warning: disk slow\n");
  // A missing term reads as the empty text, which every line holds.
  ASSERT_EQ(i_SEEK_STRING(fp, line, "start", nullptr, VD_SEEK_OR), 1);
  EXPECT_STREQ(line, "error: disk gone on /srv\n");
  // No line after the one just returned holds "start", so the plain search reaches end of file.
  ASSERT_EQ(i_SEEK_STRING(fp, line, "start", "", VD_SEEK_PLAIN), 0);
  EXPECT_EQ(line[512], '#');
  EXPECT_EQ(i_SEEK_STRING(nullptr, line, "a", "b", VD_SEEK_AND), 0);
  fclose(fp);
}

// ---------------------------------------------------------------- numbers

// long is 64 bits on Linux and 32 on Windows (LLP64): the extremes of each.
TEST(NumberTexts, EveryLongAndSeparateBuffers) {
  const bool b64 = sizeof(long) == 8;
  struct Case {
    long value;
    const char *text;
  } cases[] = {{0, "0"},
               {-1, "-1"},
               {LONG_MAX, b64 ? "9223372036854775807" : "2147483647"},
               {LONG_MIN, b64 ? "-9223372036854775808" : "-2147483648"}};
  for (const Case &c : cases) EXPECT_STREQ(longtoasc(c.value), c.text);
  EXPECT_STREQ(intoas(INT_MIN), "-2147483648");
  EXPECT_STREQ(intoas(INT_MAX), "2147483647");

  // Each of longtoasc and intoas returns a buffer of its own that its next call overwrites, so a
  // result must be used or copied before calling the same function again.
  char *l = longtoasc(12);
  char *i = intoas(34);
  EXPECT_NE(l, i);
  EXPECT_STREQ(l, "12");  // intoas did not overwrite it
  EXPECT_EQ(longtoasc(56), l);
  EXPECT_STREQ(l, "56");  // the same function did
}

// ---------------------------------------------------------------- in place

TEST(InPlace, CaseAndSqueeze) {
  // squeeze collapses each run of the given character into one and leaves other repeats alone;
  // lowercase and uppercase change letters only. All three work in place and return their
  // argument, or null for null.
  struct Case {
    const char *in;
    char c;
    const char *squeezed, *lower, *upper;
  } cases[] = {
      {"a,,,b,c", ',', "a,b,c", "a,,,b,c", "A,,,B,C"},
      {",,a,,", ',', ",a,", ",,a,,", ",,A,,"},
      {"Mixed Case 42", ',', "Mixed Case 42", "mixed case 42", "MIXED CASE 42"},
      {"a  b   c", ' ', "a b c", "a  b   c", "A  B   C"},
      {"aaa", 'a', "a", "aaa", "AAA"},
      {"", 'x', "", "", ""},
  };
  for (const Case &c : cases) {
    char buf[64];
    strcpy(buf, c.in);
    EXPECT_EQ(squeeze(buf, c.c), buf);
    EXPECT_STREQ(buf, c.squeezed) << c.in;
    strcpy(buf, c.in);
    EXPECT_EQ(lowercase(buf), buf);
    EXPECT_STREQ(buf, c.lower);
    strcpy(buf, c.in);
    EXPECT_EQ(uppercase(buf), buf);
    EXPECT_STREQ(buf, c.upper);
  }
  EXPECT_EQ(squeeze(nullptr, ','), nullptr);
  EXPECT_EQ(lowercase(nullptr), nullptr);
  EXPECT_EQ(uppercase(nullptr), nullptr);
}

// ---------------------------------------------------------------- list

TEST(ArgvList, AppendsCopiesInOrder) {
  LL_NODE *list = ConsLL();
  // The texts end with a null pointer, cast to const char * so that a pointer rather than a
  // nullptr_t goes through the variadic arguments; a call holding only the terminator adds
  // nothing.
  InsArgvLL(list, static_cast<const char *>(nullptr));
  EXPECT_EQ(SizeLL(list), 0);
  char first[] = "first";
  InsArgvLL(list, "zero", static_cast<const char *>(nullptr));
  InsArgvLL(list, first, "", "third", static_cast<const char *>(nullptr));
  first[0] = 'X';  // the list holds copies
  const char *expected[] = {"zero", "first", "", "third"};
  ASSERT_EQ(SizeLL(list), 4);
  int n = 0;
  for (void *p = FirstElmLL(list); IsElmLL(p); p = NextElmLL(p), ++n) {
    EXPECT_STREQ(static_cast<char *>(p), expected[n]);
    // IsElmLL gives the element's stored size, length plus terminator, so the empty text counts as
    // an element of size 1.
    EXPECT_EQ(IsElmLL(p), strlen(expected[n]) + 1);
  }
  DestLL(list);
}

// ---------------------------------------------------------------- copies

TEST(BoundedCopies, Strlcpy) {
  // strlcpy always returns the source's length, so truncation shows as a result not below size:
  // "hello" into 5 gives "hell" and 5. It writes at most size bytes, terminator included, and
  // nothing when size is 0.
  struct Case {
    const char *src;
    size_t size;
    const char *expected;  // null: destination untouched
  } cases[] = {{"hello", 10, "hello"}, {"hello", 6, "hello"}, {"hello", 5, "hell"},
               {"hello", 1, ""},       {"hello", 0, nullptr},  {"", 4, ""}};
  for (const Case &c : cases) {
    char buf[16];
    memset(buf, '#', sizeof buf);
    EXPECT_EQ(strlcpy(buf, c.src, c.size), strlen(c.src));
    if (c.expected) {
      EXPECT_STREQ(buf, c.expected);
      EXPECT_EQ(buf[c.size], '#') << "wrote past size " << c.size;
    } else {
      EXPECT_EQ(buf[0], '#');
    }
  }
}

// strlcat returns the smaller of the destination's length and size, plus the source's length: "ab"
// and "cdef" with size 5 give 2 + 4 = 6 and "abcd"; with size 0 the destination counts as 0,
// giving 2. With no terminator within size bytes the buffer is not touched.
TEST(BoundedCopies, Strlcat) {
  struct Case {
    const char *dst, *src;
    size_t size, result;
    const char *expected;
  } cases[] = {
      {"ab", "cd", 10, 4, "abcd"},  {"ab", "cdef", 5, 6, "abcd"}, {"ab", "cd", 3, 4, "ab"},
      {"", "xyz", 2, 3, "x"},       {"abc", "d", 3, 4, nullptr},  // no terminator within 3
      {"abc", "", 8, 3, "abc"},     {"abc", "de", 0, 2, nullptr},
  };
  for (const Case &c : cases) {
    char buf[16];
    memset(buf, '#', sizeof buf);
    strcpy(buf, c.dst);
    char before[16];
    memcpy(before, buf, sizeof buf);
    EXPECT_EQ(strlcat(buf, c.src, c.size), c.result) << c.dst << "+" << c.src << "/" << c.size;
    if (c.expected) {
      EXPECT_STREQ(buf, c.expected);
      // The byte at index size must be as it was, proving nothing is written past size bytes.
      EXPECT_EQ(buf[c.size], before[c.size]);
    } else {
      EXPECT_EQ(memcmp(buf, before, sizeof buf), 0);
    }
  }
}

// wcslcpy returns the number of characters copied rather than the source's length: "wide" into 3
// gives "wi" and 2, where strlcpy would report 4.
TEST(BoundedCopies, Wcslcpy) {
  struct Case {
    const wchar_t *src;
    size_t size, result;
    const wchar_t *expected;
  } cases[] = {{L"wide", 8, 4, L"wide"}, {L"wide", 5, 4, L"wide"}, {L"wide", 3, 2, L"wi"},
               {L"wide", 1, 0, L""},     {L"", 4, 0, L""}};
  for (const Case &c : cases) {
    wchar_t buf[10];
    wmemset(buf, L'#', 10);
    EXPECT_EQ(wcslcpy(buf, c.src, c.size), c.result);
    EXPECT_EQ(wcscmp(buf, c.expected), 0);
    EXPECT_EQ(buf[c.size], L'#');
  }
  wchar_t untouched = L'#';
  EXPECT_EQ(wcslcpy(&untouched, L"x", 0), 0u);
  EXPECT_EQ(untouched, L'#');
}

// ---------------------------------------------------------------- format

int Ours(char *dst, size_t size, const char *format, ...) {
  // Ours hands its arguments on as a va_list, the only way a variadic wrapper can reach vsnprintf.
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(dst, size, format, ap);
  va_end(ap);
  return n;
}

TEST(Formatter, MatchesTheCLibraryForEveryConversion) {
  // The reference is the C library's snprintf: it formats inside the C
  // library and never reaches our vsnprintf.
  char a[512], b[512];
  int n;
// SAME fills both buffers with '#' first, so a missing terminator shows as differing text, and
// compares both the returned count and the text.
#define SAME(...)                                        \
  do {                                                   \
    memset(a, '#', sizeof a);                            \
    memset(b, '#', sizeof b);                            \
    n = Ours(a, sizeof a, __VA_ARGS__);                  \
    EXPECT_EQ(n, snprintf(b, sizeof b, __VA_ARGS__));    \
    EXPECT_STREQ(a, b);                                  \
  } while (0)
  SAME("%d|%i|%u|%o|%x|%X|%5d|%-5d|%05d|%+d|% d", -42, 7, 4000000000u, 8, 255, 255, 3, 3, 3, 3, 3);
  SAME("%hhd %hd %ld %lld %zu %jd %td", 300, 70000, LONG_MIN, LLONG_MAX, sizeof(int),
       static_cast<intmax_t>(-5), static_cast<ptrdiff_t>(9));
  SAME("%f %.3f %e %E %g %G %a %A", 3.14159, 2.0 / 3, 12345.678, 0.000123, 1e20, 1e-5, 1.0, -0.5);
  // 1e300L * 1e300L is computed in long double, so its value depends on the platform's long
  // double; only agreement between the two formatters is asserted.
  SAME("%Lf %Lg %.0f %#.0f %#x %#o", 1.25L, 1e300L * 1e300L, 2.5, 2.0, 255, 8);
  SAME("%f %f %e", DBL_MAX, -0.0, HUGE_VAL);
  SAME("%s|%.3s|%10s|%-10s|%c|%%", "text", "abcdef", "right", "left", 'z');
  SAME("%*d|%-*d|%.*f", 6, 1, 6, 2, 2, 1.23456);
  SAME("%2$s %1$s %2$s", "world", "hello");
  SAME("%p", static_cast<void *>(a));
  SAME("%ls %lc", L"wide", static_cast<wint_t>(L'w'));
#undef SAME
  int written = -1;
  // %n stores the count written so far, 3 for abc, while the return value counts all seven
  // characters.
  EXPECT_EQ(Ours(a, sizeof a, "abc%n def", &written), 7);
  EXPECT_EQ(written, 3);
}

TEST(Formatter, FullLengthOnTruncationAndNoBuffer) {
  char buf[9];
  memset(buf, '#', sizeof buf);
  // abcdef-12345 is 12 characters; 7 fit beside the terminator in 8 bytes, and the full 12 is
  // still returned.
  EXPECT_EQ(Ours(buf, 8, "%s-%d", "abcdef", 12345), 12);
  EXPECT_STREQ(buf, "abcdef-");
  EXPECT_EQ(buf[8], '#');
  EXPECT_EQ(Ours(nullptr, 0, "%s-%d", "abcdef", 12345), 12);
  buf[0] = '#';
  // Size 0 writes nothing but still reports 1; size 1 leaves room for the terminator alone.
  EXPECT_EQ(Ours(buf, 0, "%d", 5), 1);
  EXPECT_EQ(buf[0], '#');
  EXPECT_EQ(Ours(buf, 1, "%d", 5), 1);
  EXPECT_EQ(buf[0], '\0');
}

TEST(Formatter, StandsInForTheCLibraryInThisProcess) {
  // The C++ library formats floating-point numbers through vsnprintf, which
  // in this process is ours: the results must be unchanged (and must not
  // recurse).
  EXPECT_EQ(std::to_string(1.5), "1.500000");
  EXPECT_EQ(std::to_string(-1e10), "-10000000000.000000");
  std::string big(300, 'x');
  char buf[400];
  // 300 x's and two brackets give 302, and the whole text fits in the 400-byte buffer.
  EXPECT_EQ(Ours(buf, sizeof buf, "[%s]", big.c_str()), 302);
}

}  // namespace
