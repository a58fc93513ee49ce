// The one end of the process: its status, the streams it flushes, and the
// trace line that only the service asks for.
#include <gtest/gtest.h>

#include "test_support.h"
#include "trace_file.h"

#include "daemon/config/process_end.h"
#include "vd_trace.h"

#include <cstdio>
#include <string>

namespace {

class ProcessEndDeathTest : public ::testing::Test {
 protected:
  // The child is forked, so it writes to the trace file this test reads.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
  void TearDown() override { iConsoleLevel = 0; }
};

TEST_F(ProcessEndDeathTest, CommandLineEndKeepsStatusAndOutputAndTracesNothing) {
  vdtest::TraceFile trace(1);
  struct Case {
    int status, expected;
  } cases[] = {{-1, 255}, {0, 0}, {4, 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.status);
    fflush(stdout);
    vdtest::CaptureStdio cap;
    EXPECT_EXIT(
        {
          vTraceProcessEnd(false);
          printf("vInit() FAIL TO GET CWD\n");
          fputs("pending without line end", stdout);
          vEndProcess(c.status);
        },
        ::testing::ExitedWithCode(c.expected), "");
    cap.Stop();
    // What was still buffered reached the stream before the end.
    EXPECT_EQ(cap.out(), "vInit() FAIL TO GET CWD\npending without line end");
  }
  EXPECT_EQ(trace.Text(), "");
}

TEST_F(ProcessEndDeathTest, ServiceEndIsTracedWithItsStatus) {
  vdtest::TraceFile trace(1);
  EXPECT_EXIT(
      {
        vTraceProcessEnd(true);
        vEndProcess(-1);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(trace.Has("vEndProcess() THE PROCESS ENDS WITH STATUS -1")) << trace.Text();
  // Switched off again, the next end leaves no line.
  EXPECT_EXIT(
      {
        vTraceProcessEnd(true);
        vTraceProcessEnd(false);
        vEndProcess(2);
      },
      ::testing::ExitedWithCode(2), "");
  const std::string text = trace.Text();
  EXPECT_EQ(text.find("STATUS 2"), std::string::npos) << text;
}

}  // namespace
