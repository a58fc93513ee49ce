// The trace log: thresholds, console streams, file line format, the "." rule.
#include <gtest/gtest.h>

#include "test_support.h"

#include "platform/plat_error.h"
#include "vd_trace.h"


#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Each test gets a fresh temporary directory for its trace file. SetUp and TearDown reset the
// shared globals (console level 0, file level 3, trace path) so that one test's levels never leak
// into the next.
class Trace : public ::testing::Test {
 protected:
  vdtest::TempDir dir;
  std::string log;
  void SetUp() override {
    iConsoleLevel = 0;
    iFileLevel = 3;
    log = dir.file("vd_main.lgc");
    // snprintf cuts a path that is too long for szTraceFile and always ends it with a terminator.
    snprintf(szTraceFile, sizeof szTraceFile, "%s", log.c_str());
  }
  void TearDown() override {
    // An empty path means no trace file, which the empty-path case below shows is skipped without
    // a message.
    szTraceFile[0] = '\0';
    iConsoleLevel = 0;
    iFileLevel = 3;
  }
  // The file's lines with the "YYYY-mm-dd HH:MM:SS [pid] " prefix checked and
  // replaced by "P|".
  std::string Bodies() {
    std::string text = vdtest::ReadFile(log), out;
    const std::string pid = " [" + std::to_string(vdtest::OwnPid()) + "] ";
    size_t pos = 0;
    while (pos < text.size()) {
      // When no newline follows, nl is npos, so substr takes the rest of the text and pos jumps to
      // the end. A final newline therefore adds no extra empty line.
      size_t nl = text.find('\n', pos);
      std::string line = text.substr(pos, nl - pos);
      pos = nl == std::string::npos ? text.size() : nl + 1;
      // The 19-character stamp is followed at offset 19 by " [pid] ". For pid 42 that is " [42] ",
      // six characters, so the body starts at 25. Lines without the prefix pass through unchanged.
      if (HasStampPrefix(line) && line.compare(19, pid.size(), pid) == 0)
        out += "P|" + line.substr(19 + pid.size()) + "\n";
      else
        out += line + "\n";
    }
    return out;
  }
  static bool HasStampPrefix(const std::string &line) {
    const char *shape = "dddd-dd-dd dd:dd:dd";
    if (line.size() < 19) return false;
    for (size_t i = 0; i < 19; ++i) {
      bool digit = line[i] >= '0' && line[i] <= '9';
      // A 'd' in the shape needs a digit; every other position must match the character literally.
      if (shape[i] == 'd' ? !digit : line[i] != shape[i]) return false;
    }
    return true;
  }
};

// With console 0 and file 3, levels 1 to 3 reach the file only, and level 4 reaches neither.
TEST_F(Trace, InitialLevelsReachFileOnly) {
  vdtest::CaptureStdio cap;
  vTrace(1, "one %d", 1);
  vTrace(2, "two %s", "x");
  vTrace(3, "three");
  vTrace(4, "four");
  cap.Stop();
  EXPECT_EQ(cap.out(), "");
  EXPECT_EQ(cap.err(), "");
  EXPECT_EQ(Bodies(), "P|one 1\nP|two x\nP|three\n");
}

TEST_F(Trace, ConsoleStreamsByLevel) {
  iConsoleLevel = 3;
  iFileLevel = 0;
  vdtest::CaptureStdio cap;
  vTrace(1, "error %d", 7);
  vTrace(2, "progress");
  vTrace(3, "detail");
  vTrace(4, "hidden");
  cap.Stop();
  // Level 1 goes to stdout and levels 2 and 3 go to stderr.
  EXPECT_EQ(cap.out(), "error 7\n");
  EXPECT_EQ(cap.err(), "progress\ndetail\n");
  EXPECT_EQ(vdtest::ReadFile(log), "");
}

TEST_F(Trace, DotAndTrailingNewline) {
  iConsoleLevel = 1;
  vdtest::CaptureStdio cap;
  vTrace(1, ".");
  vTrace(1, ".");
  vTrace(1, "ends in newline\n");
  cap.Stop();
  // A lone "." goes to the console without a newline, so the dots run together. A text that
  // already ends in a newline still gets one more. The file keeps each dot on its own line.
  EXPECT_EQ(cap.out(), "..ends in newline\n\n");
  EXPECT_EQ(Bodies(), "P|.\nP|.\nP|ends in newline\n\n");
}

TEST_F(Trace, UnwritableOrEmptyTraceFileIsSkippedSilently) {
  iConsoleLevel = 1;
  // The three paths are empty, one inside a directory that does not exist, and a directory itself.
  for (const std::string &path : {std::string(""), dir.file("missing/dir/x.lgc"), dir.path()}) {
    snprintf(szTraceFile, sizeof szTraceFile, "%s", path.c_str());
    vdtest::CaptureStdio cap;
    vTrace(1, "still on console");
    cap.Stop();
    EXPECT_EQ(cap.out(), "still on console\n");
    EXPECT_EQ(cap.err(), "");
  }
  EXPECT_FALSE(vdtest::ReadFile(dir.file("missing/dir/x.lgc")).size());
}

// The file is opened again on each call, so a removed file is created anew and holds only the
// later line.
TEST_F(Trace, FileRecreatedAfterRemoval) {
  vTrace(1, "first");
  std::filesystem::remove(log);
  vTrace(1, "second");
  EXPECT_EQ(Bodies(), "P|second\n");
}

TEST_F(Trace, DebugIsGatedByConsoleLevelAndNotReinterpreted) {
  iConsoleLevel = 1;
  // At console level 1, debug output reaches neither the console nor the file.
  vTraceDebug("gated %d", 1);
  EXPECT_EQ(vdtest::ReadFile(log), "");
  iConsoleLevel = 2;
  vdtest::CaptureStdio cap;
  vTraceDebug("%s", "100%d sure");
  std::string longText(2000, 'a');
  vTraceDebug("%s", longText.c_str());
  cap.Stop();
  // The argument goes through "%s", so its "%d" is not expanded. The 2000-character text is cut to
  // 1023 characters.
  EXPECT_EQ(cap.err(), "100%d sure\n" + std::string(1023, 'a') + "\n");
  EXPECT_EQ(Bodies(), "P|100%d sure\nP|" + std::string(1023, 'a') + "\n");
}

// A report written after a trace line names the failure the caller met, not
// whatever opening or writing the trace file did: for a file that cannot be
// opened, one that can, the console, and a line that is dropped.
TEST_F(Trace, LastErrorSurvivesTracing) {
  struct Case {
    const char *name;
    std::string file;
    int console;
  } cases[] = {
      {"unopenable file", dir.file("missing/dir/x.lgc"), 0},
      {"a directory", dir.path(), 0},
      {"writable file", log, 0},
      {"console and file", log, 3},
      {"neither", "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    snprintf(szTraceFile, sizeof szTraceFile, "%s", c.file.c_str());
    iConsoleLevel = c.console;
    // Each case is run with the platform's own error text and with a text supplied by the caller.
    for (bool bOwnText : {false, true}) {
      if (bOwnText)
        vPlatSetLastError(1060, "The specified service does not exist as an installed service.");
      else
        vPlatSetLastError(kPlatErrNotFound, nullptr);  // the system's own text
      // The error number and its text are taken before tracing and must be unchanged after both
      // lines.
      const int iBefore = iPlatLastError();
      const std::string textBefore = cpPlatLastErrorText();
      vdtest::CaptureStdio cap;
      vTrace(1, "iGetPid() Failed to get handle for cmd '%s': '%s'", "x", textBefore.c_str());
      vTrace(2, "%s", "second line");
      cap.Stop();
      EXPECT_EQ(iPlatLastError(), iBefore);
      EXPECT_EQ(cpPlatLastErrorText(), textBefore);
    }
  }
  // This shows that the writable cases really reached the file.
  EXPECT_NE(vdtest::ReadFile(log).find("second line"), std::string::npos);
}

// The system's words for a number differ between Linux, Windows and Wine:
// the text is whatever the platform reports, with the number after it.
TEST(LastErrorText, FormatsSystemTextAndNumber) {
  vPlatSetLastError(kPlatErrNotFound, nullptr);
  const std::string sysText = cpPlatLastErrorText();
  ASSERT_FALSE(sysText.empty());
  const std::string expected = sysText + " (" + std::to_string(kPlatErrNotFound) + ")";
  char buf[256];
  // cpLastErrorText writes "text (number)" into buf and returns buf.
  EXPECT_EQ(cpLastErrorText(buf, sizeof buf), buf);
  EXPECT_EQ(std::string(buf), expected);

  vPlatSetLastError(1784, "The supplied user buffer is not valid for the requested operation.");
  EXPECT_STREQ(cpLastErrorText(buf, sizeof buf),
               "The supplied user buffer is not valid for the requested operation. (1784)");

  char small[10];
  memset(small, 'x', sizeof small);
  // A buffer too small for the text yields an empty string.
  EXPECT_STREQ(cpLastErrorText(small, sizeof small), "");
  // Exactly at the margin: text length + 14 fits, one less does not.
  vPlatSetLastError(kPlatErrNotFound, nullptr);
  const size_t len = sysText.size();
  std::string b(len + 14, 'x');
  EXPECT_EQ(std::string(cpLastErrorText(b.data(), static_cast<int>(len + 14))), expected);
  // The error is set again so that the second call sees the same state as the first.
  vPlatSetLastError(kPlatErrNotFound, nullptr);
  EXPECT_STREQ(cpLastErrorText(b.data(), static_cast<int>(len + 13)), "");
}

}  // namespace
