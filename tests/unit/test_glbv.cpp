// Global variables in the registry and in files, and the path resolution
// built on them.
#include <gtest/gtest.h>

#include "test_support.h"

#include "vd_registry.h"

#include "platform/plat_registry.h"

#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Registry key under which each registry variable is a subkey of its own, so Keys() enumerating
// its subkeys yields the variable names.
const char kGlbv[] = "SOFTWARE\\Orvane Systems\\varda\\GLBV";

// Each test gets its own temporary directory and a registry private to it, and gv_rw_glbv is
// pointed at a glbv/ subdirectory where file variables are kept.
class Glbv : public ::testing::Test {
 protected:
  void SetUp() override {
    // The trailing slash matters: the tests expect variable "state" at m_vars + "state.sgv", so
    // the directory and the name are simply joined.
    m_vars = m_dir.file("glbv/");
    std::filesystem::create_directory(m_vars);
    char value[VD_GLBV_VALUE_SIZE];
    snprintf(value, sizeof value, "%s", m_vars.c_str());
    // An ASSERT in SetUp stops the test body, so no test runs with file variables pointed anywhere
    // but the fixture's directory.
    ASSERT_STREQ(glbv('w', "gv_rw_glbv", value), m_vars.c_str());
  }

  // glbv with a fresh 256-byte buffer and a canary byte behind it.
  std::string Call(char service, const char *name, const std::string &in = "") {
    // One byte beyond glbv's value size holds the canary '#', and the check after the call catches
    // any write past VD_GLBV_VALUE_SIZE bytes.
    char buf[VD_GLBV_VALUE_SIZE + 1];
    memset(buf, 0, sizeof buf);
    // snprintf with VD_GLBV_VALUE_SIZE cuts the input to at most 255 characters, so the buffer
    // glbv sees is always terminated.
    snprintf(buf, VD_GLBV_VALUE_SIZE, "%s", in.c_str());
    buf[VD_GLBV_VALUE_SIZE] = '#';
    const char *result = glbv(service, name, buf);
    EXPECT_EQ(buf[VD_GLBV_VALUE_SIZE], '#');
    // A null result becomes "<null>" so the tests can compare every result as a string.
    return result != nullptr ? result : "<null>";
  }
  bool Exists(const std::string &path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
  }
  std::vector<std::string> Keys() {
    std::vector<std::string> names;
    char name[VD_REG_NAME_MAX];
    for (int i = 0; iPlatRegEnumSubkey(kGlbv, i, name, sizeof name) == VD_REG_OK; ++i)
      names.push_back(name);
    return names;
  }

  vdtest::TempDir m_dir;
  // Declared after m_dir, and members are built in declaration order, so the private registry is
  // set up in a directory that already exists.
  vdtest::OwnRegistry m_registry{m_dir.path()};
  std::string m_vars;
};

TEST_F(Glbv, RegistryVariablesWriteReadTakeAndDelete) {
  EXPECT_EQ(Call('r', "gv_ro_bin"), "???");
  EXPECT_EQ(Call('w', "gv_ro_bin", "C:\\ro\\bin\\"), "C:\\ro\\bin\\");
  EXPECT_EQ(Call('r', "gv_ro_bin"), "C:\\ro\\bin\\");
  char text[VD_REG_VALUE_SIZE];
  // A lower-case key path and an upper-case name still find the value written as "gv_ro_bin", so
  // the registry lookup ignores case.
  ASSERT_EQ(iPlatRegGetValue("software\\orvane systems\\varda\\glbv\\GV_RO_BIN", "", nullptr, text,
                             sizeof text),
            VD_REG_OK);
  EXPECT_STREQ(text, "C:\\ro\\bin\\");

  EXPECT_EQ(Call('R', "gv_ro_bin"), "C:\\ro\\bin\\");
  EXPECT_EQ(Call('r', "gv_ro_bin"), "???");
  EXPECT_EQ(Call('R', "gv_ro_bin"), "???");

  EXPECT_EQ(Call('w', "gv_prot", "/var/prot"), "/var/prot");
  // 'd' returns the caller's text whether or not the variable existed, as the second delete of
  // gv_prot shows.
  EXPECT_EQ(Call('d', "gv_prot", "untouched"), "untouched");
  EXPECT_EQ(Call('r', "gv_prot"), "???");
  EXPECT_EQ(Call('d', "gv_prot", "silent"), "silent");
}

TEST_F(Glbv, RegistryValuesAreHandedOutIn255Characters) {
  // Stored up to 511 characters, read in 512 bytes, handed out in 256.
  const std::string v300(300, 'v');
  ASSERT_EQ(iPlatRegSetString((std::string(kGlbv) + "\\gv_long").c_str(), "", v300.c_str()),
            VD_REG_OK);
  EXPECT_EQ(Call('r', "gv_long"), std::string(255, 'v'));
  ASSERT_EQ(iPlatRegSetString((std::string(kGlbv) + "\\gv_huge").c_str(), "",
                              std::string(600, 'h').c_str()),
            VD_REG_OK);
  EXPECT_EQ(Call('r', "gv_huge"), "???");
  // A writer's text longer than 511 characters is stored cut to 511.
  char value[VD_REG_DATA_MAX];
  memset(value, 'w', 700);
  value[700] = '\0';
  EXPECT_EQ(glbv('w', "gv_written", value), value);
  char text[VD_REG_DATA_MAX];
  ASSERT_EQ(iPlatRegGetValue((std::string(kGlbv) + "\\gv_written").c_str(), "", nullptr, text,
                             sizeof text),
            VD_REG_OK);
  EXPECT_EQ(std::string(text), std::string(511, 'w'));
}

// The cases show the tail need not end the name: "gv_*tmp" also removes gv_tmp_a and gv_x_tmp_b.
// The fixture's own gv_rw_glbv survives every pattern here.
TEST_F(Glbv, PatternDeleteRemovesTheKeysHoldingHeadAndTail) {
  struct Case {
    const char *pattern;
    std::vector<std::string> left;
  } cases[] = {
      {"gv_tmp*", {"gv_other", "gv_rw_glbv", "gv_x_tmp", "gv_x_tmp_b"}},
      {"gv_*_b", {"gv_other", "gv_rw_glbv", "gv_tmp_a", "gv_x_tmp"}},
      {"gv_*tmp", {"gv_other", "gv_rw_glbv"}},
      {"gv_nomatch*", {"gv_other", "gv_rw_glbv", "gv_tmp_a", "gv_tmp_b", "gv_x_tmp", "gv_x_tmp_b"}},
      {"gv_tmp_a", {"gv_other", "gv_rw_glbv", "gv_tmp_b", "gv_x_tmp", "gv_x_tmp_b"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pattern);
    // Every round writes the same five keys and deletes them afterwards, so each case starts from
    // the same set.
    for (const char *name : {"gv_tmp_a", "gv_tmp_b", "gv_x_tmp", "gv_x_tmp_b", "gv_other"})
      Call('w', name, "1");
    EXPECT_EQ(Call('d', c.pattern, "kept"), "kept");
    EXPECT_EQ(Keys(), c.left);
    for (const char *name : {"gv_tmp_a", "gv_tmp_b", "gv_x_tmp", "gv_x_tmp_b", "gv_other"})
      Call('d', name);
  }
  // Without the GLBV key at all nothing happens.
  iPlatRegDeleteKey(kGlbv);
  EXPECT_EQ(Call('d', "gv_*", "kept"), "kept");
}

// A file variable is the file name + ".sgv" in the directory gv_rw_glbv names. Reading drops line
// ends and joins the lines, so "one\ntwo\r\nthree\n" reads as "onetwothree", and 'R' removes the
// file after reading it.
TEST_F(Glbv, FileVariablesLiveInTheDirectoryOfGvRwGlbv) {
  EXPECT_EQ(Call('r', "state"), "???");
  EXPECT_EQ(Call('w', "state", "ready"), "ready");
  EXPECT_EQ(vdtest::ReadFile(m_vars + "state.sgv"), "ready");
  EXPECT_EQ(Call('r', "state"), "ready");

  vdtest::WriteFile(m_vars + "lines.sgv", "one\ntwo\r\nthree\n");
  EXPECT_EQ(Call('r', "lines"), "onetwothree");
  EXPECT_EQ(Call('R', "lines"), "onetwothree");
  EXPECT_FALSE(Exists(m_vars + "lines.sgv"));
  EXPECT_EQ(Call('R', "lines"), "???");

  vdtest::WriteFile(m_vars + "empty.sgv", "\n");
  EXPECT_EQ(Call('R', "empty"), "???");
  EXPECT_FALSE(Exists(m_vars + "empty.sgv"));

  // Long lines and long files: the caller gets 255 characters.
  vdtest::WriteFile(m_vars + "long.sgv", std::string(300, 'a') + "\n" + std::string(400, 'b'));
  // All 255 characters come from the first line of 300 'a's; nothing of the 'b' line appears.
  EXPECT_EQ(Call('r', "long"), std::string(255, 'a'));

  EXPECT_EQ(Call('d', "state", "kept"), "kept");
  EXPECT_FALSE(Exists(m_vars + "state.sgv"));
  EXPECT_EQ(Call('d', "state", "kept"), "kept");
}

// A line end is a line feed with at most one carriage return before it, and a carriage return
// without a line feed is data. For a254 + "\r\nb" the pair is split across two 255-character
// pieces and is still dropped, giving a254 + "b". For a254 + "\rb" the '\r' stays, filling 255
// characters, so 'b' is cut.
TEST_F(Glbv, FileVariablesLoseOnlyTheirLineEnds) {
  // Written and read back: a carriage return inside the value stays.
  EXPECT_EQ(Call('w', "cr", "a\rb"), "a\rb");
  EXPECT_EQ(vdtest::ReadFile(m_vars + "cr.sgv"), "a\rb");
  EXPECT_EQ(Call('r', "cr"), "a\rb");

  const std::string a254(254, 'a');
  struct Case {
    std::string content, value;
  } cases[] = {
      {"a\rb\r\n", "a\rb"},
      {"a\rb\nc\r\n", "a\rbc"},
      {"one\r\ntwo\nthree", "onetwothree"},
      {"end\r", "end\r"},  // no line feed: no line end
      // A line end split between two pieces of 255 characters.
      {a254 + "\r\nb", a254 + "b"},
      {a254 + "\rb", a254 + "\r"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.content);
    vdtest::WriteFile(m_vars + "lines.sgv", c.content);
    EXPECT_EQ(Call('r', "lines"), c.value);
  }
}

// Bytes that a text-mode stream would change: a carriage return before a
// CR LF line end, the Ctrl-Z at which the C runtime of Windows ends a
// text-mode stream, and a line feed it would write as CR LF.
TEST_F(Glbv, FileVariablesAreReadAndWrittenAsTheirBytes) {
  // "\r\r\n" reads as "\r": only the carriage return directly before the line feed belongs to the
  // line end.
  struct Case {
    std::string content, value;
  } cases[] = {
      {"\r\r\n", "\r"},
      {"a\r\r\nb\n", "a\rb"},
      {"a\x1a" "b\n", "a\x1a" "b"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.content);
    vdtest::WriteFile(m_vars + "bytes.sgv", c.content);
    EXPECT_EQ(Call('r', "bytes"), c.value);
  }
  // The file holds exactly the written bytes: '\n' is not turned into CR LF and the Ctrl-Z stays.
  EXPECT_EQ(Call('w', "lf", "a\nb\x1a"), "a\nb\x1a");
  EXPECT_EQ(vdtest::ReadFile(m_vars + "lf.sgv"), "a\nb\x1a");
}

// A file-variable write returns a pointer into one buffer shared by the process, not the caller's
// array, so the second write changes what the first pointer shows while the caller's arrays stay
// as they were.
TEST_F(Glbv, FileWriteReturnsOneProcessWideBuffer) {
  char a[VD_GLBV_VALUE_SIZE] = "first";
  char b[VD_GLBV_VALUE_SIZE] = "second";
  char *cpA = glbv('w', "a", a);
  EXPECT_NE(cpA, a);
  EXPECT_STREQ(cpA, "first");
  char *cpB = glbv('w', "b", b);
  EXPECT_EQ(cpA, cpB);
  EXPECT_STREQ(cpA, "second");
  EXPECT_STREQ(a, "first");
}

TEST_F(Glbv, FileVariableNamesCannotLeaveTheirDirectory) {
  vdtest::WriteFile(m_dir.file("victim.sgv"), "secret");
  std::filesystem::create_directory(m_vars + "sub");
  vdtest::WriteFile(m_vars + "sub/inner.sgv", "inner");
  for (const char *name : {"../victim", "..", ".", "sub/inner", "sub\\inner", "/etc/passwd"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Call('r', name), "???");
    EXPECT_EQ(Call('w', name, "overwritten"), "???");
    EXPECT_EQ(Call('d', name, "kept"), "kept");
    EXPECT_EQ(Call('R', name), "???");
  }
  EXPECT_EQ(vdtest::ReadFile(m_dir.file("victim.sgv")), "secret");
  EXPECT_EQ(vdtest::ReadFile(m_vars + "sub/inner.sgv"), "inner");
  EXPECT_FALSE(Exists(m_dir.file("..sgv")));
  EXPECT_FALSE(Exists(m_vars + "..sgv"));
}

TEST_F(Glbv, WithoutGvRwGlbvFileVariablesHaveNoValueAndNoFile) {
  Call('d', "gv_rw_glbv");
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(m_dir.path());
  EXPECT_EQ(Call('w', "orphan", "x"), "???");
  EXPECT_EQ(Call('r', "orphan"), "???");
  EXPECT_FALSE(Exists(m_dir.file("???orphan.sgv")));
  EXPECT_FALSE(Exists(m_dir.file("orphan.sgv")));
  // EXPECT failures do not end the test, so the working directory is always restored here.
  std::filesystem::current_path(cwd);
}

TEST_F(Glbv, VersionAndInvalidServices) {
  const std::string version = Call('r', "MyVersion");
  EXPECT_NE(version.find(VD_VERSION), std::string::npos) << version;
  EXPECT_LE(version.size(), 255u);
  EXPECT_EQ(Call('x', "gv_ro_bin"), "??? invalid service x");
  EXPECT_EQ(Call('W', "state"), "??? invalid service W");
  EXPECT_EQ(Call('x', nullptr), "??? invalid service x");
  EXPECT_EQ(Call('r', nullptr), "???");
  // "gv_" is compared with its case: GV_ names are files.
  EXPECT_EQ(Call('w', "GV_file", "f"), "f");
  EXPECT_TRUE(Exists(m_vars + "GV_file.sgv"));
}

// A leading "name:" or a bare name is replaced in place by the variable's value and the result is
// 1. An unset variable or a plain path leaves the text unchanged and gives 0. Only the first colon
// splits, so "gv_ro_bin:a:b" keeps ":b".
TEST_F(Glbv, ResolveReplacesALeadingVariableName) {
  Call('w', "gv_ro_bin", "C:\\ro\\bin\\");
  struct Case {
    const char *in;
    int result;
    const char *out;
  } cases[] = {
      {"gv_ro_bin:varda.dll", 1, "C:\\ro\\bin\\varda.dll"},
      {"gv_ro_bin:", 1, "C:\\ro\\bin\\"},
      {"gv_ro_bin", 1, "C:\\ro\\bin\\"},
      {"gv_ro_bin:a:b", 1, "C:\\ro\\bin\\a:b"},
      {"gv_unset:varda.dll", 0, "gv_unset:varda.dll"},
      {"/tmp/plain/path", 0, "/tmp/plain/path"},
      {"", 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    // 512 bytes for the resolver plus a canary byte that it must not touch.
    char text[512 + 1];
    snprintf(text, 512, "%s", c.in);
    text[512] = '#';
    EXPECT_EQ(resolve_glbv(text), c.result);
    EXPECT_STREQ(text, c.out);
    EXPECT_EQ(text[512], '#');
  }
  // A value shorter than the name moves the rest forward.
  Call('w', "gv_short", "/");
  // "gv_short:x/y" becomes "/x/y": the 9-character prefix "gv_short:" shrinks to the 1-character
  // value, so "x/y" moves 8 places forward.
  char text[64] = "gv_short:x/y";
  EXPECT_EQ(resolve_glbv(text), 1);
  EXPECT_STREQ(text, "/x/y");
  EXPECT_EQ(resolve_glbv(nullptr), 0);
}

} // namespace
