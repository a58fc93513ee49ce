// The one end of the process: its status, the streams it flushes, and the
// trace line that only the service asks for. A stand-in program ends itself
// the daemon's way, so its status, output and trace are seen as a user sees
// them, the same on both platforms.
#include <gtest/gtest.h>

#include "test_support.h"

#include <string>

namespace {

class ProcessEnd : public ::testing::Test {
 protected:
  vdtest::RunResult End(int status, const char *way) {
    vdtest::RunResult r = vdtest::Run(
        {VD_PROCESS_END_PROBE, std::to_string(status), way, m_dir.file("trace.lgc")});
    EXPECT_TRUE(r.started) << VD_PROCESS_END_PROBE << " does not start";
    EXPECT_FALSE(r.timedOut);
    return r;
  }
  std::string Trace() { return vdtest::ReadFile(m_dir.file("trace.lgc")); }
  vdtest::TempDir m_dir;
};

// Standard output is a file here, so nothing of it has been written before
// the end: the end flushes it. No exit handler runs.
TEST_F(ProcessEnd, CommandLineEndKeepsStatusAndOutputAndTracesNothing) {
  struct Case {
    int status, expected;
  } cases[] = {{-1, vdtest::kExitMinusOne}, {0, 0}, {4, 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.status);
    const vdtest::RunResult r = End(c.status, "command");
    EXPECT_EQ(r.exitCode, c.expected);
    EXPECT_EQ(r.out, vdtest::StdoutText("vInit() FAIL TO GET CWD\npending without line end"));
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(Trace(), "");
}

TEST_F(ProcessEnd, ServiceEndIsTracedWithItsStatus) {
  const vdtest::RunResult r = End(-1, "service");
  EXPECT_EQ(r.exitCode, vdtest::kExitMinusOne);
  EXPECT_EQ(r.err, "");
  const std::string trace = Trace();
  EXPECT_TRUE(vdtest::Has(trace, "] vEndProcess() THE PROCESS ENDS WITH STATUS -1\n")) << trace;
  // Switched off again, the next end leaves no line.
  const vdtest::RunResult off = End(2, "service-off");
  EXPECT_EQ(off.exitCode, 2);
  EXPECT_EQ(Trace(), trace);
}

}  // namespace
