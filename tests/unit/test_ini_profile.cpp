// The line-based INI reader: section states, references with the [DEFAULT]
// fallback, every error text, and files that are malformed or hostile.
#include <gtest/gtest.h>

#include "test_support.h"

#include "vd_ini.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string kPrefix = "i_GetPrivateProfileString: ";

struct Answer {
  int result;
  std::string value;
  std::string error;
};

// Calls the reader with large buffers prefilled with a marker, so a value
// left alone on failure shows as "<untouched>".
Answer Read(const std::string &file, const char *section, const char *key) {
  char value[VD_PROFILE_LINE_SIZE + 1] = "<untouched>";
  char error[512] = "<untouched>";
  Answer a;
  a.result = i_GetPrivateProfileString(file.c_str(), section, key, value,
                                       sizeof value, error, sizeof error);
  a.value = value;
  a.error = error;
  return a;
}

class Profile : public ::testing::Test {
 protected:
  vdtest::TempDir dir;
  std::string ini;
  void SetUp() override {
    ini = dir.file("vd.ini");
    vdtest::WriteFile(ini,
                      "# the installation's paths\n"
                      "[DEFAULT]\n"
                      "base=/opt/varda\n"
                      "root=%(base)/root\n"
                      "x=%(y)\n"
                      "y=%(x)\n"
                      "\n"
                      "[Pathes]\n"
                      "GV_RO=C:\\x\\\n"
                      "gv_rw=/var/rw/   \n"
                      "gv_tmp = /tmp\n"
                      " gv_lead=/lead\n"
                      "comment=abc # not a comment\n"
                      "#gv_hidden=/hidden\n"
                      "empty=\n"
                      "blank=   \n"
                      "eq=a=b\n"
                      "home=%(base)/home\n"
                      "local=%(gv_rw)work\n"
                      "chain=pre-%(root)-post\n"
                      "twice=%(base)/bin/%(gv_ro)\n"
                      "ref_only=%(GV_RO)\n"
                      "missing=%(nowhere)\n"
                      "to_empty=%(empty)\n"
                      "[Params]\n"
                      "self=%(self)\n"
                      "a=%(b)\n"
                      "b=%(c)\n"
                      "c=%(a)\n"
                      "via_default=%(x)\n"
                      "open=%(base\n"
                      "empty_name=%()\n"
                      "[Pathes]\n"
                      "second=only here\n"
                      "[Last]\n"
                      "lastkey=1\n");
  }
};

TEST_F(Profile, StatesReferencesAndErrors) {
  struct Case {
    const char *section;
    const char *key;
    Answer want;
  };
  const std::vector<Case> cases = {
      // Names without regard to case, values as written.
      {"[Pathes]", "gv_ro", {1, "C:\\x\\", ""}},
      {"[PATHES]", "GV_RW", {1, "/var/rw/", ""}},
      {"[Pathes]", "comment", {1, "abc # not a comment", ""}},
      {"[Pathes]", "blank", {1, "   ", ""}},
      {"[Pathes]", "eq", {1, "a=b", ""}},
      // References: same section first, then [DEFAULT], chains, first only.
      {"[Pathes]", "home", {1, "/opt/varda/home", ""}},
      {"[Pathes]", "local", {1, "/var/rw/work", ""}},
      {"[Pathes]", "chain", {1, "pre-/opt/varda/root-post", ""}},
      {"[Pathes]", "twice", {1, "/opt/varda/bin/%(gv_ro)", ""}},
      {"[Pathes]", "ref_only", {1, "C:\\x\\", ""}},
      {"[DEFAULT]", "root", {1, "/opt/varda/root", ""}},
      // No section: the first occurrence anywhere in the file.
      {nullptr, "second", {1, "only here", ""}},
      {"", "base", {1, "/opt/varda", ""}},
      // A key must start its line and stand right before '='.
      {"[Pathes]", "gv_tmp", {0, "<untouched>", kPrefix + "KEY NOT FOUND [Pathes]gv_tmp"}},
      {"[Pathes]", "gv_lead", {0, "<untouched>", kPrefix + "KEY NOT FOUND [Pathes]gv_lead"}},
      {"[Pathes]", "gv_hidden", {0, "<untouched>", kPrefix + "KEY NOT FOUND [Pathes]gv_hidden"}},
      // Only the first [Pathes] is searched.
      {"[Pathes]", "second", {0, "<untouched>", kPrefix + "KEY NOT FOUND [Pathes]second"}},
      {"[Params]", "nokey", {0, "<untouched>", kPrefix + "KEY NOT FOUND [Params]nokey"}},
      // The last section ends with the file.
      {"[Last]", "nokey", {0, "<untouched>", kPrefix + "KEY NOT FOUND: nokey"}},
      {nullptr, "NoKey", {0, "<untouched>", kPrefix + "KEY NOT FOUND: NoKey"}},
      {"[Nope]", "x", {0, "<untouched>", kPrefix + "SECTION NOT FOUND: [nope]."}},
      {"[Pathes]", "empty", {0, "", kPrefix + "KEY VALUE NOT FOUND."}},
      // A failed reference reports the [DEFAULT] lookup.
      {"[Pathes]", "missing", {0, "<untouched>", kPrefix + "KEY NOT FOUND [DEFAULT]nowhere"}},
      {"[Pathes]", "to_empty", {0, "<untouched>", kPrefix + "KEY NOT FOUND [DEFAULT]empty"}},
      {"[Params]", "empty_name", {0, "<untouched>", kPrefix + "KEY NOT FOUND [DEFAULT]"}},
      // Loops and an unclosed reference end with an error.
      {"[Params]", "self", {0, "<untouched>", kPrefix + "REFERENCE LOOP: self"}},
      {"[Params]", "a", {0, "<untouched>", kPrefix + "REFERENCE LOOP: a"}},
      {"[Params]", "via_default", {0, "<untouched>", kPrefix + "REFERENCE LOOP: x"}},
      {"[DEFAULT]", "x", {0, "<untouched>", kPrefix + "REFERENCE LOOP: x"}},
      {"[Params]", "open", {0, "<untouched>", kPrefix + "UNCLOSED REFERENCE: open"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.section ? c.section : "(null)") + " " + c.key);
    Answer a = Read(ini, c.section, c.key);
    EXPECT_EQ(a.result, c.want.result);
    EXPECT_EQ(a.value, c.want.value);
    EXPECT_EQ(a.error, c.want.error);
  }
}

TEST_F(Profile, FileErrors) {
  char value[16] = "<untouched>";
  char error[256] = "";
  EXPECT_EQ(i_GetPrivateProfileString(nullptr, "[Pathes]", "gv_ro", value,
                                      sizeof value, error, sizeof error), 0);
  EXPECT_STREQ(error, "i_GetPrivateProfileString: FILE NOT FOUND OR ACCESS PROBLEM.");
  EXPECT_STREQ(value, "<untouched>");
  EXPECT_EQ(Read("", "[Pathes]", "gv_ro").error,
            kPrefix + "FILE NOT FOUND OR ACCESS PROBLEM.");

  const std::string gone = dir.file("gone.ini");
  EXPECT_EQ(Read(gone, "[Pathes]", "gv_ro").error,
            kPrefix + "FILE NOT FOUND OR ACCESS PROBLEM: " + gone + ".");
  // A directory opens but cannot be read.
  EXPECT_EQ(Read(dir.path(), "[Pathes]", "gv_ro").error,
            kPrefix + "FILE NOT FOUND OR ACCESS PROBLEM: " + dir.path() + ".");
}

TEST_F(Profile, BuffersAreCutAtTheirSizeAndNeverPassed) {
  // Value: cut to size - 1, the byte after the buffer untouched.
  char value[6 + 1];
  memset(value, '#', sizeof value);
  char error[64] = "x";
  ASSERT_EQ(i_GetPrivateProfileString(ini.c_str(), "[Pathes]", "home", value, 6,
                                      error, sizeof error), 1);
  EXPECT_STREQ(value, "/opt/");
  EXPECT_EQ(value[6], '#');
  EXPECT_STREQ(error, "");

  // Error text: cut to size - 1.
  char small[12 + 1];
  memset(small, '#', sizeof small);
  EXPECT_EQ(i_GetPrivateProfileString(ini.c_str(), "[Nope]", "x", value, 6,
                                      small, 12), 0);
  EXPECT_STREQ(small, "i_GetPrivat");
  EXPECT_EQ(small[12], '#');

  // Without an error buffer the result still tells.
  EXPECT_EQ(i_GetPrivateProfileString(ini.c_str(), "[Nope]", "x", value, 6,
                                      nullptr, 0), 0);
  EXPECT_EQ(i_GetPrivateProfileString(ini.c_str(), "[Pathes]", "gv_ro", value, 6,
                                      nullptr, 0), 1);
  // Without a value buffer there is nothing to deliver.
  EXPECT_EQ(i_GetPrivateProfileString(ini.c_str(), "[Pathes]", "gv_ro", nullptr, 0,
                                      error, sizeof error), 0);
  EXPECT_STREQ(error, "i_GetPrivateProfileString: NO VALUE BUFFER.");
}

TEST_F(Profile, SectionAndKeyWidths) {
  const std::string section63 = "[" + std::string(61, 's') + "]";
  const std::string key62(62, 'k');
  const std::string file = dir.file("wide.ini");
  vdtest::WriteFile(file, section63 + "\n" + key62 + "=wide\n" + key62 + "k=wider\n");

  EXPECT_EQ(Read(file, section63.c_str(), key62.c_str()).value, "wide");
  const std::string section64 = "[" + std::string(62, 's') + "]";
  EXPECT_EQ(Read(file, section64.c_str(), key62.c_str()).error,
            kPrefix + "SECTION TOO LONG: " + section64 + ".");
  const std::string key63 = key62 + "k";
  Answer a = Read(file, section63.c_str(), key63.c_str());
  EXPECT_EQ(a.result, 0);
  EXPECT_EQ(a.error, kPrefix + "KEY TOO LONG: " + key63);
}

TEST_F(Profile, ReferencesNestAtMostSixteenDeep) {
  // k0 refers to k1 ... to kN, which holds "end".
  auto chain = [&](int n) {
    std::string text = "[S]\n";
    for (int i = 0; i < n; ++i)
      text += "k" + std::to_string(i) + "=%(k" + std::to_string(i + 1) + ")+\n";
    text += "k" + std::to_string(n) + "=end\n";
    const std::string file = dir.file("chain" + std::to_string(n) + ".ini");
    vdtest::WriteFile(file, text);
    return Read(file, "[S]", "k0");
  };
  EXPECT_EQ(chain(16).value, "end" + std::string(16, '+'));
  Answer deep = chain(17);
  EXPECT_EQ(deep.result, 0);
  EXPECT_EQ(deep.error, kPrefix + "REFERENCES NESTED TOO DEEP: k17");
}

TEST_F(Profile, ResolvedValueLongerThanALineIsRefused) {
  const std::string file = dir.file("long.ini");
  vdtest::WriteFile(file, "[S]\nbig=" + std::string(100, 'b') + "\nk=" +
                              std::string(950, 'a') + "%(big)\nfits=" +
                              std::string(923, 'a') + "%(big)\n");
  Answer a = Read(file, "[S]", "k");
  EXPECT_EQ(a.result, 0);
  EXPECT_EQ(a.error, kPrefix + "VALUE TOO LONG: k");
  // 923 + 100 characters: exactly one line's width.
  EXPECT_EQ(Read(file, "[S]", "fits").value, std::string(923, 'a') + std::string(100, 'b'));
}

TEST_F(Profile, LongLinesNeverSplitIntoLinesOfTheirOwn) {
  const std::string file = dir.file("lines.ini");
  // A 1023-character line is whole; past that, what follows in the same line
  // must not read as a key or a section of its own.
  const std::string exact = "exact=" + std::string(1017, 'e');
  const std::string hide = "note=" + std::string(1018, 'n') + "key=evil";
  const std::string fake = "pad=" + std::string(1019, 'p') + "[S]";
  const std::string longkey = "longkey=" + std::string(2000, 'l');
  const std::string exactCrlf = "crlfexact=" + std::string(1013, 'c');
  vdtest::WriteFile(file, "[S]\n" + exact + "\n" + hide + "\n" + fake + "\nkey=good\n" +
                              longkey + "\r\n" + exactCrlf + "\r\n");
  EXPECT_EQ(Read(file, "[S]", "exact").value, std::string(1017, 'e'));
  EXPECT_EQ(Read(file, "[S]", "crlfexact").value, std::string(1013, 'c'));
  EXPECT_EQ(Read(file, "[S]", "key").value, "good");
  Answer a = Read(file, "[S]", "longkey");
  EXPECT_EQ(a.result, 0);
  EXPECT_EQ(a.error, kPrefix + "VALUE TOO LONG: longkey");

  // A file that is one endless line, with no line end at all.
  const std::string endless = dir.file("endless.ini");
  vdtest::WriteFile(endless, "[S]\nk=" + std::string(4 << 20, 'z'));
  EXPECT_EQ(Read(endless, "[S]", "k").error, kPrefix + "VALUE TOO LONG: k");
  EXPECT_EQ(Read(endless, "[S]", "other").error, kPrefix + "KEY NOT FOUND: other");
}

TEST_F(Profile, MalformedAndBinaryFiles) {
  const std::string file = dir.file("bad.ini");
  vdtest::WriteFile(file, "[Broken\r\n"
                          "k=in broken\r\n"
                          "[S]\r\n"
                          "crlf=v\r\n"
                          "cr=a\rb\n"
                          "nul=ab" + std::string(1, '\0') + "cd\n"
                          "high=\xff\xfe\x01\n"
                          "after=ok\n");
  EXPECT_EQ(Read(file, "[Broken]", "k").error, kPrefix + "SECTION NOT FOUND: [broken].");
  EXPECT_EQ(Read(file, "[S]", "crlf").value, "v");
  EXPECT_EQ(Read(file, "[S]", "cr").value, "a\rb");
  EXPECT_EQ(Read(file, "[S]", "nul").value, "ab");
  EXPECT_EQ(Read(file, "[S]", "high").value, "\xff\xfe\x01");
  EXPECT_EQ(Read(file, "[S]", "after").value, "ok");
  // The section line without ']' still opens a section for keys after it
  // when asked for by its own text.
  EXPECT_EQ(Read(file, "[Broken", "k").value, "in broken");
}

}  // namespace
