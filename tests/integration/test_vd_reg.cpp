// vd_reg as an administrator runs it: exact output and exit statuses.
#include <gtest/gtest.h>

#include "test_support.h"

#include <string>
#include <vector>

namespace {

const char kDone[] = "The operation completed successfully.\n";
const char kMissing[] = "ERROR: The system was unable to find the specified registry key or value.\n";
const char kSyntax[] = "ERROR: Invalid syntax. Type \"vd_reg /?\" for usage.\n";

// Every test gets its own temporary directory, so each starts without a registry database.
class VdReg : public ::testing::Test {
 protected:
  // args is taken by value so the binary can be put in front without touching the caller's vector;
  // VD_REGISTRY points the tool at the database inside this test's directory.
  vdtest::RunResult Reg(std::vector<std::string> args) {
    args.insert(args.begin(), vdtest::BinDir() + "/vd_reg");
    return vdtest::Run(args, {"VD_REGISTRY=" + m_dir.file("reg/registry.db")}, 30);
  }
  // Success means exit status 0, exactly the success text on standard output and nothing on
  // standard error.
  void ExpectDone(const std::vector<std::string> &args) {
    vdtest::RunResult r = Reg(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kDone);
    EXPECT_EQ(r.err, "");
  }
  vdtest::TempDir m_dir;
};

TEST_F(VdReg, AddThenQueryRoundTripsStringsAndDwords) {
  // Root names, key paths and type names are matched regardless of case, and a key keeps the
  // spelling it was first created with.
  ExpectDone({"add", "HKLM\\Software\\Orvane Systems\\varda", "/v", "VD_INI", "/t", "REG_SZ", "/d",
              "/opt/varda/var/ini/main.ini", "/f"});
  ExpectDone({"add", "HKEY_LOCAL_MACHINE\\SOFTWARE\\orvane systems\\VARDA", "/v", "Port", "/t",
              "REG_DWORD", "/d", "0x2C9A", "/f"});
  ExpectDone({"add", "hklm\\Software\\Orvane Systems\\varda", "/v", "Count", "/t", "reg_dword",
              "/d", "4294967295", "/f"});
  ExpectDone({"add", "HKLM\\Software\\Orvane Systems\\varda\\GLBV\\gv_ro_bin", "/ve", "/d",
              "/opt/varda/bin/", "/f"});
  ExpectDone({"add", "HKLM\\Software\\Orvane Systems\\varda\\Empty", "/f"});

  // Values come in the order they were added and are printed in lowercase hexadecimal (0x2C9A as
  // 0x2c9a); after a blank line come only the direct subkeys, Empty before GLBV although GLBV was
  // created first.
  vdtest::RunResult r = Reg({"query", "HKLM\\software\\orvane systems\\varda"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            "\n"
            "HKEY_LOCAL_MACHINE\\Software\\Orvane Systems\\varda\n"
            "    VD_INI    REG_SZ    /opt/varda/var/ini/main.ini\n"
            "    Port    REG_DWORD    0x2c9a\n"
            "    Count    REG_DWORD    0xffffffff\n"
            "\n"
            "HKEY_LOCAL_MACHINE\\Software\\Orvane Systems\\varda\\Empty\n"
            "HKEY_LOCAL_MACHINE\\Software\\Orvane Systems\\varda\\GLBV\n");
  EXPECT_EQ(r.err, "");

  // The value name is looked up regardless of case but shown as stored, Port.
  r = Reg({"query", "HKLM\\Software\\Orvane Systems\\varda", "/v", "port"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            "\nHKEY_LOCAL_MACHINE\\Software\\Orvane Systems\\varda\n"
            "    Port    REG_DWORD    0x2c9a\n\n");

  // /ve addresses the key's unnamed value, shown as (Default).
  r = Reg({"query", "HKLM\\Software\\Orvane Systems\\varda\\GLBV\\GV_RO_BIN", "/ve"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            "\nHKEY_LOCAL_MACHINE\\Software\\Orvane Systems\\varda\\GLBV\\gv_ro_bin\n"
            "    (Default)    REG_SZ    /opt/varda/bin/\n\n");

  r = Reg({"query", "HKLM\\Software\\Orvane Systems\\varda\\Empty"});
  EXPECT_EQ(r.exitCode, 0);
  // A key without values gives only its name between two empty lines.
  EXPECT_EQ(r.out, "\nHKEY_LOCAL_MACHINE\\Software\\Orvane Systems\\varda\\Empty\n\n");
}

TEST_F(VdReg, DeleteRemovesValuesAndKeys) {
  ExpectDone({"add", "HKLM\\Software\\A\\B", "/v", "x", "/d", "1", "/f"});
  ExpectDone({"add", "HKLM\\Software\\A", "/v", "y", "/d", "2", "/f"});
  // Y deletes the value stored as y.
  ExpectDone({"delete", "HKLM\\Software\\A", "/v", "Y", "/f"});
  vdtest::RunResult r = Reg({"query", "HKLM\\Software\\A", "/v", "y"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kMissing);
  // Deleting a key takes its subkey B with it; a second delete then finds nothing and fails.
  ExpectDone({"delete", "HKLM\\Software\\A", "/f"});
  r = Reg({"query", "HKLM\\Software\\A\\B"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, kMissing);
  r = Reg({"delete", "HKLM\\Software\\A", "/f"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, kMissing);
}

TEST_F(VdReg, WithoutForceAnExistingValueIsOnlyChangedOnYes) {
  ExpectDone({"add", "HKLM\\Software\\A", "/v", "x", "/d", "1", "/f"});
  // Standard input is empty: the answer is no.
  vdtest::RunResult r = Reg({"add", "HKLM\\Software\\A", "/v", "X", "/d", "2"});
  EXPECT_EQ(r.exitCode, 1);
  // The prompt uses the name as typed, X, and the cancellation follows on the same line because no
  // answer line was read.
  EXPECT_EQ(r.out, "Value X exists, overwrite(Yes/No)? The operation was cancelled by the user.\n");
  r = Reg({"delete", "HKLM\\Software\\A"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out,
            "Permanently delete the registry key HKEY_LOCAL_MACHINE\\Software\\A (Yes/No)? "
            "The operation was cancelled by the user.\n");
  r = Reg({"query", "HKLM\\Software\\A", "/v", "x"});
  // The value keeps both its data and its stored name x.
  EXPECT_EQ(r.out, "\nHKEY_LOCAL_MACHINE\\Software\\A\n    x    REG_SZ    1\n\n");
  // A new value needs no confirmation.
  ExpectDone({"add", "HKLM\\Software\\A", "/v", "new", "/d", "3"});
}

TEST_F(VdReg, MissingDatabaseIsNotFoundAndStaysMissing) {
  vdtest::RunResult r = Reg({"query", "HKLM\\Software"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kMissing);
  // A query does not create the database: the reg directory is still absent, so ls fails with
  // status 2.
  EXPECT_EQ(vdtest::Run({"/bin/ls", m_dir.file("reg")}).exitCode, 2);
}

TEST_F(VdReg, CorruptDatabaseIsReportedAndKept) {
  vdtest::Run({"/bin/mkdir", m_dir.file("reg")});
  // 2048 bytes that are not a database; the test ends by checking they are left unchanged.
  const std::string junk(2048, 'j');
  vdtest::WriteFile(m_dir.file("reg/registry.db"), junk);
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"query", "HKLM\\Software"},
        std::vector<std::string>{"add", "HKLM\\Software", "/v", "a", "/d", "b", "/f"},
        // Without /f the unreadable store is no reason to ask about overwriting.
        std::vector<std::string>{"add", "HKLM\\Software", "/v", "a", "/d", "b"}}) {
    vdtest::RunResult r = Reg(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ERROR: registry database '" + m_dir.file("reg/registry.db") +
                         "': file is not a database\n");
  }
  EXPECT_EQ(vdtest::ReadFile(m_dir.file("reg/registry.db")), junk);
}

// Each case must fail with status 1, print nothing on standard output and print exactly its
// message on standard error.
TEST_F(VdReg, BadInputIsRefusedWithAMessage) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, kSyntax},
      {{"add"}, kSyntax},
      {{"copy", "HKLM\\A"}, kSyntax},
      {{"add", "HKLM\\A", "/v"}, kSyntax},
      {{"add", "HKLM\\A", "/v", "x", "/v", "y"}, kSyntax},
      {{"add", "HKLM\\A", "/x"}, kSyntax},
      {{"add", "HKLM\\A", "/d", "no value name"}, kSyntax},
      {{"query", "HKLM\\A", "/d", "x"}, kSyntax},
      {{"add", "HKCU\\A", "/v", "x", "/f"}, "ERROR: Invalid key name: only HKLM\\ or HKEY_LOCAL_MACHINE\\ exist.\n"},
      {{"add", "HKLMX\\A", "/f"}, "ERROR: Invalid key name: only HKLM\\ or HKEY_LOCAL_MACHINE\\ exist.\n"},
      {{"add", "HKLM\\A", "/v", "x", "/t", "REG_BINARY", "/d", "00", "/f"},
       "ERROR: Unsupported type REG_BINARY: use REG_SZ or REG_DWORD.\n"},
      {{"add", "HKLM\\A", "/v", "x", "/t", "REG_DWORD", "/d", "12ab", "/f"},
       "ERROR: Invalid REG_DWORD data: 12ab\n"},
      {{"add", "HKLM\\A", "/v", "x", "/t", "REG_DWORD", "/d", "4294967296", "/f"},
       "ERROR: Invalid REG_DWORD data: 4294967296\n"},
      {{"add", "HKLM\\A", "/v", "x", "/t", "REG_DWORD", "/d", "-1", "/f"},
       "ERROR: Invalid REG_DWORD data: -1\n"},
      {{"add", "HKLM\\" + std::string(256, 'k'), "/f"},
       "ERROR: registry key name longer than 255 characters\n"},
      {{"add", "HKLM\\A\\\\B", "/f"}, "ERROR: registry key path has an empty component\n"},
  };
  for (const Case &c : cases) {
    std::string shown;
    // Each argument is cut to 24 characters, so the 256-character key name does not flood the
    // trace.
    for (const auto &a : c.args) shown += a.substr(0, 24) + " ";
    SCOPED_TRACE(shown);
    vdtest::RunResult r = Reg(c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // Usage goes to standard output with status 0, unlike the refusals above.
  vdtest::RunResult r = Reg({"/?"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("vd_reg query KEY"), std::string::npos);
}

} // namespace
