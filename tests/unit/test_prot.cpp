// The protocol file: line layout, multi-line texts, the misuse and
// shortening notes, a missing gv_prot; and the reaction to a failed close.
#include <gtest/gtest.h>

#include "test_support.h"

#include "platform/plat_clock.h"
#include "vd_prot.h"
#include "vd_registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using vdtest::CaptureStdio;
using vdtest::ReadFile;
using vdtest::TempDir;

// Clock hook that always returns the same second count, so every line's time stamp is known in
// advance.
long long FixedNow() { return 1247137519; }  // 2009-07-09 11:05:19 UTC

// Each test gets a fresh temp directory, its own registry, and gv_prot pointing at prot.log there.
// With TZ set to UTC and a fixed clock, expected lines are built exactly with Prefix.
class Prot : public ::testing::Test {
 protected:
  void SetUp() override {
    // TZ must be UTC so the fixed second count prints as the time in FixedNow's comment. The other
    // two hooks stay null.
    vdtest::SetEnv("TZ", "UTC");
    VdClockHooks h{FixedNow, nullptr, nullptr};
    vPlatSetClockHooks(&h);
    m_log = m_dir.file("prot.log");
    SetProt(m_log);
  }
  void TearDown() override {
    // Clock hooks are process-wide, so they are removed for the tests that follow.
    vPlatSetClockHooks(nullptr);
  }

  void SetProt(const std::string &path) {
    // The path goes through a buffer of the registry's value size. The write returns the stored
    // value, which must equal the path, so a path too long to store fails here.
    char value[VD_GLBV_VALUE_SIZE];
    snprintf(value, sizeof value, "%s", path.c_str());
    ASSERT_STREQ(glbv('w', "gv_prot", value), path.c_str());
  }
  // "<time> <tag>[<pid>]: "
  static std::string Prefix(const std::string &tag) {
    char pid[16];
    // The pid is padded to six columns. 20 characters of time, a 12-character tag, "[", six pid
    // digits and "]: " make a 42-character prefix, the length LongFormats checks.
    snprintf(pid, sizeof pid, "%6d", vdtest::OwnPid());
    return "2009-07-09 11:05:19 " + tag + "[" + pid + "]: ";
  }
  // The protocol file with its line ends as "\n". It is a text file: on
  // Windows each line ends with CR LF, and a bare LF there is a fault.
  std::string Log() {
    const std::string text = ReadFile(m_log);
#ifdef _WIN32
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
      // A CR LF pair becomes one LF by dropping the CR. A lone LF is reported as a failure but
      // still kept.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
        ADD_FAILURE() << "a line end without CR at " << i << " of the protocol file";
      plain += text[i];
    }
    return plain;
#else
    return text;
#endif
  }

  // m_dir must stay declared before m_registry: members are built in declaration order, and the
  // registry takes m_dir's path.
  TempDir m_dir;
  // A registry of the test's own (on Windows it stands in for the machine's
  // in this process only).
  vdtest::OwnRegistry m_registry{m_dir.path()};
  std::string m_log;
};

TEST_F(Prot, OneLineWithTimePidAndText) {
  CaptureStdio cap;
  // The first 12 characters are the tag in the prefix, the 13th is the separator, and the rest is
  // the text.
  PROT("E004-BASICS  GET_LOCAL_TCPIP_ADRESS could not find a usable WinSock DLL.");
  PROT("I001-TEST    value %d of %s", 42, "x");
  cap.Stop();
  EXPECT_EQ(Log(), Prefix("E004-BASICS ") +
                       "GET_LOCAL_TCPIP_ADRESS could not find a usable WinSock DLL.\n" +
                       Prefix("I001-TEST   ") + "value 42 of x\n");
  EXPECT_EQ(cap.err(), "");
}

TEST_F(Prot, EveryLineOfATextGetsItsPrefix) {
  // A line break in the format or in an argument starts a new line with the same prefix. The
  // trailing line end of "a\n\nb\n" still yields an empty last line.
  PROT("W002-TEST    first\nsecond");
  PROT("W003-TEST    %s", "a\n\nb\n");
  const std::string w2 = Prefix("W002-TEST   "), w3 = Prefix("W003-TEST   ");
  EXPECT_EQ(Log(), w2 + "first\n" + w2 + "second\n" +  //
                       w3 + "a\n" + w3 + "\n" + w3 + "b\n" + w3 + "\n");
}

TEST_F(Prot, PercentInTheTagIsWarnedAboutAndWrittenAsItStands) {
  // Were the tag's conversions expanded, they would read arguments that do
  // not exist.
  const char *fmt = "E0%d-BASICS  text %s";
  // %n would write through a pointer that was never passed. The tag stays literal, and a warning
  // line comes first in the file and on stderr.
  const char *wild = "%s%s%s%n%s%s text %s";
  CaptureStdio cap;
  PROT(fmt, "ok");
  PROT(wild, "fine");
  cap.Stop();
  EXPECT_EQ(Log(), Prefix("W999-BASICS ") +
                       "Invalid usage of PROT: prefix with format argument '%d': >E0%d-BASICS <\n" +
                       Prefix("E0%d-BASICS ") + "text ok\n" +  //
                       Prefix("W999-BASICS ") +
                       "Invalid usage of PROT: prefix with format argument '%s': >%s%s%s%n%s%s<\n" +
                       Prefix("%s%s%s%n%s%s") + "text fine\n");
  EXPECT_EQ(cap.err(),
            "PROT: WARNING: invalid usage of PROT: prefix with format argument '%d': "
            ">E0%d-BASICS <\n"
            "PROT: WARNING: invalid usage of PROT: prefix with format argument '%s': "
            ">%s%s%s%n%s%s<\n");
}

// The tag check needs 13 characters. "E001" has 4, so a warning is written and the tag is logged
// with an empty text.
TEST_F(Prot, ShortFormatsWriteTheirTagWithAnEmptyText) {
  CaptureStdio cap;
  PROT("E001");
  PROT("E004-BASICS ");   // 12: still one short of tag and separator
  PROT("E004-BASICS  ");  // 13: no text, no warning
  cap.Stop();
  EXPECT_EQ(Log(), Prefix("W999-BASICS ") +
                       "Invalid usage of PROT: format tag is too short: >E001< (4 < 13)\n" +
                       Prefix("E001") + "\n" + Prefix("W999-BASICS ") +
                       "Invalid usage of PROT: format tag is too short: >E004-BASICS < (12 < 13)\n" +
                       Prefix("E004-BASICS ") + "\n" + Prefix("E004-BASICS ") + "\n");
  EXPECT_EQ(cap.err(),
            "PROT: WARNING: format tag is too short: >E001< (4 < 13)\n"
            "PROT: WARNING: format tag is too short: >E004-BASICS < (12 < 13)\n");
}

TEST_F(Prot, LongFormatsAndTextsAreCutAndNoted) {
  const std::string prefix = Prefix("I001-TEST   ");
  // 42 is the prefix length. The line is cut to 2559 characters including the prefix, leaving 2517
  // 'a's. The note reads 2560 against the needed 42 + 3000 = 3042.
  ASSERT_EQ(prefix.size(), 42u);
  // The line format is cut to 2559 characters.
  std::string fmt = "I001-TEST    " + std::string(3000, 'a');
  CaptureStdio cap2;
  PROT(fmt.c_str());
  cap2.Stop();
  const std::string note = Prefix("E999-BASICS ") +
                           "Error: The following output was shortened (2560 <> 3042)\n";
  EXPECT_EQ(Log(), note + prefix + std::string(2559 - 42, 'a') + "\n");
  EXPECT_EQ(cap2.err(), note);

  // A cut inside a conversion drops the unfinished conversion.
  remove(m_log.c_str());
  // 42 + 2516 'a's = 2558, so the two characters of "%d" would reach 2560 and cross the cut. The
  // conversion is dropped, and the line ends after the 'a's.
  std::string split = "I001-TEST    " + std::string(2516, 'a') + "%d";
  PROT(split.c_str(), 7);
  EXPECT_EQ(Log(), Prefix("E999-BASICS ") +
                       "Error: The following output was shortened (2560 <> 2560)\n" + prefix +
                       std::string(2516, 'a') + "\n");

  // The expanded text is cut to 5119 characters.
  remove(m_log.c_str());
  CaptureStdio cap3;
  // 42 + 6000 = 6042 is needed. The cut at 5119 leaves 5077 'b's after the prefix.
  PROT("I001-TEST    %s", std::string(6000, 'b').c_str());
  cap3.Stop();
  const std::string note2 = Prefix("E999-BASICS ") +
                            "Error: The following output was shortened (5120 <> 6042)\n";
  EXPECT_EQ(Log(), note2 + prefix + std::string(5119 - 42, 'b') + "\n");
  EXPECT_EQ(cap3.err(), note2);
}

TEST_F(Prot, ControlCharactersInTheTagAreShownAsQuestionMarks) {
  // A line end in the tag would otherwise start a line without time stamp.
  const std::string w999 = Prefix("W999-BASICS ") + "Invalid usage of PROT: ";
  // Each control character among the first 13 becomes '?', including DEL and ESC, and the text
  // after them is kept. In "E004\nBASICS text %s" the 13th character is the 't', taken as the
  // separator, so the text reads "ext arg".
  const struct {
    const char *format;
    std::string log, err;
  } cases[] = {
      {"E004\nBASICS text %s", Prefix("E004?BASICS ") + "ext arg\n", ""},
      {"W002\tTEST    first\nsecond",
       Prefix("W002?TEST   ") + "first\n" + Prefix("W002?TEST   ") + "second\n", ""},
      {"E\r04-BASICS\x7f x", Prefix("E?04-BASICS?") + "x\n", ""},
      {"\x1b[2J",  // terminal control too
       w999 + "format tag is too short: >?[2J< (4 < 13)\n" + Prefix("?[2J") + "\n",
       "PROT: WARNING: format tag is too short: >?[2J< (4 < 13)\n"},
      {"\n\n", w999 + "format tag is too short: >?\?< (2 < 13)\n" + Prefix("?\?") + "\n",
       "PROT: WARNING: format tag is too short: >?\?< (2 < 13)\n"},
      {"E0\n1", w999 + "format tag is too short: >E0?1< (4 < 13)\n" + Prefix("E0?1") + "\n",
       "PROT: WARNING: format tag is too short: >E0?1< (4 < 13)\n"},
      {"E0%\nBASICS1  x",
       w999 + "prefix with format argument '%?': >E0%?BASICS1 <\n" + Prefix("E0%?BASICS1 ") +
           "x\n",
       "PROT: WARNING: invalid usage of PROT: prefix with format argument '%?': "
       ">E0%?BASICS1 <\n"},
  };
  for (const auto &c : cases) {
    remove(m_log.c_str());
    CaptureStdio cap;
    PROT(c.format, "arg");
    cap.Stop();
    EXPECT_EQ(Log(), c.log) << c.format;
    EXPECT_EQ(cap.err(), c.err) << c.format;
  }
}

TEST_F(Prot, APercentInTheTagDoesNotCountTwiceInTheWidth) {
  // The line format is cut, and its needed length told, as the caller wrote
  // it: the same as for a tag without '%'.
  const std::string fmt = "I0%1-TEST    " + std::string(3000, 'a');
  CaptureStdio cap;
  PROT(fmt.c_str());
  cap.Stop();
  const std::string note = Prefix("E999-BASICS ") +
                           "Error: The following output was shortened (2560 <> 3042)\n";
  const std::string warning = Prefix("W999-BASICS ") +
                              "Invalid usage of PROT: prefix with format argument '%1': "
                              ">I0%1-TEST   <\n";
  EXPECT_EQ(Log(), warning + note + Prefix("I0%1-TEST   ") + std::string(2559 - 42, 'a') + "\n");
  EXPECT_EQ(cap.err(),
            "PROT: WARNING: invalid usage of PROT: prefix with format argument '%1': "
            ">I0%1-TEST   <\n" +
                note);

  // One short of the width: no note.
  remove(m_log.c_str());
  // 42 + 2517 = 2559 fits exactly, so only the warning appears and no shortening note.
  PROT(("I0%1-TEST    " + std::string(2559 - 42, 'b')).c_str());
  EXPECT_EQ(Log(), warning + Prefix("I0%1-TEST   ") + std::string(2559 - 42, 'b') + "\n");
}

TEST_F(Prot, WithoutGvProtNothingIsWritten) {
  char value[VD_GLBV_VALUE_SIZE] = "";
  // After the 'd' call gv_prot is undefined, so PROT only complains on stderr and creates no file.
  glbv('d', "gv_prot", value);
  CaptureStdio cap;
  PROT("E004-BASICS  lost");
  cap.Stop();
  EXPECT_EQ(cap.err(), "\nNo gv_prot defined! vd_start_all necessary!\n");
  EXPECT_FALSE(std::filesystem::exists(m_log));
}

TEST_F(Prot, AnUnopenableFileIsIgnoredSilently) {
  // The "missing" directory does not exist, so the file cannot be opened. Nothing appears on
  // either stream.
  SetProt(m_dir.file("missing/prot.log"));
  CaptureStdio cap;
  PROT("E004-BASICS  lost");
  cap.Stop();
  EXPECT_EQ(cap.err(), "");
  EXPECT_EQ(cap.out(), "");
}

// ------------------------------------------------------------ file close

class FileClose : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stand-ins found through PATH that log their name and arguments, each
    // followed by '|', one call a line.
    for (const char *name : {"vd_alarm", "vd_os_startup"})
      vdtest::StandinCopy(m_tools.file(name) + vdtest::kExeSuffix, {"log-args:" + m_calls});
    m_savedPath = vdtest::GetEnv("PATH");
    vdtest::SetEnv("PATH", m_tools.path() + vdtest::kPathListSep + m_savedPath);
  }
  void TearDown() override { vdtest::SetEnv("PATH", m_savedPath); }

  std::string Calls() { return ReadFile(m_calls); }

  TempDir m_tools;
  // Built from m_tools, which is declared before it.
  const std::string m_calls = m_tools.file("calls");
  std::string m_savedPath;
};

TEST_F(FileClose, FileSystemErrorsRaiseTheAlarmAndStop) {
  // ENOSPC, ENFILE and EDEADLK are treated as file system errors. Each prints the shutdown text,
  // raises the alarm and calls the stop, yet the call still returns 0.
  for (int e : {ENOSPC, ENFILE, EDEADLK}) {
    // The calls log is cleared so each error's calls are compared on their own.
    remove(m_calls.c_str());
    CaptureStdio cap;
    errno = e;
    EXPECT_EQ(i_FILE_CLOSE(e), 0);
    cap.Stop();
    const std::string text = strerror(e);
    EXPECT_EQ(cap.err(), "\nFILE_CLOSE error: " + text + "\n\n\nSHUTDOWN varda2000 - problems " +
                             "with file system (" + text + ") \n\n");
    EXPECT_EQ(Calls(), "vd_alarm|FILE_SYSTEM|" + text + "|\nvd_os_startup|STOP|\n");
  }
}

TEST_F(FileClose, OtherErrorsOnlyPrint) {
  CaptureStdio cap;
  errno = EBADF;
  EXPECT_EQ(i_FILE_CLOSE(EBADF), 0);
  cap.Stop();
  EXPECT_EQ(cap.err(), "\nFILE_CLOSE error: " + std::string(strerror(EBADF)) + "\n");
  EXPECT_EQ(Calls(), "");
}

TEST_F(FileClose, TheCurrentErrorNumberDecides) {
  // The argument only names the text; the alarm follows errno.
  CaptureStdio cap;
  errno = ENOSPC;
  EXPECT_EQ(i_FILE_CLOSE(EBADF), 0);
  // errno is EBADF here, so no alarm follows, although the argument names ENOSPC.
  errno = EBADF;
  EXPECT_EQ(i_FILE_CLOSE(ENOSPC), 0);
  errno = ENOSPC;
  // This call, with errno ENOSPC, gives the second alarm-and-stop pair, which carries ENOSPC's
  // text.
  EXPECT_EQ(iCM_FCLOSE(), 0);
  cap.Stop();
  const std::string badf = strerror(EBADF), nospc = strerror(ENOSPC);
  EXPECT_EQ(Calls(), "vd_alarm|FILE_SYSTEM|" + badf + "|\nvd_os_startup|STOP|\n" +
                         "vd_alarm|FILE_SYSTEM|" + nospc + "|\nvd_os_startup|STOP|\n");
  EXPECT_NE(cap.err().find("\nFILE_CLOSE error: " + nospc + "\n\n\nSHUTDOWN"), std::string::npos);
}

}  // namespace
