// The argument line for the trace log and the tokenizer that keeps empty
// fields.
#include <gtest/gtest.h>

#include "test_support.h"

#include "vd_ini.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string CallParam(std::vector<std::string> args) {
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return GET_CALL_PARAM(static_cast<int>(args.size()), argv.data());
}

std::vector<std::string> Fields(const char *text, char separator) {
  std::vector<std::string> out;
  for (char *cp = cm_strtok(text, separator); cp != nullptr; cp = cm_strtok(nullptr, separator))
    out.push_back(cp);
  return out;
}

TEST(CallParam, QuotesEveryArgumentFollowedByABlank) {
  EXPECT_EQ(CallParam({}), "");
  EXPECT_EQ(GET_CALL_PARAM(0, nullptr), std::string(""));
  EXPECT_EQ(CallParam({"vd_main", "-v", "3"}), "\"vd_main\" \"-v\" \"3\" ");
  EXPECT_EQ(CallParam({"a b", ""}), "\"a b\" \"\" ");
  // One process-wide buffer: the next call overwrites the text.
  std::vector<std::string> one = {"x"};
  char *argv[] = {one[0].data(), nullptr};
  char *first = GET_CALL_PARAM(1, argv);
  CallParam({"y"});
  EXPECT_STREQ(first, "\"y\" ");
}

TEST(CallParam, ArgumentsThatDoNotFitAreLeftOutAndMarked) {
  // 2044 characters and three more make 2047: the last that fits.
  EXPECT_EQ(CallParam({std::string(2044, 'a')}), "\"" + std::string(2044, 'a') + "\" ");
  // Left out, the scan goes on, and the mark follows the short text.
  EXPECT_EQ(CallParam({std::string(2045, 'a'), "next"}), "\"next\" ... truncated");
  // A nearly full text: the mark takes the buffer's last 14 bytes.
  std::string full = CallParam({std::string(2040, 'a'), "bcdef"});
  EXPECT_EQ(full.size(), 2047u);
  EXPECT_EQ(full.substr(0, 2034), "\"" + std::string(2033, 'a'));
  EXPECT_EQ(full.substr(2034), "... truncated");
}

TEST(Strtok, KeepsEmptyFields) {
  struct Case {
    const char *text;
    char separator;
    std::vector<std::string> fields;
  };
  const std::vector<Case> cases = {
      {"a::b", ':', {"a", "", "b"}},
      {"a:", ':', {"a", ""}},
      {":", ':', {"", ""}},
      {"", ':', {""}},
      {"abc", ',', {"abc"}},
      {"line1\nline2\n", '\n', {"line1", "line2", ""}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Fields(c.text, c.separator), c.fields);
    // Past the end it stays at the end.
    EXPECT_EQ(cm_strtok(nullptr, c.separator), nullptr);
  }
}

TEST(Strtok, AFieldOfTheLastSplitCanBeSplitAgain) {
  char *field = cm_strtok("x;a,b", ';');
  field = cm_strtok(nullptr, ';');
  ASSERT_STREQ(field, "a,b");
  EXPECT_EQ(Fields(field, ','), (std::vector<std::string>{"a", "b"}));
}

TEST(Strtok, OverlongTextIsCutWithAMessage) {
  const std::string text = std::string(8190, 'a') + ":" + std::string(100, 'b');
  vdtest::CaptureStdio cap;
  std::vector<std::string> fields = Fields(text.c_str(), ':');
  cap.Stop();
  EXPECT_EQ(cap.err(), "string shortend to 8191 chars bcs. of string overflow: strlen(" +
                           text + ") > 8191\n");
  EXPECT_EQ(cap.out(), "");
  EXPECT_EQ(fields, (std::vector<std::string>{std::string(8190, 'a'), ""}));

  vdtest::CaptureStdio quiet;
  EXPECT_EQ(Fields(std::string(8191, 'c').c_str(), ':').at(0).size(), 8191u);
  quiet.Stop();
  EXPECT_EQ(quiet.err(), "");
}

}  // namespace
