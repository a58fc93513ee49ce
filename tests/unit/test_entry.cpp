// The command line as an operator meets it: usage text, exit statuses.
#include <gtest/gtest.h>

#include "test_support.h"

#include "daemon/config/context.h"
#include "daemon/entry/entry.h"
#include "daemon/config/usage.h"
#include "daemon/config/jobs.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// A handle that stands for the number i: a descriptor on POSIX, a pointer
// value on Windows. The table only keeps handles, it never uses them.
template <class H = VdHandle> H HandleNo(int i) {
  if constexpr (std::is_pointer_v<H>)
    return reinterpret_cast<H>(static_cast<intptr_t>(i));
  else
    return static_cast<H>(i);
}

// A run of vd_main that started and ended by itself.
vdtest::RunResult RunVdMain(const std::vector<std::string> &argv) {
  // Failures are reported with EXPECT rather than ASSERT, so the caller still compares the output
  // of a run that did not start or timed out; argv[0] names the binary in each message.
  vdtest::RunResult r = vdtest::Run(argv);
  EXPECT_TRUE(r.started) << argv[0] << " does not start";
  EXPECT_FALSE(r.timedOut) << argv[0] << " still ran after a minute";
  return r;
}

std::string Usage(const std::string &program) {
  // The usage starts with the revision line, so the test does not fix a version; program is the
  // path given as argv[0], so the text names the binary exactly as it was invoked.
  return std::string(cpRevisionLine()) + "\n" + "Usage: " + program +
         " {command} [-v 1|2|3]\n"
         "Valid commands are:\n"
         "    install\n"
         "    remove\n"
         "    start\n"
         "    stop\n"
         "    restart\n"
         "    reload main|node|cronel|db|qm|rmi|sms|stpd|passd|ctrl\n"
         "    status\n";
}

// Exit status -1: 255 on POSIX, the whole code -1 on Windows.
TEST(Entry, UsageWordsPrintTheUsageAndEndMinusOne) {
  const std::string vdMain = vdtest::BinDir() + "/vd_main";
  // The words include near misses. "START" shows that commands are case sensitive, and "" shows
  // that an empty argument counts as an unknown word. No argument at all goes a different way, as
  // the next test shows.
  for (const char *word : {"test", "help", "/?", "-h", "hilfe", "bogus", "START", ""}) {
    SCOPED_TRACE(word);
    const vdtest::RunResult r = RunVdMain({vdMain, word});
    EXPECT_EQ(r.exitCode, vdtest::kExitMinusOne);
    EXPECT_EQ(r.out, vdtest::StdoutText(Usage(vdMain)));
    // Nothing goes to standard error, whatever the word.
    EXPECT_EQ(r.err, "");
  }
}

TEST(Entry, RevisionLineNamesProgramAndVersion) {
  std::string line = cpRevisionLine();
  EXPECT_NE(line.find("vd_main"), std::string::npos);
  EXPECT_NE(line.find(VD_VERSION), std::string::npos);
}

// The system's dispatcher refuses a process its manager did not start (on
// Windows at once; Wine's waits about ten seconds for the manager first).
TEST(Entry, NoArgumentOutsideTheServiceManagerFailsSilently) {
  // Only the program path is given, with no command word. Unlike the empty-string argument above,
  // this run prints nothing at all.
  const vdtest::RunResult r = RunVdMain({vdtest::BinDir() + "/vd_main"});
  EXPECT_EQ(r.exitCode, vdtest::kExitMinusOne);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST(Entry, SettingsDumpHas25LinesInOrder) {
  DaemonContext vd{};
  snprintf(vd.szOs, sizeof vd.szOs, "Linux");
  snprintf(vd.szCmdCtrld, sizeof vd.szCmdCtrld, "/opt/x/vd_ctrld_main.exe -D");
  snprintf(vd.szPortRmiDb, sizeof vd.szPortRmiDb, "11402");
  vdtest::CaptureStdio cap;
  vShowSettings(&vd);
  cap.Stop();
  // The list fixes both the count (25) and the order of the lines. szPortRmiDb is set above, yet
  // every expected value other than os and cmd_ctrld is empty, so that field appears under none of
  // these keys.
  const char *keys[] = {"os", "bin", "var", "vd_java_bindir", "mainmode", "submode", "version",
                        "logfile", "pidfile", "inifile", "host", "db_type", "port_stpd",
                        "port_db", "port_ctrl", "port_rmi", "cmd_main", "cmd_cronel", "cmd_qm",
                        "cmd_db", "cmd_rmi", "cmd_stpd", "cmd_passd", "cmd_sms", "cmd_ctrld"};
  // A value-initialised context leaves the other fields empty, so each of their lines is just the
  // key and "=".
  std::string expected;
  for (const char *k : keys) {
    expected += std::string(k) + "=";
    if (std::string(k) == "os") expected += "Linux";
    if (std::string(k) == "cmd_ctrld") expected += "/opt/x/vd_ctrld_main.exe -D";
    expected += "\n";
  }
  EXPECT_EQ(cap.out(), expected);
}

TEST(JobTable, RowsInIndexOrder) {
  struct Row {
    int index;
    const char *mode, *image;
  } rows[] = {{0, "cronel", "vd_cronel.exe"},   {1, "db", "vd_db_main.exe"},
              {2, "qm", "vd_qm_main.exe"},      {3, "rmi", "java*vd_rmigui.jar"},
              {4, "sms", "vd_sms_main.exe"},    {5, "stpd", "vd_stpd_main.exe"},
              {6, "passd", "vd_passd.exe"},     {7, "ctrl", "vd_ctrld_main.exe"}};
  DaemonContext vd{};
  for (const Row &r : rows) {
    ASSERT_NE(spJobRow(r.index), nullptr);
    EXPECT_STREQ(spJobRow(r.index)->cpMode, r.mode);
    EXPECT_STREQ(spJobRow(r.index)->cpImage, r.image);
    // iJobByMode is the inverse of the mode lookup: each row's mode leads back to its own index.
    EXPECT_EQ(iJobByMode(r.mode), r.index);
  }
  // The table has eight rows, 0 to 7, and indexes on either side of that range give null.
  EXPECT_EQ(spJobRow(8), nullptr);
  EXPECT_EQ(spJobRow(-1), nullptr);
  // cpJobCommand returns the address of the context's own field, so these checks compare pointers,
  // not text.
  EXPECT_EQ(cpJobCommand(&vd, 3), vd.szCmdRmi);
  EXPECT_EQ(iJobCommandWidth(3), 512u);
  EXPECT_EQ(cpJobCommand(&vd, 1), vd.szCmdDb);
  EXPECT_EQ(cpJobCommand(&vd, 7), vd.szCmdCtrld);
}

TEST(JobTable, RangesBySubModeAndVersion) {
  struct Case {
    const char *sub, *version;
    int min, max, loops;
  } cases[] = {{"all", "server", 0, 8, 70},  {"main", "server", 0, 4, 50},
               {"node", "", 4, 8, 50},       {"main", "client", 7, 8, 10},
               {"node", "gui_only", 7, 8, 10}, {"qm", "server", 0, 8, 70}};
  for (const Case &c : cases) {
    // Each case gets a fresh context, so a range left by one case cannot carry into the next.
    DaemonContext vd{};
    snprintf(vd.szSubMode, sizeof vd.szSubMode, "%s", c.sub);
    snprintf(vd.szVersionMode, sizeof vd.szVersionMode, "%s", c.version);
    vSetJobRange(&vd);
    EXPECT_EQ(vd.iJobMin, c.min) << c.sub << "/" << c.version;
    EXPECT_EQ(vd.iJobMax, c.max) << c.sub << "/" << c.version;
    EXPECT_EQ(vd.iMaxLoops, c.loops) << c.sub << "/" << c.version;
  }
}

TEST(JobTable, WorkingCommandRefusesWhatDoesNotFit) {
  DaemonContext vd{};
  // In a zeroed context the cronel command is empty, and that is refused with -1.
  EXPECT_EQ(iPrepareJobCommand(&vd, 0), -1);  // switched off
  std::string longCmd(1100, 'x');
  // snprintf cuts the text to szCmdCronel's size; the test relies on what remains still being too
  // long for the working command.
  snprintf(vd.szCmdCronel, sizeof vd.szCmdCronel, "%s", longCmd.c_str());
  snprintf(vd.szCmd, sizeof vd.szCmd, "old");
  EXPECT_EQ(iPrepareJobCommand(&vd, 0), -1);
  // A refusal also clears szCmd, so the earlier "old" does not survive.
  EXPECT_STREQ(vd.szCmd, "");
  snprintf(vd.szCmdCronel, sizeof vd.szCmdCronel, "/x/vd_cronel.exe");
  EXPECT_EQ(iPrepareJobCommand(&vd, 0), 0);
  EXPECT_STREQ(vd.szCmd, "/x/vd_cronel.exe");
}

TEST(JobTable, SlotNamesCutAt64AndTableHoldsTen) {
  JobSlotTable t{};
  std::string longName(100, 'n');
  // The first slot carries kJobStopEvent, and its 100-character name is stored cut to 64.
  EXPECT_EQ(iAddJobSlot(&t, HandleNo(5), kJobStopEvent, longName.c_str()), 0);
  EXPECT_EQ(std::string(t.aSlots[0].szName), std::string(64, 'n'));
  for (int i = 1; i < kMaxSlots; ++i) EXPECT_EQ(iAddJobSlot(&t, HandleNo(i), 0, "cronel"), 0);
  // Slots 0 to kMaxSlots-1 are full by now, so one more add fails with -1.
  EXPECT_EQ(iAddJobSlot(&t, HandleNo(99), 0, "x"), -1);
  // The handles are kept in insertion order. The refused add leaves the last slot holding
  // HandleNo(9).
  EXPECT_EQ(t.ahHandles[0], HandleNo(5));
  EXPECT_EQ(t.ahHandles[9], HandleNo(9));
}

}  // namespace
