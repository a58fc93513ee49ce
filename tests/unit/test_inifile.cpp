// The daemon's INI file library as its callers meet it: values read, files
// changed or refused byte for byte, lines written, paths tested, and the
// exact texts printed on standard output.
#include <gtest/gtest.h>

#include "test_support.h"

#include "vd_inifile.h"

#ifndef _WIN32
// Owners, modes, links and a process that permissions bind: POSIX cases.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>

namespace {

using vdtest::ReadFile;
using vdtest::WriteFile;

// The system's null device, a character device every system has.
#ifdef _WIN32
const char kNullDevice[] = "NUL";
#else
// Does two jobs: iFileExist must report it as IS_CHAR, and iChangeIniKey must leave it alone
// because it is no regular file.
const char kNullDevice[] = "/dev/null";
#endif

// How a line written as text ends on the system.
const std::string kLineEnd = vdtest::StdoutText("\n");

// The value that turns the setup debugging on: it is set, whatever its
// value, so on POSIX an empty one. Windows' C runtime cannot hold an empty
// value (setting one removes the name).
#ifdef _WIN32
const char kSetButEmpty[] = "x";
#else
// ReadDebugLinesOnlyWithSetupDebug sets VD_SETUP_DEBUG to this value, which shows that the
// variable only has to be present, not that it must hold a value.
// ChangeDebugLinesOnlyWithSetupDebug uses "1" instead.
const char kSetButEmpty[] = "";
#endif

// Runs f with standard output captured; returns what it printed.
template <typename F>
std::string Printed(F &&f) {
  // Standard error is captured too but thrown away, so every printed-text expectation below covers
  // standard output only.
  vdtest::CaptureStdio cap;
  f();
  cap.Stop();
  return cap.out();
}

// Each test gets a fresh TempDir, so the default name t.ini and the listing "t.ini " always refer
// to that test's own file. VD_SETUP_DEBUG is cleared before and after each test, so a test that
// sets it cannot turn on debug lines in the next one.
class IniFile : public ::testing::Test {
 protected:
  void SetUp() override { vdtest::UnsetEnv("VD_SETUP_DEBUG"); }
  void TearDown() override { vdtest::UnsetEnv("VD_SETUP_DEBUG"); }

  // Writes over any earlier file of the same name. Loops that use the default name therefore reuse
  // one t.ini, with each case's content replacing the last one's.
  std::string Make(const std::string &content, const std::string &name = "t.ini") {
    std::string path = dir.file(name);
    WriteFile(path, content);
    return path;
  }
  // Names in the directory: a rewrite leaves no temporary behind.
  std::string Listing() const {
    // Each name is followed by one blank: only the test file gives "t.ini ", an empty directory
    // gives "". The order is whatever directory_iterator yields, so the expectations only compare
    // listings of at most one entry.
    std::string names;
    for (const auto &e : std::filesystem::directory_iterator(dir.path()))
      names += e.path().filename().string() + " ";
    return names;
  }

  vdtest::TempDir dir;
};

// ---- iReadIniKey ----

struct ReadCase {
  // Label shown through SCOPED_TRACE when a case fails.
  const char *cpWhat;
  std::string content;
  const char *cpSection;
  const char *cpKey;
  // 0 when the key is found, -1 when it is missing or refused; these are iReadIniKey's two
  // results.
  int iResult;
  const char *cpValue;  // expected when found
};

// Section names match without regard to case, but the header text must otherwise be exact. A key
// must start its line and stand right before '='. '#' starts a comment even after a value, so "abc
// #note" yields "abc ". A "[x]" value ends the section. A last line without a line end is never
// matched. A later header of the same name is searched again. A null section searches the whole
// file. The NUL case gives an explicit length of 12 so the byte after 'a' stays in the file.
TEST_F(IniFile, ReadFindsValuesByTheFileRules) {
  const ReadCase cases[] = {
      {"lower header", "[daemon]\nauto_reload=1\n", "[DAEMON]", "auto_reload", 0, "1"},
      {"upper header", "[DAEMON]\nauto_reload=1\n", "[DAEMON]", "auto_reload", 0, "1"},
      {"mixed header", "[Daemon]\nauto_reload=1\n", "[DAEMON]", "auto_reload", 0, "1"},
      {"blanks in header", "[ DAEMON ]\nauto_reload=1\n", "[DAEMON]", "auto_reload", -1, ""},
      {"upper key in file", "[D]\nAUTO_RELOAD=1\n", "[D]", "auto_reload", 0, "1"},
      {"blank before =", "[D]\nauto_reload =1\n", "[D]", "auto_reload", -1, ""},
      {"leading blank", "[D]\n auto_reload=1\n", "[D]", "auto_reload", -1, ""},
      {"longer key", "[D]\nauto_reloadx=1\n", "[D]", "auto_reload", -1, ""},
      {"= in value", "[D]\nkey=a=b\n", "[D]", "key", 0, "a=b"},
      {"empty value", "[D]\nkey=\n", "[D]", "key", 0, ""},
      {"value keeps case and blanks", "[D]\nkey= Mixed Case \n", "[D]", "key", 0, " Mixed Case "},
      {"comment after value", "[D]\nkey=abc #note\n", "[D]", "key", 0, "abc "},
      {"commented line", "[D]\n#key=1\n", "[D]", "key", -1, ""},
      {"[x] in a value ends the section", "[D]\na=[x]\nkey=2\n", "[D]", "key", -1, ""},
      {"last line without line end", "[D]\nkey=1", "[D]", "key", -1, ""},
      {"other section", "[E]\nkey=1\n[D]\nx=2\n", "[D]", "key", -1, ""},
      {"first line wins", "[D]\nkey=1\nkey=2\n", "[D]", "key", 0, "1"},
      {"split section", "[D]\na=1\n[E]\nkey=9\n[d]\nkey=3\n", "[D]", "key", 0, "3"},
      {"whole file", "[E]\nkey=5\n", nullptr, "key", 0, "5"},
      {"CR LF line ends", "[D]\r\nkey=v\r\n", "[D]", "key", 0, "v"},
      {"lone CR kept", "[D]\nkey=a\rb\n", "[D]", "key", 0, "a\rb"},
      {"NUL ends the line's text", std::string("[D]\nkey=a\0b\n", 12), "[D]", "key", 0, "a"},
      {"high bytes", "[D]\nkey=\xe4\xf6\xff\n", "[D]", "key", 0, "\xe4\xf6\xff"},
      {"empty file", "", "[D]", "key", -1, ""},
  };
  for (const ReadCase &c : cases) {
    SCOPED_TRACE(c.cpWhat);
    std::string path = Make(c.content);
    // One byte past VD_INI_VALUE_MAX, prefilled with '#'. A found value must end with its
    // terminator inside the first VD_INI_VALUE_MAX bytes, and a failure must not touch byte 0.
    char szValue[VD_INI_VALUE_MAX + 1];
    memset(szValue, '#', sizeof szValue);
    std::string out = Printed([&] {
      EXPECT_EQ(iReadIniKey(path.c_str(), c.cpSection, c.cpKey, szValue), c.iResult);
    });
    EXPECT_EQ(out, "");
    // On -1 the first byte still being '#' proves nothing at all was written into the buffer.
    if (c.iResult == 0) EXPECT_STREQ(szValue, c.cpValue);
    else EXPECT_EQ(szValue[0], '#');
    EXPECT_EQ(szValue[VD_INI_VALUE_MAX], '#');
  }
}

// A missing file, a directory, a null path and a null key all give -1. None of them prints
// anything or changes the value buffer.
TEST_F(IniFile, ReadFailsSilentlyOnWhatCannotBeRead) {
  char szValue[VD_INI_VALUE_MAX] = "keep";
  std::string out = Printed([&] {
    EXPECT_EQ(iReadIniKey(dir.file("missing.ini").c_str(), "[D]", "key", szValue), -1);
    EXPECT_EQ(iReadIniKey(dir.path().c_str(), "[D]", "key", szValue), -1);
    EXPECT_EQ(iReadIniKey(nullptr, "[D]", "key", szValue), -1);
    EXPECT_EQ(iReadIniKey(Make("[D]\nkey=1\n").c_str(), "[D]", nullptr, szValue), -1);
  });
  EXPECT_EQ(out, "");
  EXPECT_STREQ(szValue, "keep");
}

TEST_F(IniFile, ReadRefusesWhatDoesNotFitItsWidths) {
  // Two brackets around 253 characters make a header of exactly 255, the longest accepted. Adding
  // "x" below makes it 256 and refuses it.
  const std::string s255 = "[" + std::string(253, 's') + "]";
  const std::string k127(127, 'k');
  // The file holds a 127-character key, a value of VD_INI_VALUE_MAX - 1 characters that fits with
  // its terminator, and one of exactly VD_INI_VALUE_MAX characters that does not.
  std::string path = Make(s255 + "\n" + k127 + "=1\nv=" + std::string(VD_INI_VALUE_MAX - 1, 'v') +
                          "\nw=" + std::string(VD_INI_VALUE_MAX, 'w') + "\n");
  char szValue[VD_INI_VALUE_MAX + 1];
  memset(szValue, '#', sizeof szValue);
  std::string out = Printed([&] {
    EXPECT_EQ(iReadIniKey(path.c_str(), s255.c_str(), k127.c_str(), szValue), 0);
    EXPECT_STREQ(szValue, "1");
    EXPECT_EQ(iReadIniKey(path.c_str(), s255.c_str(), "v", szValue), 0);
    EXPECT_EQ(strlen(szValue), static_cast<size_t>(VD_INI_VALUE_MAX - 1));
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(szValue[VD_INI_VALUE_MAX], '#');

  // Reset to a known text, so the three refusals below can be shown to leave the buffer unchanged.
  strcpy(szValue, "keep");
  out = Printed([&] {
    EXPECT_EQ(iReadIniKey(path.c_str(), s255.c_str(), "w", szValue), -1);
    EXPECT_EQ(iReadIniKey(path.c_str(), (s255 + "x").c_str(), "v", szValue), -1);
    EXPECT_EQ(iReadIniKey(path.c_str(), s255.c_str(), (k127 + "k").c_str(), szValue), -1);
  });
  // One line per refused call, in call order. Each line gives the refused length and then the
  // limit, e.g. a 256-character section against 255 bytes.
  EXPECT_EQ(out,
            "iReadIniKey() VALUE TOO LONG 4096 (ONLY 4095 bytes)\n"
            "iReadIniKey() SECTION TOO LONG 256 (ONLY 255 bytes)\n"
            "iReadIniKey() KEY TOO LONG 128 (ONLY 127 bytes)\n");
  EXPECT_STREQ(szValue, "keep");
}

TEST_F(IniFile, ReadLongLines) {
  // Text outside the wanted section runs on until the next header and is
  // reset, with a warning, every 40960 characters.
  std::string path = Make("[A]\n" + std::string(40960, 'x') + "\n[D]\nkey=1\n");
  // The warning below is matched byte for byte, spelling included. Exactly 40960 characters of a
  // line outside [D] produce one reset, and the key in [D] is still found afterwards.
  char szValue[VD_INI_VALUE_MAX];
  std::string out = Printed([&] { EXPECT_EQ(iReadIniKey(path.c_str(), "[D]", "key", szValue), 0); });
  EXPECT_EQ(out, "\nWARNING: Section  to large: index == 40960 ! Reset index to 0!\n");
  EXPECT_STREQ(szValue, "1");

  // A line beyond the lower-cased copy in the wanted section is still
  // compared on its key; a value that long does not fit and is refused.
  path = Make("[D]\nz=" + std::string(33000, 'a') + "\nkey=2\nbig=" + std::string(33000, 'b') +
              "\n");
  // Both lines are 33000 characters. "key" after the first is still found, while "big" is refused,
  // and the message reports the value's full length of 33000.
  out = Printed([&] {
    EXPECT_EQ(iReadIniKey(path.c_str(), "[D]", "key", szValue), 0);
    EXPECT_STREQ(szValue, "2");
    EXPECT_EQ(iReadIniKey(path.c_str(), "[D]", "big", szValue), -1);
  });
  EXPECT_EQ(out, "iReadIniKey() VALUE TOO LONG 33000 (ONLY 4095 bytes)\n");
}

TEST_F(IniFile, ReadDebugLinesOnlyWithSetupDebug) {
  std::string path = Make("[S]\nk=v\n");
  char szValue[VD_INI_VALUE_MAX];
  // The request is lower-case [s] and upper-case K against [S] and k in the file. The case-blind
  // lookup succeeds, and nothing is printed while VD_SETUP_DEBUG is unset.
  std::string out = Printed([&] { EXPECT_EQ(iReadIniKey(path.c_str(), "[s]", "K", szValue), 0); });
  EXPECT_EQ(out, "");
  vdtest::SetEnv("VD_SETUP_DEBUG", kSetButEmpty);
  out = Printed([&] { EXPECT_EQ(iReadIniKey(path.c_str(), "[s]", "K", szValue), 0); });
  // The trace shows the section and key as written and lower-cased, the matched line, and the text
  // from '=' on. Its first line is compared as raw bytes.
  EXPECT_EQ(out,
            "EOF:\xff\n"
            "szSec='[S]'\nszLowSec='[s]'\nszLowTempSec='[s]'\n"
            "szVar='k=v'\nszLowKey='k'\nszLowVar='k=v'\ncpPos='=v'\ncpPos+1=v\n");
}

// ---- iChangeIniKey ----

const char kPid[] =
    "[OTHER]\n"
    "status=elsewhere\n"
    "[PID_VD_MAIN]\n"
    "cronel=12\r\n"
    "Status=STARTUP\n"
    "db=13\n"
    "STATUS=second\n";

// The mode is a section header, "NULL"/"null" for every section, CHANGE_FIRST_LINE, or
// CHANGE_LINE_NR:n counted from 0. The text is "key=value", or a whole line for the line modes.
// The expected field is the complete file afterwards, and cpPrinted is the expected standard
// output.
struct ChangeCase {
  const char *cpWhat;
  std::string content, mode, text, expected;
  const char *cpPrinted;
};

// In section mode only the first line of that section whose start matches the key, ignoring case,
// is replaced. In kPid, "Status=STARTUP" becomes "STATUS=ONLINE" and "STATUS=second" is kept. The
// match is a prefix test: "db_x=1" is taken for db. The null mode replaces every such line, kk=3
// included, and prints one line per replacement. An empty value with a line number empties that
// line.
TEST_F(IniFile, ChangeReplacesOnlyTheAddressedLine) {
  const ChangeCase cases[] = {
      {"first key line of the section", kPid, "[PID_VD_MAIN]", "STATUS=ONLINE",
       "[OTHER]\nstatus=elsewhere\n[PID_VD_MAIN]\ncronel=12\r\nSTATUS=ONLINE\ndb=13\n"
       "STATUS=second\n",
       ""},
      {"section in any case", kPid, "[pid_vd_main]", "db=77",
       "[OTHER]\nstatus=elsewhere\n[PID_VD_MAIN]\ncronel=12\r\nStatus=STARTUP\ndb=77\n"
       "STATUS=second\n",
       ""},
      {"missing key adds nothing", kPid, "[PID_VD_MAIN]", "qm=5", kPid, ""},
      {"missing section", kPid, "[NONE]", "db=5", kPid, ""},
      {"key is a prefix test", "[D]\ndb_x=1\ndb=on\n", "[D]", "db=off", "[D]\ndb=off\ndb=on\n", ""},
      {"every section: all lines with the key", "[A]\nk=1\n[B]\nk=2\nkk=3\nx=k\n", "NULL", "k=9",
       "[A]\nk=9\n[B]\nk=9\nk=9\nx=k\n", "WILL SET INTO: k=9\nWILL SET INTO: k=9\nWILL SET INTO: k=9\n"},
      {"first line", "[OLD]\na=1\n", "CHANGE_FIRST_LINE", "[NEW]", "[NEW]\na=1\n", ""},
      {"line number", "l0\nl1\nl2\n", "CHANGE_LINE_NR:2", "x=y", "l0\nl1\nx=y\n", ""},
      {"line number 0, empty value deletes", "l0\nl1\n", "CHANGE_LINE_NR:0", "gone=", "\nl1\n",
       "NO VALUE MEANS DELETE LINE\n"},
      {"line number beyond the file", "l0\n", "CHANGE_LINE_NR:7", "x", "l0\n", ""},
      {"empty file", "", "[D]", "a=1", "", ""},
      {"NUL bytes kept", std::string("[D]\na=\0z\nb=1\n", 13), "[D]", "b=2",
       std::string("[D]\na=\0z\nb=2\n", 13), ""},
  };
  for (const ChangeCase &c : cases) {
    SCOPED_TRACE(c.cpWhat);
    std::string path = Make(c.content);
    // Every case returns 0, even those that change nothing: a missing key or section, a line
    // number past the end, an empty file.
    std::string out = Printed([&] { EXPECT_EQ(iChangeIniKey(path.c_str(), c.mode.c_str(), c.text.c_str()), 0); });
    EXPECT_EQ(out, c.cpPrinted);
    EXPECT_EQ(ReadFile(path), c.expected);
    // The rewrite goes through a file beside t.ini, and none may be left behind.
    EXPECT_EQ(Listing(), "t.ini ");
  }
}

TEST_F(IniFile, RefusedChangeLeavesTheFileByteForByte) {
  // 254 'x' plus the extra 'x' and the line end make a 256-byte line, one over the 255 limit. "xy"
  // without a line end is also 256. Both are refused silently.
  const std::string big(254, 'x');
  const ChangeCase cases[] = {
      {"no separator", kPid, "[PID_VD_MAIN]", "STATUS", kPid,
       "COULD NOT FIND SEPARATOR (=) IN STATUS\n"},
      {"no separator, every section", kPid, "null", "STATUS", kPid,
       "COULD NOT FIND SEPARATOR (=) IN STATUS\n"},
      {"empty key", kPid, "null", "=x", kPid, "iChangeIniKey() EMPTY KEY IN =x\n"},
      {"line of 256 with its line end", "[D]\nk=1\n" + big + "x\n", "[D]", "k=2",
       "[D]\nk=1\n" + big + "x\n", ""},
      {"last line of 256 without line end", "[D]\nk=1\n" + big + "xy", "[D]", "k=2",
       "[D]\nk=1\n" + big + "xy", ""},
      {"key of 128", kPid, "[D]", std::string(128, 'k') + "=1", kPid,
       "iChangeIniKey() KEY TOO LONG 128 (ONLY 127 bytes)\n"},
      {"mode of 128", kPid, std::string(128, 'm'), "k=1", kPid,
       "iChangeIniKey() MODE TOO LONG 128 (ONLY 127 bytes)\n"},
      // A line feed in the text would add lines: a header and a key here.
      {"line feed in the value", kPid, "[PID_VD_MAIN]", "db=1\n[OTHER]\nstatus=forged", kPid,
       "iChangeIniKey() LINE END IN db=1\n[OTHER]\nstatus=forged\n"},
      {"line feed in a whole line", "l0\nl1\n", "CHANGE_LINE_NR:1", "x\ny", "l0\nl1\n",
       "iChangeIniKey() LINE END IN x\ny\n"},
  };
  for (const ChangeCase &c : cases) {
    SCOPED_TRACE(c.cpWhat);
    std::string path = Make(c.content);
    // Every refusal returns -1 and leaves the file byte for byte as it was, with no temporary file
    // beside it.
    std::string out = Printed([&] { EXPECT_EQ(iChangeIniKey(path.c_str(), c.mode.c_str(), c.text.c_str()), -1); });
    EXPECT_EQ(out, c.cpPrinted);
    EXPECT_EQ(ReadFile(path), c.expected);
    EXPECT_EQ(Listing(), "t.ini ");
  }
}

// 511 lines of 255 characters (line end included) fit; one more line, or
// one longer line, does not.
TEST_F(IniFile, ChangeHoldsAtMost511LinesOf255) {
  // "[D]" plus 251 blanks plus the line end is 255 bytes, the same as each key line built below.
  std::string content = "[D]" + std::string(251, ' ') + "\n";
  for (int i = 1; i < 511; ++i) {
    std::string line = "k" + std::to_string(i) + "=";
    // "k" + i + "=" padded with 'v' to 254 characters, plus its line end: every line is exactly
    // 255 bytes.
    content += line + std::string(254 - line.size(), 'v') + "\n";
  }
  std::string path = Make(content);
  std::string out = Printed([&] { EXPECT_EQ(iChangeIniKey(path.c_str(), "[D]", "k510=new"), 0); });
  EXPECT_EQ(out, "");
  std::string changed = ReadFile(path);
  // k510 is the last of the 511 lines, so the result is the content without its final 255 bytes
  // plus the new line.
  EXPECT_EQ(changed, content.substr(0, content.size() - 255) + "k510=new\n");

  // One line more makes 512 lines. The change is refused and the file is kept as it was.
  std::string tooMany = Make(changed + "k511=1\n");
  out = Printed([&] { EXPECT_EQ(iChangeIniKey(tooMany.c_str(), "[D]", "k1=x"), -1); });
  EXPECT_EQ(out, "Buffersize(511) too small\n");
  EXPECT_EQ(ReadFile(tooMany), changed + "k511=1\n");

  // A CR LF pair counts as one line end.
  // A Ctrl-Z is a byte like any other.
  std::string crlf = Make("[D]\r\nk=" + std::string(252, 'v') + "\r\nz=\x1a\r\n");
  EXPECT_EQ(iChangeIniKey(crlf.c_str(), "[D]", "k=1"), 0);
  EXPECT_EQ(ReadFile(crlf), "[D]\r\nk=1\nz=\x1a\r\n");
}

// The new line is measured with its line end. "k=" plus 508 'v' plus "w" is 511 + 1 = 512 and is
// refused. Without the "w" it is 511 and is accepted. CHANGE_FIRST_LINE is held to the same limit.
TEST_F(IniFile, ChangeWritesLinesUpTo511) {
  std::string path = Make("[D]\nk=1\n");
  const std::string v508(508, 'v');
  std::string out = Printed([&] {
    EXPECT_EQ(iChangeIniKey(path.c_str(), "[D]", ("k=" + v508 + "w").c_str()), -1);
    EXPECT_EQ(iChangeIniKey(path.c_str(), "CHANGE_FIRST_LINE", std::string(511, 'x').c_str()), -1);
  });
  EXPECT_EQ(out,
            "iChangeIniKey() LINE TOO LONG 512 (ONLY 511 bytes)\n"
            "iChangeIniKey() LINE TOO LONG 512 (ONLY 511 bytes)\n");
  EXPECT_EQ(ReadFile(path), "[D]\nk=1\n");
  EXPECT_EQ(iChangeIniKey(path.c_str(), "[D]", ("k=" + v508).c_str()), 0);
  EXPECT_EQ(ReadFile(path), "[D]\nk=" + v508 + "\n");
}

TEST_F(IniFile, ChangeKeepsModeAndReplacesThroughLinks) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX file modes and symbolic links";
#else
  std::string path = Make("[D]\nk=1\n");
  // Mode 0640 and the link via link.ini then show that the rewrite writes to the link's target,
  // keeps its mode, and leaves link.ini a symbolic link.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(symlink("t.ini", dir.file("link.ini").c_str()), 0);
  EXPECT_EQ(iChangeIniKey(dir.file("link.ini").c_str(), "[D]", "k=2"), 0);
  EXPECT_EQ(ReadFile(path), "[D]\nk=2\n");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(lstat(dir.file("link.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
#endif
}

// A reader that opened the file before never sees it half changed. On
// POSIX the new file takes the old one's place and the reader goes on
// reading the old contents whole. On Windows a file that a reader holds
// open without sharing its deletion can be replaced only by the file
// system's POSIX rename (NTFS, Windows 10 1809 and later; Wine has none):
// where it is missing the change fails and the file stays as it was.
TEST_F(IniFile, ChangeUnderAnOpenReaderIsWholeOrNothing) {
  std::string path = Make("[D]\nk=1\n");
  // Opened before the change, so the reader holds the file as it was.
  std::ifstream reader(path, std::ios::binary);
  ASSERT_TRUE(reader.is_open());
  int iResult = 0;
  const std::string out = Printed([&] { iResult = iChangeIniKey(path.c_str(), "[D]", "k=2"); });
  // Read only after the change returns. It must still give the whole old text, never a mix of old
  // and new.
  const std::string old((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
  reader.close();
  EXPECT_EQ(old, "[D]\nk=1\n");
  EXPECT_EQ(Listing(), "t.ini ");
#ifdef _WIN32
  // On Windows without a POSIX rename the change fails with "Could not write" and the file keeps
  // its old text.
  if (iResult == -1) {
    EXPECT_EQ(out, "Could not write " + path + "\n");
    EXPECT_EQ(ReadFile(path), "[D]\nk=1\n");
    return;
  }
#endif
  EXPECT_EQ(iResult, 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(ReadFile(path), "[D]\nk=2\n");
}

TEST_F(IniFile, ChangeLeavesWhatIsNoRegularFile) {
  // A device, and on POSIX a FIFO made for the test (whose opening would
  // block without a writer).
  std::string device = kNullDevice;
#ifndef _WIN32
  // On POSIX the FIFO replaces the null device as the first target. The null device itself is
  // still tried by name below.
  device = dir.file("fifo");
  ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
#endif
  std::string out = Printed([&] {
    EXPECT_EQ(iChangeIniKey(dir.file("missing.ini").c_str(), "[D]", "k=1"), -1);
    EXPECT_EQ(iChangeIniKey(dir.path().c_str(), "[D]", "k=1"), -1);
    // None of these is a regular file. All give -1 without printing, unlike an existing regular
    // file that cannot be opened.
    EXPECT_EQ(iChangeIniKey(device.c_str(), "[D]", "k=1"), -1);
    EXPECT_EQ(iChangeIniKey(kNullDevice, "[D]", "k=1"), -1);
    EXPECT_EQ(iChangeIniKey(nullptr, "[D]", "k=1"), -1);
    EXPECT_EQ(iChangeIniKey(device.c_str(), nullptr, "k=1"), -1);
  });
  EXPECT_EQ(out, "");
#ifdef _WIN32
  // On Windows nothing may appear in the directory. A missing file is not created by a refused
  // change.
  EXPECT_EQ(Listing(), "");
#else
  struct stat st;
  // Checked with lstat: the FIFO must still be a FIFO, not replaced by a regular file.
  ASSERT_EQ(lstat(device.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(Listing(), "fifo ");
#endif
}

#ifdef _WIN32
// Windows' read-only attribute binds every user: a file that has it is not
// changed, and nothing is left beside it.
TEST_F(IniFile, ChangeRefusesAReadOnlyFile) {
  std::string path = Make("[D]\nk=1\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  // If appending still works, the read-only attribute does not bind this process. The write bit is
  // restored and the test is skipped.
  if (std::ofstream(path, std::ios::app).is_open()) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    GTEST_SKIP() << "the read-only attribute does not keep writers out here (Wine run by "
                    "root opens the file for writing all the same)";
  }
  const std::string out =
      Printed([&] { EXPECT_EQ(iChangeIniKey(path.c_str(), "[D]", "k=2"), -1); });
  EXPECT_EQ(out, "Could not open " + path + "\n");
  EXPECT_EQ(ReadFile(path), "[D]\nk=1\n");
  EXPECT_EQ(Listing(), "t.ini ");
  std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);  // TempDir may remove it
}
#endif

#ifndef _WIN32
// The one supplementary group of the unprivileged child.
constexpr gid_t kChildGroup = 4242;

// Runs f in a child process that permissions bind (an unprivileged user
// when the tests run as root); returns f's result and what it printed.
template <typename F>
std::pair<int, std::string> InUnprivilegedChild(F &&f) {
  vdtest::TempDir outDir;
  const std::string outPath = outDir.file("out");
  // The child's standard output is sent to this file, so the parent can read it once the child has
  // ended.
  int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return {-99, "cannot open " + outPath};
  // Flushed before fork, so text buffered by the parent is not copied into the child and printed
  // twice.
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, 1);
    // Only as root: setgroups and setgid need privilege, so they must come before setuid, which
    // gives it up. Any failure exits with 99.
    if (geteuid() == 0 && (setgroups(1, &kChildGroup) != 0 || setgid(65534) != 0 ||
                           setuid(65534) != 0))
      _exit(99);
    int iResult = f();
    // _exit skips the stdio flush, so the child's output must be flushed here or it would be lost.
    fflush(stdout);
    // Exit codes cannot be negative: -1 travels as 0, 0 as 1, and any other result as 2.
    _exit(iResult == -1 ? 0 : iResult == 0 ? 1 : 2);
  }
  close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal is reported as 100. Codes 2, 99 and 100 are passed through unmapped.
  int iCode = WIFEXITED(status) ? WEXITSTATUS(status) : 100;
  return {iCode == 0 ? -1 : iCode == 1 ? 0 : iCode, ReadFile(outPath)};
}

TEST_F(IniFile, ChangeRefusesAFileItMayNotWrite) {
  std::string path = Make("[D]\nk=1\n");
  // A world-writable directory, so the unprivileged child could create its temporary file. Here
  // the file's own mode, 0444, is what refuses it.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  auto change = [&] { return iChangeIniKey(path.c_str(), "[D]", "k=2"); };
  auto [iResult, out] = InUnprivilegedChild(change);
  EXPECT_EQ(iResult, -1);
  EXPECT_EQ(out, "Could not open " + path + "\n");
  EXPECT_EQ(ReadFile(path), "[D]\nk=1\n");

  // Writable file, but no temporary can be made beside it.
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  // The file is writable, but the directory is not. The message is the same "Could not open" and
  // nothing is left behind.
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  std::tie(iResult, out) = InUnprivilegedChild(change);
  // The mode is restored right after the child, before the checks.
  chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(iResult, -1);
  EXPECT_EQ(out, "Could not open " + path + "\n");
  EXPECT_EQ(ReadFile(path), "[D]\nk=1\n");
  EXPECT_EQ(Listing(), "t.ini ");

  // The same child succeeds where it may write: the refusals above are
  // the permissions', not the child's.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  std::tie(iResult, out) = InUnprivilegedChild(change);
  chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(iResult, 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(ReadFile(path), "[D]\nk=2\n");
}

// A writer that may not give the file its owner back still keeps its group,
// so the group's members keep their access.
TEST_F(IniFile, ChangeByAnotherUserKeepsTheGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set up owners";
  std::string path = Make("[D]\nk=1\n");
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  // Owned by root with the child's supplementary group and mode 0664, so the child may write only
  // through its group.
  ASSERT_EQ(chown(path.c_str(), 0, kChildGroup), 0);
  ASSERT_EQ(chmod(path.c_str(), 0664), 0);
  auto [iResult, out] =
      InUnprivilegedChild([&] { return iChangeIniKey(path.c_str(), "[D]", "k=2"); });
  chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(iResult, 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(ReadFile(path), "[D]\nk=2\n");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The file now belongs to the writing user, yet its group and mode are those of the file it
  // replaced.
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, kChildGroup);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}
#endif

#ifdef _WIN32
// Keeps the same test names on Windows, reported as skipped there.
TEST_F(IniFile, ChangeRefusesAFileItMayNotWrite) {
  GTEST_SKIP() << "POSIX permissions against an unprivileged user (Windows: "
                  "ChangeRefusesAReadOnlyFile)";
}
TEST_F(IniFile, ChangeByAnotherUserKeepsTheGroup) {
  GTEST_SKIP() << "POSIX owners and groups";
}
#endif

TEST_F(IniFile, ChangeDebugLinesOnlyWithSetupDebug) {
  std::string path = Make("[S]\nk=1\n");
  vdtest::SetEnv("VD_SETUP_DEBUG", "1");
  std::string out = Printed([&] { EXPECT_EQ(iChangeIniKey(path.c_str(), "[S]", "k=2"), 0); });
  EXPECT_EQ(out,
            "Key=k(k)\nValue=2\nFound Section in line 0 [S]\nFound in line 1 k=1\n"
            "Will set into: k=2\nlines=2\n");
  out = Printed([&] { EXPECT_EQ(iChangeIniKey(path.c_str(), "CHANGE_LINE_NR:1", "k=3"), 0); });
  EXPECT_EQ(out, "MODE:CHANGE_LINE_NR:1 FOR '" + path +
                     "' AT LINE 1\nValue=3\nCHANGE k=2 TO k=3\nlines=2\n");
  out = Printed([&] { EXPECT_EQ(iChangeIniKey(path.c_str(), "CHANGE_FIRST_LINE", "[T]"), 0); });
  EXPECT_EQ(out, "MODE:CHANGE_FIRST_LINE for " + path + "\nValue=[T]\nCHANGE [S] TO [T]\nlines=2\n");
  // The key and value are reported before the open fails. Without debugging, a missing file prints
  // nothing, as the calls below show.
  out = Printed([&] { EXPECT_EQ(iChangeIniKey(dir.file("none").c_str(), "[S]", "k=2"), -1); });
  EXPECT_EQ(out, "Key=k(k)\nValue=2\nCould not open " + dir.file("none") + "\n");
  // A 300-character line is over the 255 limit. With debugging the refusal is explained; without
  // it, it is silent.
  WriteFile(path, "[S]\n" + std::string(300, 'x') + "\n");
  out = Printed([&] { EXPECT_EQ(iChangeIniKey(path.c_str(), "null", "k=2"), -1); });
  EXPECT_EQ(out, "MODE:KEYWORD 'NULL' TO CHANGE ALL KEYS INTO " + path +
                     "\nKey=k(k)\nValue=2\nLinesize(255) too small\n");

  vdtest::UnsetEnv("VD_SETUP_DEBUG");
  WriteFile(path, "[S]\nk=1\n");
  out = Printed([&] {
    EXPECT_EQ(iChangeIniKey(path.c_str(), "[S]", "k=2"), 0);
    EXPECT_EQ(iChangeIniKey(path.c_str(), "CHANGE_LINE_NR:1", "k=3"), 0);
    EXPECT_EQ(iChangeIniKey(dir.file("none").c_str(), "[S]", "k=2"), -1);
  });
  EXPECT_EQ(out, "");
}

// ---- iWriteLine ----

TEST_F(IniFile, WriteLineModes) {
  std::string path = dir.file("w.txt");
  std::string out = Printed([&] {
    // "w" truncates and "a" appends, and both end the line as text does on the system. The
    // "_NO_NL" forms add no line end, so "x" and "y" join into "xy".
    EXPECT_EQ(iWriteLine(path.c_str(), "w", "[PID_VD_MAIN]"), 0);
    EXPECT_EQ(iWriteLine(path.c_str(), "a", "db=12"), 0);
    EXPECT_EQ(iWriteLine(path.c_str(), "a_NO_NL", "x"), 0);
    EXPECT_EQ(iWriteLine(path.c_str(), "a_NO_NL", "y"), 0);
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(ReadFile(path), std::string("[PID_VD_MAIN]") + kLineEnd + "db=12" + kLineEnd + "xy");
  EXPECT_EQ(iWriteLine(path.c_str(), "w_NO_NL", "only"), 0);
  EXPECT_EQ(ReadFile(path), "only");
  // An empty line written with "w" leaves a file that holds only one line end.
  EXPECT_EQ(iWriteLine(path.c_str(), "w", ""), 0);
  EXPECT_EQ(ReadFile(path), kLineEnd);
}

TEST_F(IniFile, WriteLineRefusals) {
  std::string path = Make("before\n", "w.txt");
  std::string out = Printed([&] {
    // 2047 characters is the longest accepted line. 2048 is refused with a message before the file
    // is opened, so the "w" does not truncate it.
    EXPECT_EQ(iWriteLine(path.c_str(), "a", std::string(2047, 'x').c_str()), 0);
    EXPECT_EQ(iWriteLine(path.c_str(), "w", std::string(2048, 'y').c_str()), -1);
    // Modes are matched exactly: "A" and "" are refused with the same message. A null path fails
    // silently.
    EXPECT_EQ(iWriteLine(path.c_str(), "A", "z"), -1);
    EXPECT_EQ(iWriteLine(path.c_str(), "", "z"), -1);
    EXPECT_EQ(iWriteLine(dir.file("no/such/dir").c_str(), "a", "z"), -1);
    EXPECT_EQ(iWriteLine(dir.path().c_str(), "a", "z"), -1);
    EXPECT_EQ(iWriteLine(nullptr, "a", "z"), -1);
  });
  EXPECT_EQ(out, "LINE TOO LONG 2048 (ONLY 2047 bytes)\n"
                 "Wrong mode A. Try a or w\n"
                 "Wrong mode . Try a or w\n"
                 "Could not open " + dir.file("no/such/dir") + "\n" +
                 "Could not open " + dir.path() + "\n");
  // Only the accepted append changed the file. The refused "w" left "before" in place.
  EXPECT_EQ(ReadFile(path), "before\n" + std::string(2047, 'x') + kLineEnd);
}

// ---- iFileExist ----

TEST_F(IniFile, FileExistReportsTypeAndSize) {
  std::string file = Make(std::string(1234, 'z'), "sized");
  struct Case {
    std::string path;
    int iMode;
    const char *cpResult;
  } cases[] = {
      {file, 102, "1234"},     {file, 101, "IS_FILE"},        {dir.path(), 101, "IS_DIR"},
      {kNullDevice, 101, "IS_CHAR"}, {Make("", "empty"), 102, "0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.iMode));
    char szPath[4096];
    // Filled with '#' so that the 64 bytes saved from VD_FILE_EXIST_PATH_MIN on can show the
    // result was written in place, within that width.
    memset(szPath, '#', sizeof szPath);
    memcpy(szPath, c.path.c_str(), c.path.size() + 1);
    const std::string beyond(szPath + VD_FILE_EXIST_PATH_MIN, 64);
    // Mode 102 replaces the path with the size in decimal, and mode 101 with a type name. Both
    // return 0 silently.
    std::string out = Printed([&] { EXPECT_EQ(iFileExist(szPath, c.iMode), 0); });
    EXPECT_EQ(out, "");
    EXPECT_STREQ(szPath, c.cpResult);
    EXPECT_EQ(std::string(szPath + VD_FILE_EXIST_PATH_MIN, 64), beyond);
  }
}

TEST_F(IniFile, FileExistMessages) {
  std::string file = Make("12345", "f");
  std::string missing = dir.file("missing");
  std::string out = Printed([&] {
    // Modes 0, 101 and 102 are silent. A missing file gives -1 and leaves the path text as it was.
    EXPECT_EQ(iFileExist(file.data(), 0), 0);
    EXPECT_EQ(iFileExist(missing.data(), 0), -1);
    EXPECT_EQ(iFileExist(missing.data(), 101), -1);
    EXPECT_EQ(iFileExist(missing.data(), 102), -1);
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(missing, dir.file("missing"));

  out = Printed([&] {
    // Mode 1 reports a missing file. Mode 7 prints an fstat report for an existing one. A null
    // name is reported and gives -1.
    EXPECT_EQ(iFileExist(missing.data(), 1), -1);
    EXPECT_EQ(iFileExist(file.data(), 7), 0);
    EXPECT_EQ(iFileExist(nullptr, 0), -1);
  });
  EXPECT_EQ(out, "iFileExist() FILE NOT EXIST '" + missing + "'\n" +
                     "iFileExist()\nRETURN_VALUE_fstat=0\nFILE=" + file +
                     "\nSIZE=5\nMODE=IS_FILE\n"
                     "iFileExist() GOT NULL AS FILE NAME.\n");
}

// ---- iGetField, vLowerCase ----

TEST(IniFields, GetFieldSplitsLikeStrtok) {
  // Fields are split as strtok does: runs of delimiters count as one, and leading ones are
  // skipped. The index counts from 0. With get_rest, the fields from the index on are joined by
  // the whole delimiter string, so "x: y :z" with " :" from 1 gives "y :z". An index past the end
  // gives "" and 0 there, but -1 without it.
  struct Case {
    const char *cpMode, *cpText, *cpDelimiters;
    int iIndex, iResult;
    const char *cpOut;  // expected; for -1 the buffer stays untouched
  } cases[] = {
      {"", "one  two", " ", 1, 0, "two"},
      {"", "one  two", " ", 2, -1, nullptr},
      {"", "  lead trail  ", " ", 0, 0, "lead"},
      {"", "12/31/99", "/", 2, 0, "99"},
      {"", "10:20:30", ":", 1, 0, "20"},
      {"", "a, b,,c", ",", 2, 0, "c"},
      {"", "", " ", 0, -1, nullptr},
      {"get_rest", "1 2 3 4", " ", 2, 0, "3 4"},
      {"get_rest", "1  2   3 4", " ", 1, 0, "2 3 4"},
      {"get_rest", "x: y :z", " :", 1, 0, "y :z"},
      {"get_rest", "1 2", " ", 5, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.cpText) + " #" + std::to_string(c.iIndex));
    char szOut[VD_INI_FIELD_MAX + 1];
    memset(szOut, '#', sizeof szOut);
    // Byte 0 is cleared so that a -1 case, which leaves the buffer alone, reads as the empty text.
    szOut[0] = '\0';
    EXPECT_EQ(iGetField(c.cpMode, c.cpText, c.cpDelimiters, szOut, c.iIndex), c.iResult);
    EXPECT_STREQ(szOut, c.cpOut ? c.cpOut : "");
    EXPECT_EQ(szOut[VD_INI_FIELD_MAX], '#');
  }
  // A null output buffer still gives the result of the search.
  EXPECT_EQ(iGetField("", "a b", " ", nullptr, 1), 0);
}

TEST(IniFields, GetFieldStaysInItsWidths) {
  // A text beyond the copy is split as far as it fits; the joined rest is cut.
  const std::string text = std::string(3000, 'a') + " b";
  char szOut[VD_INI_FIELD_MAX + 1];
  memset(szOut, '#', sizeof szOut);
  // 3000 'a' and " b": the first field is cut to 2047 characters. " b" lies beyond the copied
  // text, so field 1 is not found.
  EXPECT_EQ(iGetField("", text.c_str(), " ", szOut, 0), 0);
  EXPECT_EQ(strlen(szOut), 2047u);
  EXPECT_EQ(iGetField("", text.c_str(), " ", szOut, 1), -1);
  std::string words;
  // 1100 words of "w " are 2200 characters. Joined with " ,;", the rest is cut to VD_INI_FIELD_MAX
  // - 1 characters, and the byte after the buffer is kept.
  for (int i = 0; i < 1100; ++i) words += "w ";
  EXPECT_EQ(iGetField("get_rest", words.c_str(), " ,;", szOut, 0), 0);
  EXPECT_EQ(strlen(szOut), static_cast<size_t>(VD_INI_FIELD_MAX - 1));
  EXPECT_EQ(std::string(szOut, 8), "w ,;w ,;");
  EXPECT_EQ(szOut[VD_INI_FIELD_MAX], '#');
}

TEST(IniFields, LowerCaseInPlace) {
  char sz[] = "[PID_VD_Main] Auto_Reload=\xc4X";
  // Only letters A to Z change. The byte above 127 stays as it is, and a null pointer is accepted.
  vLowerCase(sz);
  EXPECT_STREQ(sz, "[pid_vd_main] auto_reload=\xc4x");
  vLowerCase(nullptr);
}

}  // namespace
