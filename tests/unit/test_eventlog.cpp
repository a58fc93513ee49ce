// Event log entries: the source's registration, the type by state, the cut
// of the text and the file the entries go to. On Windows the entries go to
// the system's event log, and Wine's keeps none to read back (ReadEventLog
// finds no entries): there the source's registration and the messages are
// checked, and the entry tests say SKIPPED.
#include <gtest/gtest.h>

#include "test_support.h"

#include "vd_eventlog.h"

#include "platform/plat_registry.h"

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kSourceKey[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Orvane varda";

// Windows: the entries go to the system's event log.
const char kNoReadBack[] =
    "the entries are in the system's event log and not read back: Wine's event log keeps none "
    "(ReadEventLog finds no entries)";
#ifdef _WIN32
constexpr bool kEntriesInAFile = false;
#else
constexpr bool kEntriesInAFile = true;
#endif

class EventLog : public ::testing::Test {
 protected:
  void SetUp() override {
    vdtest::SetEnv("VD_EVENTLOG", m_dir.file("events.log").c_str());
    vdtest::UnsetEnv("VARDA_INI");
  }
  void TearDown() override { vdtest::UnsetEnv("VD_EVENTLOG"); }
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    std::istringstream in(vdtest::ReadFile(m_dir.file("events.log")));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string Registered(const char *name) {
    char text[VD_REG_DATA_MAX];
    VdRegValue v{};
    if (iPlatRegGetValue(kSourceKey, name, &v, text, sizeof text) != VD_REG_OK) return "<none>";
    return (v.iType == VD_REG_TYPE_DWORD ? "DWORD " : "SZ ") + std::string(text);
  }
  vdtest::TempDir m_dir;
  vdtest::OwnRegistry m_registry{m_dir.path()};
};

TEST_F(EventLog, RegistersTheSourceBeforeTheEntry) {
  vdtest::CaptureStdio cap;
  cm_syslog(0, 0, 0x400007D0, "");
  cap.Stop();
  EXPECT_EQ(cap.out(), "");
  EXPECT_EQ(cap.err(), "");
  // Without a main INI file the symbolic path is stored as it is.
  EXPECT_EQ(Registered("EventMessageFile"), "SZ gv_ro_bin:varda.dll");
  EXPECT_EQ(Registered("TypesSupported"), "DWORD 7");
  // Every entry registers it again, as the installation may have moved.
  ASSERT_EQ(iPlatRegSetString(kSourceKey, "EventMessageFile", "C:\\old\\varda.dll"), VD_REG_OK);
  ASSERT_EQ(iPlatRegSetDword(kSourceKey, "TypesSupported", 1), VD_REG_OK);
  cm_syslog(1, 0, 1, "again");
  EXPECT_EQ(Registered("EventMessageFile"), "SZ gv_ro_bin:varda.dll");
  EXPECT_EQ(Registered("TypesSupported"), "DWORD 7");
}

TEST_F(EventLog, AppendsOneLineWithTimeSourcePidTypeAndId) {
  if (!kEntriesInAFile) GTEST_SKIP() << kNoReadBack;
  cm_syslog(0, 0, 0x400007D0, "");
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  // "YYYY-MM-DD HH:MM:SS Orvane varda[<pid>]: INFORMATION 0x400007D0"
  const std::string &line = lines[0];
  ASSERT_GT(line.size(), 20u);
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
    EXPECT_TRUE(isdigit(static_cast<unsigned char>(line[i]))) << line;
  EXPECT_EQ(line.substr(4, 1) + line.substr(7, 1) + line.substr(10, 1) + line.substr(13, 1) +
                line.substr(16, 1),
            "-- ::");
  const std::string source = " Orvane varda[" + std::to_string(vdtest::OwnPid()) + "]: ";
  EXPECT_EQ(line.substr(19), source + "INFORMATION 0x400007D0");
}

TEST_F(EventLog, MessageFileComesFromThePathesOfTheMainIni) {
  const std::string ini = m_dir.file("main.ini");
  vdtest::WriteFile(ini, "[PATHES]\ngv_ro=/opt/ro/\ngv_ro_bin=/opt/ro/bin/varda/\n");
  ASSERT_EQ(iPlatRegSetString("Software\\Orvane Systems\\varda", "VD_INI", ini.c_str()), VD_REG_OK);
  cm_syslog(0, 0, 0x400007D1, "");
  EXPECT_EQ(Registered("EventMessageFile"), "SZ /opt/ro/bin/varda/varda.dll");
}

TEST_F(EventLog, StateChoosesTheType) {
  struct Case {
    int state;
    const char *type;
    const char *err;
  } cases[] = {
      {0, "INFORMATION", ""},
      {1, "WARNING", ""},
      {2, "ERROR", ""},
      {3, "ERROR", ""},
      {5, "ERROR", "FATAL: unexpected state: 5\n"},
      {-1, "ERROR", "FATAL: unexpected state: -1\n"},
  };
  size_t n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.state);
    vdtest::CaptureStdio cap;
    cm_syslog(c.state, 99, 0xC0000BB8, "text of the event");
    cap.Stop();
    EXPECT_EQ(cap.err(), c.err);
    if (!kEntriesInAFile) continue;  // the test says SKIPPED below
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), ++n);
    const std::string tail = std::string(": ") + c.type + " 0xC0000BB8 text of the event";
    EXPECT_EQ(lines.back().substr(lines.back().size() - tail.size()), tail) << lines.back();
  }
  if (!kEntriesInAFile) GTEST_SKIP() << "the messages are checked; " << kNoReadBack;
}

TEST_F(EventLog, TextIsCutTo254CharactersAndKeptOnOneLine) {
  if (!kEntriesInAFile) GTEST_SKIP() << kNoReadBack;
  std::string text(300, 'x');
  text[10] = '\n';
  cm_syslog(1, 0, 1, text.c_str());
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  std::string expected = std::string(254, 'x');
  expected[10] = ' ';
  EXPECT_EQ(lines[0].substr(lines[0].find(": WARNING ")), ": WARNING 0x00000001 " + expected);
}

TEST_F(EventLog, FailedRegistrationWritesNoEventAndSaysSoEveryCall) {
  m_registry.Break();
  for (int i = 0; i < 2; ++i) {
    vdtest::CaptureStdio cap;
    cm_syslog(0, 0, 0x400007D0, "");
    cap.Stop();
    EXPECT_EQ(cap.err(), "Unable to add log source to registry; no event logging.\n");
  }
  // Logging comes back with the next successful registration.
  m_registry.Restore();
  vdtest::CaptureStdio cap;
  cm_syslog(0, 0, 0x400007D2, "");
  cap.Stop();
  EXPECT_EQ(cap.err(), "");
  EXPECT_EQ(Registered("TypesSupported"), "DWORD 7");
  if (!kEntriesInAFile) GTEST_SKIP() << "the messages are checked; " << kNoReadBack;
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("INFORMATION 0x400007D2"), std::string::npos) << lines[0];
}

} // namespace
