// Words quoted for the command interpreter: what /bin/sh reads back is the
// text itself, whatever it holds; the cmd.exe form is exact and refuses
// what cmd.exe would expand or end the command at.
#include "common/shell_quote.h"
#include "platform/plat_shell.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using vdtest::ReadFile;
using vdtest::TempDir;

// Each text is quoted, printed by printf into a file through the real shell and read back, so any
// expansion, word splitting or substitution by /bin/sh shows as a difference; the two texts that
// would run touch also leave the file "ran" behind if they ran.
TEST(ShellQuote, ShellReadsBackEveryText) {
#ifdef _WIN32
  GTEST_SKIP() << "the /bin/sh forms: commands go through cmd.exe here (CmdReadsBackEveryText)";
#endif
  TempDir dir;
  const std::string ran = dir.file("ran");
  const std::string texts[] = {"plain", "", "it's", "''", "a b\tc", "$(touch " + ran + ") `id` $HOME",
                               "\"quoted\" \\ back", "semi;colon|pipe&amp>out<in", "*?[a]~",
                               "line\nbreak", "100% !bang", "`touch " + ran + "`"};
  for (const std::string &str : texts) {
    const char *text = str.c_str();
    char szWord[256];
    char szOut[256];
    ASSERT_EQ(iQuoteShellWord(szWord, sizeof szWord, text, kVdShellPosix), 0) << text;
    // The output path is quoted in the same form, so the redirection target stays one word
    // whatever the temporary directory's path holds.
    ASSERT_EQ(iQuoteShellWord(szOut, sizeof szOut, dir.file("out").c_str(), kVdShellPosix), 0);
    // printf %s writes the word with no added newline, so the file can equal the text exactly, the
    // empty text included.
    const std::string cmd = std::string("printf %s ") + szWord + " > " + szOut;
    ASSERT_EQ(iPlatSystem(cmd.c_str()), 0) << cmd;
    EXPECT_EQ(ReadFile(dir.file("out")), text) << cmd;
  }
  EXPECT_FALSE(std::filesystem::exists(ran));  // nothing in a word ran
}

// The cmd.exe form through the real cmd.exe: the interpreter leaves the
// quoted word alone and the program's own argument splitting gives the text
// back.
TEST(ShellQuote, CmdReadsBackEveryText) {
#ifndef _WIN32
  GTEST_SKIP() << "cmd.exe runs the commands only on Windows";
#else
  TempDir dir;
  const std::string ran = dir.file("ran");
  const std::string texts[] = {"plain", "", "it's", "''", "a  b", "a&echo x>" + ran,
                               "semi;colon|pipe&amp>out<in", "^caret^", "(paren)", "*?[a]~",
                               "C:\\dir\\", "x\\\\", "a\\b", "\\\\server\\share\\",
                               "trailing space ", "back\\ slash\\", "$(x) `id` $HOME",
                               "a b & " + ran};
  char szProgram[512], szOut[512];
  // The program and output paths are quoted once, outside the loop, so each command reads program,
  // quoted word, redirection.
  ASSERT_EQ(iQuoteShellWord(szProgram, sizeof szProgram, VD_PRINT_ARG, kVdShellCmd), 0);
  ASSERT_EQ(iQuoteShellWord(szOut, sizeof szOut, dir.file("out").c_str(), kVdShellCmd), 0);
  for (const std::string &str : texts) {
    char szWord[256];
    ASSERT_EQ(iQuoteShellWord(szWord, sizeof szWord, str.c_str(), kVdShellCmd), 0) << str;
    const std::string cmd = std::string(szProgram) + " " + szWord + " > " + szOut;
    ASSERT_EQ(iPlatSystem(cmd.c_str()), 0) << cmd;
    EXPECT_EQ(ReadFile(dir.file("out")), str) << cmd;
  }
  EXPECT_FALSE(std::filesystem::exists(ran));  // nothing in a word ran
#endif
}

TEST(ShellQuote, CmdForm) {
  struct Case {
    const char *text;
    const char *word;  // null: refused
  } cases[] = {
      {"C:\\Program Files\\varda\\bin\\vd_kill.exe", "\"C:\\Program Files\\varda\\bin\\vd_kill.exe\""},
      {"", "\"\""},
      {"a&b|c<d>e^f(g)", "\"a&b|c<d>e^f(g)\""},
      {"C:\\dir\\", "\"C:\\dir\\\\\""},
      {"x\\\\", "\"x\\\\\\\\\""},
      {"it's", "\"it's\""},
      {"say \"hi\"", nullptr},
      {"100%", nullptr},
      {"%PATH%", nullptr},
      {"bang!", nullptr},
      {"line\nbreak", nullptr},
      {"cr\r", nullptr},
  };
  for (const Case &c : cases) {
    // Starting from "unchanged" shows that a refusal empties the buffer instead of leaving what
    // was there.
    char sz[128] = "unchanged";
    const int r = iQuoteShellWord(sz, sizeof sz, c.text, kVdShellCmd);
    if (c.word == nullptr) {
      EXPECT_EQ(r, -1) << c.text;
      EXPECT_STREQ(sz, "") << c.text;
    } else {
      EXPECT_EQ(r, 0) << c.text;
      EXPECT_STREQ(sz, c.word) << c.text;
    }
  }
}

// With six bytes, "abcd" quoted needs four characters, two quotes and the terminator, seven bytes,
// so it is refused and emptied; "abc" quoted needs exactly six and fits with length five, in both
// forms.
TEST(ShellQuote, AWordThatDoesNotFitIsEmpty) {
  for (VdShellKind kind : {kVdShellPosix, kVdShellCmd}) {
    char sz[6] = "xxxxx";
    EXPECT_EQ(iQuoteShellWord(sz, sizeof sz, "abcd", kind), -1);
    EXPECT_STREQ(sz, "");
    EXPECT_EQ(iQuoteShellWord(sz, sizeof sz, "abc", kind), 0);
    EXPECT_EQ(std::string(sz).size(), 5u);
  }
  char sz[8];
  // The two trailing backslashes double to four, so the word is two quotes, two letters and four
  // backslashes.
  EXPECT_EQ(iQuoteShellWord(sz, sizeof sz, "ab\\\\", kVdShellCmd), -1);  // "ab\\\\" needs 9
}

}  // namespace
