// The main INI file found through the registry: i_READ_INI, resolve_path and
// p_PARSE_INI against a registry file of the test's own. On Windows the
// registry is the machine's own: the test writes a key of its own there
// (with the system's reg) and names it in $VARDA_INI, which is looked up
// before the installation's keys, and removes it at the end.
#include <gtest/gtest.h>

#include "test_support.h"

#include "vd_ini.h"

#ifndef _WIN32
#include <iniparser.h>
#endif

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

#ifdef _WIN32
std::string RegistryKey() {
  return "Software\\vd_test_ini_read_" + std::to_string(vdtest::OwnPid());
}
std::string RegTool() { return vdtest::GetEnv("SystemRoot") + "\\system32\\reg.exe"; }
#else
const char kProductKey[] = "HKLM\\Software\\Orvane Systems\\varda";
#endif

struct Answer {
  int result;
  std::string value;
  std::string error;
};

Answer ReadIni(const char *name, const char *section, const char *key) {
  char value[VD_PROFILE_LINE_SIZE] = "<untouched>";
  char error[512] = "<untouched>";
  Answer a;
  a.result = i_READ_INI(name, section, key, value, sizeof value, error, sizeof error);
  a.value = value;
  a.error = error;
  return a;
}

std::string Resolve(const std::string &path) {
  char buffer[VD_PROFILE_LINE_SIZE];
  snprintf(buffer, sizeof buffer, "%s", path.c_str());
  EXPECT_EQ(resolve_path(buffer), 1);
  return buffer;
}

class ReadIniTest : public ::testing::Test {
 protected:
  static std::unique_ptr<vdtest::TempDir> dir;
  static std::string ini;

  static void Register(const std::string &name, const std::string &data) {
#ifdef _WIN32
    vdtest::RunResult r = vdtest::Run({RegTool(), "add", "HKLM\\" + RegistryKey(), "/v", name,
                                       "/t", "REG_SZ", "/d", data, "/f"},
                                      {}, 30);
#else
    vdtest::RunResult r = vdtest::Run({vdtest::BinDir() + "/vd_reg", "add", kProductKey, "/v",
                                       name, "/t", "REG_SZ", "/d", data, "/f"},
                                      {"VD_REGISTRY=" + dir->file("registry.db")}, 30);
#endif
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  }
  static void Unregister(const std::string &name) {
#ifdef _WIN32
    vdtest::RunResult r =
        vdtest::Run({RegTool(), "delete", "HKLM\\" + RegistryKey(), "/v", name, "/f"}, {}, 30);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
#else
    (void)name;
#endif
  }

  static void SetUpTestSuite() {
    dir = std::make_unique<vdtest::TempDir>();
#ifdef _WIN32
    vdtest::SetEnv("VARDA_INI", RegistryKey());
#else
    vdtest::SetEnv("VD_REGISTRY", dir->file("registry.db").c_str());
    vdtest::UnsetEnv("VARDA_INI");
#endif
    ini = dir->file("vd.ini");
    vdtest::WriteFile(ini,
                      "[DEFAULT]\n"
                      "root=/opt/varda/\n"
                      "[Pathes]\n"
                      "gv_ro=%(root)ro/\n"
                      "gv_ro_bin=%(gv_ro)bin/\n"
                      "gv_long=" + std::string(1000, 'l') + "\n"
                      "[Params]\n"
                      "gv_db_type=OpenAccess\n");
    vdtest::WriteFile(dir->file("other.ini"), "[Params]\nwho=other\n");
    Register("VD_INI", ini);
    Register("OTHER_INI", dir->file("other.ini"));
    Register("GONE_INI", dir->file("gone.ini"));
    // One character more than the path's width.
    Register("LONG_INI", "/" + std::string(1023, 'p'));
    Register("BAD_INI", dir->file("bad.ini"));
    vdtest::WriteFile(dir->file("bad.ini"), "[S]\nno equals sign here\n");
  }
  static void TearDownTestSuite() {
#ifdef _WIN32
    vdtest::Run({RegTool(), "delete", "HKLM\\" + RegistryKey(), "/f"}, {}, 30);
    vdtest::UnsetEnv("VARDA_INI");
#else
    vdtest::UnsetEnv("VD_REGISTRY");
#endif
    dir.reset();
  }
};

std::unique_ptr<vdtest::TempDir> ReadIniTest::dir;
std::string ReadIniTest::ini;

TEST_F(ReadIniTest, ReadsTheFileTheRegistryNames) {
  struct Case {
    const char *name;
    const char *section;
    const char *key;
    Answer want;
  };
  const Case cases[] = {
      {nullptr, "[Pathes]", "gv_ro_bin", {1, "/opt/varda/ro/bin/", ""}},
      {"", "[params]", "GV_DB_TYPE", {1, "OpenAccess", ""}},
      {"VD_INI", "[Params]", "gv_db_type", {1, "OpenAccess", ""}},
      {"OTHER_INI", "[Params]", "who", {1, "other", ""}},
      {"NO_SUCH", "[Params]", "who", {0, "", "i_READ_INI: NO_SUCH"}},
      {"VD_INI", "[Params]", "nokey",
       {0, "", "i_READ_INI: i_GetPrivateProfileString: KEY NOT FOUND: nokey"}},
      {"GONE_INI", "[Params]", "who",
       {0, "", "i_READ_INI: i_GetPrivateProfileString: FILE NOT FOUND OR ACCESS PROBLEM: " +
                   dir->file("gone.ini") + "."}},
      // A path that would only fit cut is refused, not cut to another file.
      {"LONG_INI", "[Params]", "who", {0, "", "i_READ_INI: LONG_INI"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + " " + c.key);
    Answer a = ReadIni(c.name, c.section, c.key);
    EXPECT_EQ(a.result, c.want.result);
    EXPECT_EQ(a.value, c.want.value);
    EXPECT_EQ(a.error, c.want.error);
  }
}

TEST_F(ReadIniTest, WidthsOfValueNameAndInnerError) {
  // Value cut to size - 1; the byte past it untouched.
  char value[8 + 1];
  memset(value, '#', sizeof value);
  char error[64];
  ASSERT_EQ(i_READ_INI(nullptr, "[Pathes]", "gv_ro_bin", value, 8, error, sizeof error), 1);
  EXPECT_STREQ(value, "/opt/va");
  EXPECT_EQ(value[8], '#');

  // The inner error text is 256 bytes wide: 255 characters of it follow the prefix.
  const std::string deep = dir->file(std::string(400, 'd') + ".ini");
  Register("DEEP_INI", deep);
  const std::string inner =
      "i_GetPrivateProfileString: FILE NOT FOUND OR ACCESS PROBLEM: " + deep + ".";
  EXPECT_EQ(ReadIni("DEEP_INI", "[S]", "k").error, "i_READ_INI: " + inner.substr(0, 255));

  // A registry value name longer than its 255 characters is refused.
  const std::string longName(300, 'N');
  char small[20 + 1];
  memset(small, '#', sizeof small);
  EXPECT_EQ(i_READ_INI(longName.c_str(), "[S]", "k", value, 8, small, 20), 0);
  EXPECT_EQ(std::string(small), "i_READ_INI: NNNNNNN");
  EXPECT_EQ(small[20], '#');
}

TEST_F(ReadIniTest, ResolvePathThroughPathes) {
  EXPECT_EQ(Resolve("gv_ro_bin:varda.dll"), "/opt/varda/ro/bin/varda.dll");
  EXPECT_EQ(Resolve("GV_RO_BIN:sub:dir"), "/opt/varda/ro/bin/sub:dir");
  EXPECT_EQ(Resolve("gv_ro_bin:"), "/opt/varda/ro/bin/");
  EXPECT_EQ(Resolve("gv_ro_bin"), "/opt/varda/ro/bin/");
  // Unknown keys and results beyond a line's width leave the path alone.
  EXPECT_EQ(Resolve("gv_unknown:varda.dll"), "gv_unknown:varda.dll");
  EXPECT_EQ(Resolve("varda.dll"), "varda.dll");
  EXPECT_EQ(Resolve(""), "");
  const std::string tooLong = "gv_long:" + std::string(30, 'x');
  EXPECT_EQ(Resolve(tooLong), tooLong);
  EXPECT_EQ(Resolve("gv_long:" + std::string(23, 'x')),
            std::string(1000, 'l') + std::string(23, 'x'));
  EXPECT_EQ(resolve_path(nullptr), 1);
}

TEST_F(ReadIniTest, ParseIniGivesTheWholeFile) {
#ifdef _WIN32
  GTEST_SKIP() << "p_PARSE_INI is not built for Windows: iniparser has no Windows build";
#else
  char error[256] = "x";
  dictionary *d = p_PARSE_INI(nullptr, error, sizeof error);
  ASSERT_NE(d, nullptr) << error;
  EXPECT_STREQ(error, "");
  EXPECT_STREQ(iniparser_getstring(d, "params:gv_db_type", nullptr), "OpenAccess");
  EXPECT_STREQ(iniparser_getstring(d, "pathes:gv_ro", nullptr), "%(root)ro/");
  iniparser_freedict(d);

  vdtest::CaptureStdio cap;
  EXPECT_EQ(p_PARSE_INI("NO_SUCH", error, sizeof error), nullptr);
  EXPECT_STREQ(error, "i_GET_ROOT_FOR_INI: NO VARDA REGISTRY KEY FOUND: "
                      "HKEY_LOCAL_MACHINE\\Software\\Orvane Systems\\varda");
  EXPECT_EQ(p_PARSE_INI("GONE_INI", error, sizeof error), nullptr);
  EXPECT_EQ(std::string(error),
            "p_PARSE_INI: CANNOT LOAD INI FILE: " + dir->file("gone.ini") + ".");
  cap.Stop();
  EXPECT_EQ(cap.out() + cap.err(), "");

  EXPECT_EQ(p_PARSE_INI("LONG_INI", error, sizeof error), nullptr);
  EXPECT_STREQ(error, "p_PARSE_INI: INI FILE PATH TOO LONG: LONG_INI");
  // iniparser itself reports a syntax error on standard error.
  vdtest::CaptureStdio library;
  EXPECT_EQ(p_PARSE_INI("BAD_INI", error, sizeof error), nullptr);
  library.Stop();
  EXPECT_EQ(std::string(error),
            "p_PARSE_INI: CANNOT LOAD INI FILE: " + dir->file("bad.ini") + ".");
#endif
}

// Windows: the machine's registry cannot go; the test's key loses its
// VD_INI value instead, and the machine (the test's own Wine prefix) has no
// installation key to fall back on.
TEST_F(ReadIniTest, WithoutARegistryNothingIsFound) {
#ifdef _WIN32
  Unregister("VD_INI");
#else
  const std::string saved = getenv("VD_REGISTRY");
  vdtest::SetEnv("VD_REGISTRY", dir->file("missing.db").c_str());
#endif
  Answer a = ReadIni(nullptr, "[Pathes]", "gv_ro_bin");
  EXPECT_EQ(a.result, 0);
  EXPECT_EQ(a.error, "i_READ_INI: VD_INI");
  EXPECT_EQ(Resolve("gv_ro_bin:varda.dll"), "gv_ro_bin:varda.dll");
#ifdef _WIN32
  Register("VD_INI", ini);
#else
  vdtest::SetEnv("VD_REGISTRY", saved.c_str());
#endif
}

}  // namespace
