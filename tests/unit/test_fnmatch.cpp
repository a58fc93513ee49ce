// The daemon's wildcard matcher: rules, flags, and its separation from the C
// library's function of the same name.
#include "daemon/supervision/fnmatch.h"
#include "fnmatch_reference.h"

#ifndef _WIN32
#include <fnmatch.h>
#endif

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using vd_daemon::kFnmCaseFold;
using vd_daemon::kFnmLeadingDir;
using vd_daemon::kFnmNoEscape;
using vd_daemon::kFnmPathname;
using vd_daemon::kFnmPeriod;

struct Case {
  const char *cpPattern;
  const char *cpText;
  int iFlags;
  int iExpected;  // 0 match, 1 no match
};

const Case kCases[] = {
    // Literals: the whole text must match.
    {"", "", 0, 0},
    {"", "a", 0, 1},
    {"abc", "abc", 0, 0},
    {"abc", "abd", 0, 1},
    {"abc", "ab", 0, 1},
    {"ab", "abc", 0, 1},
    // One asterisk: any run, also none; at the end it takes the rest.
    {"*", "", 0, 0},
    {"*", "any text at all", 0, 0},
    {"a*", "a", 0, 0},
    {"*c", "abc", 0, 0},
    {"*c", "abd", 0, 1},
    {"a*c", "ac", 0, 0},
    {"a*c", "abbbc", 0, 0},
    {"a*b*c", "axxbyyc", 0, 0},
    {"a*b*c", "axxcyyb", 0, 1},
    // Asterisks and question marks right after an asterisk take one
    // character each.
    {"**", "", 0, 1},
    {"**", "a", 0, 0},
    {"**", "abc", 0, 0},
    {"***", "a", 0, 1},
    {"***", "ab", 0, 0},
    {"*?", "", 0, 1},
    {"*?", "a", 0, 0},
    {"*?*", "a", 0, 1},
    {"a**c", "ac", 0, 1},
    {"a**c", "abc", 0, 0},
    // The lookup's own form.
    {"*vd_cronel.exe*", "1234 567 /opt/varda/bin/varda/vd_cronel.exe -D", 0, 0},
    {"*vd_cronel.exe*", "1234 567 other.exe", 0, 1},
    {"*vd_cronel.exe*", "vd_cronel.exe", 0, 0},
    {"*java*", "42 1 java -cp vd_rmigui.jar varda.gui.server.GUIServer", 0, 0},
    // Question mark: exactly one character.
    {"?", "", 0, 1},
    {"?", "a", 0, 0},
    {"??", "a", 0, 1},
    {"a?c", "abc", 0, 0},
    // Bracket expressions.
    {"[abc]", "b", 0, 0},
    {"[abc]", "d", 0, 1},
    {"[abc]", "", 0, 1},
    {"[a-c]x", "bx", 0, 0},
    {"[a-c]x", "dx", 0, 1},
    {"[!a-c]", "d", 0, 0},
    {"[!a-c]", "b", 0, 1},
    {"[^a-c]", "b", 0, 1},
    {"[^a-c]", "z", 0, 0},
    {"[]a]", "]", 0, 0},
    {"[]a]", "a", 0, 0},
    {"[!]]", "]", 0, 1},
    {"[!]]", "a", 0, 0},
    {"[a-]", "-", 0, 0},
    {"[\\]]", "]", 0, 0},
    {"*[0-9]", "pid 7", 0, 0},
    {"*[0-9]", "pid x", 0, 1},
    // A pattern that ends inside a bracket expression matches nothing.
    {"[abc", "a", 0, 1},
    {"[", "[", 0, 1},
    {"*[", "x[", 0, 1},
    {"[a-", "a", 0, 1},
    {"[\\", "\\", 0, 1},
    // Backslash: escape, or an ordinary character with flag 2.
    {"\\*", "*", 0, 0},
    {"\\*", "a", 0, 1},
    {"\\?", "?", 0, 0},
    {"\\[x]", "[x]", 0, 0},
    {"a\\", "a\\", 0, 0},
    {"*\\*", "ab*", 0, 0},
    {"\\*", "\\anything", kFnmNoEscape, 0},
    {"\\*", "*", kFnmNoEscape, 1},
    {"a\\b", "a\\b", kFnmNoEscape, 0},
    {"[\\]]", "\\]", kFnmNoEscape, 0},
    // Flag 1: a slash only matches a slash.
    {"*", "a/b", kFnmPathname, 1},
    {"*", "a/b", 0, 0},
    {"*/b", "a/b", kFnmPathname, 0},
    {"*b", "a/b", kFnmPathname, 1},
    {"a?b", "a/b", kFnmPathname, 1},
    {"a?b", "a/b", 0, 0},
    {"a[/]b", "a/b", kFnmPathname, 1},
    {"a[!x]b", "a/b", kFnmPathname, 1},
    {"a**", "a/b", kFnmPathname, 1},
    {"*/*", "dir/file", kFnmPathname, 0},
    // Flag 4: a leading dot only matches a dot.
    {"*", ".x", kFnmPeriod, 1},
    {".*", ".x", kFnmPeriod, 0},
    {"?x", ".x", kFnmPeriod, 1},
    {"[.]x", ".x", kFnmPeriod, 1},
    {"*", "a.x", kFnmPeriod, 0},
    {"*", ".x", 0, 0},
    {"a/*", "a/.x", kFnmPathname | kFnmPeriod, 1},
    {"a/.*", "a/.x", kFnmPathname | kFnmPeriod, 0},
    {"a/*", "a/.x", kFnmPeriod, 0},
    {"a?.x", "a/.x", kFnmPeriod, 0},
    // After an asterisk the leading-dot rule is off for the rest.
    {"*/?x", "a/.x", kFnmPathname | kFnmPeriod, 0},
    // Flag 8: a leading part followed by a slash.
    {"a", "a/b", kFnmLeadingDir, 0},
    {"a", "a/b", 0, 1},
    {"a", "ab", kFnmLeadingDir, 1},
    {"a*", "abc/def", kFnmPathname | kFnmLeadingDir, 0},
    {"a*", "abc/def", kFnmPathname, 1},
    {"a/*", "a/b/c", kFnmPathname | kFnmLeadingDir, 0},
    // Flag 16: letters without regard to case.
    {"VD_*.EXE", "vd_cronel.exe", kFnmCaseFold, 0},
    {"VD_*.EXE", "vd_cronel.exe", 0, 1},
    {"*CRONEL*", "1 2 vd_cronel.exe", kFnmCaseFold, 0},
    {"[A-C]", "b", kFnmCaseFold, 0},
    {"[a-c]", "B", kFnmCaseFold, 0},
    {"[a-c]", "B", 0, 1},
    {"\\X", "x", kFnmCaseFold, 0},
};

TEST(Fnmatch, TableOfCases) {
  for (const Case &c : kCases) {
    EXPECT_EQ(vd_daemon::fnmatch(c.cpPattern, c.cpText, c.iFlags), c.iExpected)
        << "pattern '" << c.cpPattern << "' text '" << c.cpText << "' flags " << c.iFlags;
  }
}

// Where a later asterisk has to take over what an earlier one left, and
// where no asterisk may: the answers of trying every split.
const Case kBacktrackCases[] = {
    {"*b", "abb", 0, 0},
    {"*ab", "aab", 0, 0},
    {"a*b*c", "abcbc", 0, 0},
    {"a*b*c", "abcbd", 0, 1},
    {"*a*b", "xaxbxb", 0, 0},
    {"*a*b", "xaxbxa", 0, 1},
    {"*?b", "bb", 0, 0},
    {"*?b", "b", 0, 1},
    {"a*?*b", "axxb", 0, 0},
    {"a*?*b", "axb", 0, 1},
    {"*[ab]*[ab]c", "xaybc", 0, 0},
    {"*[ab]*[ab]c", "xaybzc", 0, 1},
    {"*X*Y", "axbxbyay", kFnmCaseFold, 0},
    {"*\\**\\?", "a*b?", 0, 0},
    {"*\\**\\?", "a*b?c", 0, 1},
    // An unterminated bracket expression after an asterisk: no split helps.
    {"*a*[b", "xaxb", 0, 1},
    // With slashes special, no asterisk reaches past a slash, whichever one
    // is the latest.
    {"*a*", "ba/c", kFnmPathname, 1},
    {"*a*", "ba/c", kFnmPathname | kFnmLeadingDir, 0},
    {"*a*", "b/ac", kFnmPathname, 1},
    {"*/*a", "x/ya", kFnmPathname, 0},
    {"*/*a", "x/y/a", kFnmPathname, 1},
    {"*a*/b", "xa/ya/b", kFnmPathname, 1},
    {"*a/b", "xa/xa/b", kFnmPathname, 1},
    {"*a/b", "xa/xa/b", 0, 0},
    {"*b", "ab/c", kFnmLeadingDir, 0},
    {"*b", "ab/cb", kFnmPathname | kFnmLeadingDir, 0},
    // The first asterisk never starts on a protected dot, also when it
    // would take nothing.
    {"*.x", ".x", kFnmPeriod, 1},
    {"*.x", "a.x", kFnmPeriod, 0},
};

TEST(Fnmatch, LaterAsterisksTakeOverFromEarlierOnes) {
  for (const Case &c : kBacktrackCases) {
    EXPECT_EQ(vd_daemon::fnmatch(c.cpPattern, c.cpText, c.iFlags), c.iExpected)
        << "pattern '" << c.cpPattern << "' text '" << c.cpText << "' flags " << c.iFlags;
  }
}

// Patterns of many asterisks against long texts of one repeated character:
// trying every split of the text among the asterisks would not end in any
// reasonable time; the answers must still be right.
TEST(Fnmatch, ManyAsterisksOnLongTexts) {
  const std::string a1024(1024, 'a'), a2047(2047, 'a'), a39(39, 'a');
  const struct {
    const char *cpPattern;
    std::string text;
    int iFlags;
    int iExpected;
  } cases[] = {
      {"*a*a*a*b*", a1024, 0, 1},
      {"*a*a*a*b*", a2047, 0, 1},
      {"*a*a*a*b*", a2047, kFnmPathname | kFnmPeriod | kFnmCaseFold, 1},
      {"*a*a*a*b*", std::string(2046, 'a') + "b", 0, 0},
      {"*a*a*a*b*", "b" + std::string(2046, 'a'), 0, 1},
      {"*a*a*a*a*a*a*a*a*a*a*b", a39, 0, 1},  // 22 characters
      {"*a*a*a*a*a*a*a*a*a*a*b", a39 + "b", 0, 0},
      {"*a*a*a*a*a*a*a*a*a*a*a", std::string(9, 'a'), 0, 1},
      {"*?*?*?*?*?*?*?*?*?*?b", a39, 0, 1},
      {"*[a]*[!b]*[a-a]*a*a*a*b", a2047, 0, 1},
      {"*a*a*a*/b", a2047 + "/c", kFnmPathname, 1},
      {"*a*a*a*/c", a2047 + "/c", kFnmPathname, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(vd_daemon::fnmatch(c.cpPattern, c.text.c_str(), c.iFlags), c.iExpected)
        << "pattern '" << c.cpPattern << "' text of " << c.text.size() << " flags " << c.iFlags;
  }
}

// The tables' answers are the rules' answers: the matcher written from the
// rules gives each of them.
TEST(Fnmatch, TablesAgreeWithTheRules) {
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  cases.insert(cases.end(), std::begin(kBacktrackCases), std::end(kBacktrackCases));
  for (const Case &c : cases) {
    EXPECT_EQ(vd_fnmatch_reference::bMatches(c.cpPattern, c.cpText, c.iFlags), c.iExpected == 0)
        << "pattern '" << c.cpPattern << "' text '" << c.cpText << "' flags " << c.iFlags;
  }
}

// Short patterns and texts drawn from the characters the rules treat
// specially, under every combination of flags: the matcher and the rules
// agree on each. Half the texts are made from their pattern (wildcards
// filled in), so that matches are common, not rare.
TEST(Fnmatch, AgreesWithTheRulesOnGeneratedCases) {
  const std::string patternChars = "ab*?[]!^-\\/.A";
  const std::string textChars = "ab/.-]\\A*";
  std::mt19937 rng(20261213);
  auto draw = [&rng](const std::string &chars, size_t maxLength) {
    std::string s(rng() % (maxLength + 1), ' ');
    for (char &c : s) c = chars[rng() % chars.size()];
    return s;
  };
  auto filledIn = [&](const std::string &pattern) {
    std::string text;
    for (char c : pattern) {
      if (c == '*') text += draw(textChars, 3);
      else if (c == '?') text += textChars[rng() % textChars.size()];
      else if (c != '\\' && c != '[' && c != ']') text += c;
    }
    return text;
  };
  int matches = 0, mismatches = 0;
  const int kRounds = 200000;
  for (int i = 0; i < kRounds && mismatches < 20; ++i) {
    const std::string pattern = draw(patternChars, 7);
    const std::string text = i % 2 ? filledIn(pattern) : draw(textChars, 7);
    const int flags = static_cast<int>(rng() % 32);
    const bool expected = vd_fnmatch_reference::bMatches(pattern, text, flags);
    const int got = vd_daemon::fnmatch(pattern.c_str(), text.c_str(), flags);
    matches += expected ? 1 : 0;
    if (got != (expected ? 0 : 1)) {
      ++mismatches;
      ADD_FAILURE() << "pattern '" << pattern << "' text '" << text << "' flags " << flags
                    << ": matcher " << got << ", rules " << (expected ? 0 : 1);
    }
  }
  EXPECT_GT(matches, kRounds / 10);  // both answers well represented
  EXPECT_LT(matches, kRounds * 9 / 10);
}

TEST(Fnmatch, NullArgumentsDoNotMatch) {
  EXPECT_EQ(vd_daemon::fnmatch(nullptr, "a", 0), 1);
  EXPECT_EQ(vd_daemon::fnmatch("*", nullptr, 0), 1);
}

TEST(Fnmatch, LongLineWithManyCandidatePositions) {
  // A listing line of the longest length read, full of near misses.
  std::string line(2047, 'v');
  EXPECT_EQ(vd_daemon::fnmatch("*vd_cronel.exe*", line.c_str(), 0), 1);
  line.replace(2000, 13, "vd_cronel.exe");
  EXPECT_EQ(vd_daemon::fnmatch("*vd_cronel.exe*", line.c_str(), 0), 0);
}

// This program links the daemon's code statically, like vd_main: the C
// library's function must still be the one called by its name, and its rules
// differ from ours exactly where these cases look.
TEST(Fnmatch, DoesNotReplaceTheCLibraryFunction) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows C runtime has no fnmatch for ours to replace";
#else
  EXPECT_EQ(::fnmatch("**", "", 0), 0);
  EXPECT_EQ(vd_daemon::fnmatch("**", "", 0), 1);
  EXPECT_EQ(::fnmatch("[", "[", 0), 0);
  EXPECT_EQ(vd_daemon::fnmatch("[", "[", 0), 1);
#endif
}

}  // namespace
