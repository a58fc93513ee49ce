// The exported registry readers: results, error texts, the order of the
// product keys and the trace lines of the general reader.
#include <gtest/gtest.h>

#include "test_support.h"

#include "vd_registry.h"
#include "vd_trace.h"

#include "platform/plat_registry.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class RegistryReaders : public ::testing::Test {
 protected:
  void SetUp() override { vdtest::UnsetEnv("VARDA_INI"); }
  void TearDown() override {
    vdtest::UnsetEnv("VARDA_INI");
    iConsoleLevel = 0;
    iFileLevel = 3;
    szTraceFile[0] = '\0';
  }
  vdtest::TempDir m_dir;
  vdtest::OwnRegistry m_registry{m_dir.path()};
};

// Each step of the general reader is checked: keys and value names match regardless of case, a
// DWORD comes back as decimal text, and each failing step is reported both by its return code and
// by a line in the trace file.
TEST_F(RegistryReaders, GetRegValueReadsStringsAndReportsEachStep) {
  ASSERT_EQ(iPlatRegSetString("Software\\Orvane Systems\\varda", "VD_INI", "/opt/vd.ini"),
            VD_REG_OK);
  ASSERT_EQ(iPlatRegSetDword("Software\\Orvane Systems\\varda", "Num", 42), VD_REG_OK);
  ASSERT_EQ(iPlatRegSetString("Software\\Orvane Systems\\varda", "Long",
                              std::string(VD_REG_VALUE_SIZE, 'x').c_str()),
            VD_REG_OK);
  // File level 3 together with a trace file path makes iGetRegValue write its step lines; the end
  // of the test reads those lines back from the temporary directory.
  iFileLevel = 3;
  snprintf(szTraceFile, sizeof szTraceFile, "%s", m_dir.file("trace.lgc").c_str());

  // The byte just past VD_REG_VALUE_SIZE holds a '#' canary. After the oversized read it shows
  // that the reader never wrote beyond the size it was given.
  char out[VD_REG_VALUE_SIZE + 1];
  out[VD_REG_VALUE_SIZE] = '#';
  EXPECT_EQ(iGetRegValue(HKEY_LOCAL_MACHINE, "software\\orvane systems\\VARDA", "vd_ini", REG_SZ,
                         out),
            0);
  EXPECT_STREQ(out, "/opt/vd.ini");
  EXPECT_EQ(iGetRegValue(HKEY_LOCAL_MACHINE, "Software\\Orvane Systems\\varda", "Num", REG_SZ, out),
            0);
  EXPECT_STREQ(out, "42");
  // The two failing steps have separate codes: -1 when the key cannot be opened, -2 when the key
  // opens but the value is missing or too large for the output.
  EXPECT_EQ(iGetRegValue(HKEY_LOCAL_MACHINE, "Software\\Nothing", "VD_INI", REG_SZ, out), -1);
  EXPECT_EQ(iGetRegValue(HKEY_LOCAL_MACHINE, "Software\\Orvane Systems\\varda", "none", REG_SZ,
                         out),
            -2);
  // 512 characters do not fit the 512 bytes: not read, not overrun.
  EXPECT_EQ(iGetRegValue(HKEY_LOCAL_MACHINE, "Software\\Orvane Systems\\varda", "Long", REG_SZ,
                         out),
            -2);
  EXPECT_EQ(out[VD_REG_VALUE_SIZE], '#');
  // The same key and value under a different root handle fail at opening the key, so the result is
  // -1 even though the value exists.
  EXPECT_EQ(iGetRegValue(reinterpret_cast<VdRegRoot>(static_cast<intptr_t>(0x80000001)), "Software\\Orvane Systems\\varda",
                         "VD_INI", REG_SZ, out),
            -1);

  // The trace names the key and the value exactly as the caller spelled them, and it records each
  // failed open or query together with its error code.
  const std::string trace = vdtest::ReadFile(m_dir.file("trace.lgc"));
  EXPECT_NE(trace.find("iGetRegValue() cpKey 'software\\orvane systems\\VARDA', cpVar 'vd_ini'"),
            std::string::npos);
  EXPECT_NE(trace.find("iGetRegValue() RegOpenKeyEx returned error '2'"), std::string::npos);
  EXPECT_NE(trace.find("iGetRegValue() RegQueryValueEx returned error '2'"), std::string::npos);
}

// i_GET_REG_VALUE returns 1 and fills the output on success. On failure it returns 0, empties the
// output and writes a message naming the full key path and the value.
TEST_F(RegistryReaders, GetRegValueCopiesOrWritesTheErrorText) {
  ASSERT_EQ(iPlatRegSetString("Software\\Orvane\\varda", "VD_INI", "/opt/a/vd.ini"), VD_REG_OK);
  char out[32], error[128];
  EXPECT_EQ(i_GET_REG_VALUE("Software\\Orvane\\varda", "VD_INI", out, sizeof out, error,
                            sizeof error),
            1);
  EXPECT_STREQ(out, "/opt/a/vd.ini");

  // "old" is written first, so the check below proves that a failed read clears the output instead
  // of leaving stale text in it.
  strcpy(out, "old");
  EXPECT_EQ(i_GET_REG_VALUE("Software\\Orvane\\varda", "REZIDIV_INI", out, sizeof out, error,
                            sizeof error),
            0);
  EXPECT_STREQ(out, "");
  EXPECT_STREQ(error,
               "i_GET_REG_VALUE: registry HKEY_LOCAL_MACHINE\\Software\\Orvane\\varda - "
               "REZIDIV_INI not found");

  // A value longer than the output does not fit the read either.
  EXPECT_EQ(i_GET_REG_VALUE("Software\\Orvane\\varda", "VD_INI", out, 13, error, sizeof error), 0);
  // The size must leave room for the terminator: "/opt/a/vd.ini" has 13 characters, so a size of
  // 13 fails and 14 succeeds.
  EXPECT_EQ(i_GET_REG_VALUE("Software\\Orvane\\varda", "VD_INI", out, 14, error, sizeof error), 1);
  EXPECT_STREQ(out, "/opt/a/vd.ini");

  // The error text is cut to its buffer.
  char small[17];
  // The array has 17 bytes but only 16 are offered. The message is cut to 15 characters plus a
  // terminator, "i_GET_REG_VALUE", and the canary at index 16 stays untouched.
  small[16] = '#';
  EXPECT_EQ(i_GET_REG_VALUE("X", "Y", out, sizeof out, small, 16), 0);
  EXPECT_STREQ(small, "i_GET_REG_VALUE");
  EXPECT_EQ(small[16], '#');
  EXPECT_EQ(i_GET_REG_VALUE("X", "Y", out, 0, error, sizeof error), 0);
  EXPECT_STREQ(error, "i_GET_REG_VALUE: ERROR TO ALLOCATE MEMORY FOR cpFile");
}

// In the two failing cases the message names a different product key depending on whether
// VARDA_INI is set.
TEST_F(RegistryReaders, RootForIniTriesTheProductKeysInOrder) {
  struct Case {
    const char *varda_ini;   // null: unset
    const char *orvane;      // value under Software\Orvane\varda, null: none
    const char *systems;     // value under Software\Orvane Systems\varda
    const char *env_value;   // value under the key $VARDA_INI names
    int result;
    const char *path;
    const char *error;
  } cases[] = {
      {nullptr, nullptr, "/s/vd.ini", nullptr, 1, "/s/vd.ini", ""},
      {nullptr, "/o/vd.ini", "/s/vd.ini", nullptr, 1, "/o/vd.ini", ""},
      {"Software\\Mine", "/o/vd.ini", "/s/vd.ini", "/m/vd.ini", 1, "/m/vd.ini", ""},
      {"Software\\Mine", nullptr, "/s/vd.ini", nullptr, 1, "/s/vd.ini", ""},
      {nullptr, nullptr, nullptr, nullptr, 0, "",
       "i_GET_ROOT_FOR_INI: NO VARDA REGISTRY KEY FOUND: HKEY_LOCAL_MACHINE\\Software\\Orvane "
       "Systems\\varda"},
      {"Software\\Mine", nullptr, nullptr, nullptr, 0, "",
       "i_GET_ROOT_FOR_INI: NO VARDA REGISTRY KEY FOUND: HKEY_LOCAL_MACHINE\\Software\\Orvane\\varda"},
  };
  for (const Case &c : cases) {
    // The scoped trace tags each failure with the VARDA_INI setting and the two product key values
    // of that case, "-" standing for none.
    SCOPED_TRACE(std::string(c.varda_ini ? c.varda_ini : "-") + " " + (c.orvane ? c.orvane : "-") +
                 " " + (c.systems ? c.systems : "-"));
    // Deleting the whole Software tree starts each case from an empty registry, so values left by
    // an earlier case cannot satisfy a later one.
    iPlatRegDeleteKey("Software");
    if (c.varda_ini)
      vdtest::SetEnv("VARDA_INI", c.varda_ini);
    else
      vdtest::UnsetEnv("VARDA_INI");
    if (c.orvane) iPlatRegSetString("Software\\Orvane\\varda", "VD_INI", c.orvane);
    if (c.systems) iPlatRegSetString("Software\\Orvane Systems\\varda", "VD_INI", c.systems);
    if (c.env_value) iPlatRegSetString(c.varda_ini, "VD_INI", c.env_value);
    // path starts as "old" so that a failed lookup must visibly overwrite it with the empty
    // string.
    char path[64] = "old", error[160] = "old";
    EXPECT_EQ(i_GET_ROOT_FOR_INI("VD_INI", path, sizeof path, error, sizeof error), c.result);
    EXPECT_STREQ(path, c.path);
    if (c.result == 0) {
      EXPECT_STREQ(error, c.error);
    }
  }
}

// A VARDA_INI key name of 128 characters ("Software\\" plus 119) is passed over, and the lookup
// falls back to the product key; a name of 127 characters is still used.
TEST_F(RegistryReaders, RootForIniSkipsAVardaIniKeyTooLongToHold) {
  const std::string key = "Software\\" + std::string(119, 'k');  // 128 characters
  ASSERT_EQ(iPlatRegSetString(key.c_str(), "VD_INI", "/long/vd.ini"), VD_REG_OK);
  ASSERT_EQ(iPlatRegSetString("Software\\Orvane Systems\\varda", "VD_INI", "/s/vd.ini"), VD_REG_OK);
  vdtest::SetEnv("VARDA_INI", key.c_str());
  char path[64], error[160];
  EXPECT_EQ(i_GET_ROOT_FOR_INI("VD_INI", path, sizeof path, error, sizeof error), 1);
  EXPECT_STREQ(path, "/s/vd.ini");
  vdtest::SetEnv("VARDA_INI", key.substr(0, 127).c_str());
  ASSERT_EQ(iPlatRegSetString(key.substr(0, 127).c_str(), "VD_INI", "/127/vd.ini"), VD_REG_OK);
  EXPECT_EQ(i_GET_ROOT_FOR_INI("VD_INI", path, sizeof path, error, sizeof error), 1);
  EXPECT_STREQ(path, "/127/vd.ini");
}

} // namespace
