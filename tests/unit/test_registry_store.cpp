// The registry store: round trips, case rules, order, widths, and what a
// missing, corrupt or busy database does.
#include <gtest/gtest.h>

#include "test_support.h"

#include "platform/plat_error.h"
#include "platform/plat_registry.h"

#include <sqlite3.h>

#include <filesystem>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The fixture points the store, through VD_REGISTRY, at a database file inside a subdirectory that
// does not exist yet. Tests can therefore check whether the store creates the directory or the
// file.
class RegistryStore : public ::testing::Test {
 protected:
  void SetUp() override {
    m_db = m_dir.file("sub/registry.db");
    vdtest::SetEnv("VD_REGISTRY", m_db.c_str());
  }
  void TearDown() override { vdtest::UnsetEnv("VD_REGISTRY"); }

  bool Exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }
  // Get offers VD_REG_DATA_MAX bytes of a buffer that is one byte larger. The canary in the last
  // byte catches any write past the given size. A failing code is returned in angle brackets,
  // matching kNotFound and kFailed.
  std::string Get(const char *key, const char *name, int *type = nullptr) {
    char text[VD_REG_DATA_MAX + 1];
    text[VD_REG_DATA_MAX] = '#';  // canary
    VdRegValue v{};
    int rc = iPlatRegGetValue(key, name, &v, text, VD_REG_DATA_MAX);
    EXPECT_EQ(text[VD_REG_DATA_MAX], '#');
    // The type is passed back even when the read fails; it then comes from the zero-initialised
    // VdRegValue.
    if (type) *type = v.iType;
    return rc == VD_REG_OK ? std::string(text) : "<" + std::to_string(rc) + ">";
  }
  std::vector<std::string> Subkeys(const char *key) {
    std::vector<std::string> names;
    char name[VD_REG_NAME_MAX];
    // Enumeration counts up from index 0 and stops at the first code other than VD_REG_OK, so an
    // error ends the list just as the end of the subkeys does.
    for (int i = 0; iPlatRegEnumSubkey(key, i, name, sizeof name) == VD_REG_OK; ++i)
      names.push_back(name);
    return names;
  }
  std::vector<std::string> Values(const char *key) {
    std::vector<std::string> names;
    char name[VD_REG_NAME_MAX], text[VD_REG_DATA_MAX];
    VdRegValue v{};
    for (int i = 0;
         iPlatRegEnumValue(key, i, name, sizeof name, &v, text, sizeof text) == VD_REG_OK; ++i)
      names.push_back(std::string(name) + "=" + text);
    return names;
  }

  vdtest::TempDir m_dir;
  std::string m_db;
};

// These are the strings Get produces for a not-found and a failed read, built the same way Get
// formats a failing code.
const std::string kNotFound = "<" + std::to_string(VD_REG_NOT_FOUND) + ">";
const std::string kFailed = "<" + std::to_string(VD_REG_FAILED) + ">";

TEST_F(RegistryStore, StringsAndDwordsRoundTrip) {
  ASSERT_EQ(iPlatRegSetString("Software\\Orvane Systems\\varda", "VD_INI", "/opt/x/vd.ini"),
            VD_REG_OK);
  ASSERT_EQ(iPlatRegSetDword("Software\\Orvane Systems\\varda", "Count", 0xFFFFFFFFu), VD_REG_OK);
  ASSERT_EQ(iPlatRegSetString("Software\\Orvane Systems\\varda", "", "default"), VD_REG_OK);
  int type = 0;
  EXPECT_EQ(Get("Software\\Orvane Systems\\varda", "VD_INI", &type), "/opt/x/vd.ini");
  EXPECT_EQ(type, VD_REG_TYPE_SZ);
  // 0xFFFFFFFF reads back as "4294967295", so a DWORD is rendered as unsigned decimal text.
  EXPECT_EQ(Get("Software\\Orvane Systems\\varda", "Count", &type), "4294967295");
  EXPECT_EQ(type, VD_REG_TYPE_DWORD);
  EXPECT_EQ(Get("Software\\Orvane Systems\\varda", "", &type), "default");

  // Overwriting may change the type; the empty string is a value too.
  ASSERT_EQ(iPlatRegSetString("Software\\Orvane Systems\\varda", "Count", ""), VD_REG_OK);
  EXPECT_EQ(Get("Software\\Orvane Systems\\varda", "Count", &type), "");
  EXPECT_EQ(type, VD_REG_TYPE_SZ);
  VdRegValue v{};
  ASSERT_EQ(iPlatRegSetDword("Software\\Orvane Systems\\varda", "Count", 7), VD_REG_OK);
  // With a null text buffer of size 0 the call still fills iType and uiDword, so a DWORD can be
  // read without any text.
  ASSERT_EQ(iPlatRegGetValue("Software\\Orvane Systems\\varda", "Count", &v, nullptr, 0),
            VD_REG_OK);
  EXPECT_EQ(v.iType, VD_REG_TYPE_DWORD);
  EXPECT_EQ(v.uiDword, 7u);

  EXPECT_EQ(Get("Software\\Orvane Systems\\varda", "missing"), kNotFound);
  // A missing key gives the same not-found code as a missing value, and the last platform error is
  // left at ENOENT.
  EXPECT_EQ(Get("Software\\Orvane Systems\\none", "VD_INI"), kNotFound);
  EXPECT_EQ(iPlatLastError(), ENOENT);
}

// Writing the same key and value in another case updates the existing entry. Both listings and the
// display name keep the spelling used when the entry was first made.
TEST_F(RegistryStore, CaseIsIgnoredAndTheFirstSpellingKept) {
  ASSERT_EQ(iPlatRegSetString("Software\\Orvane Systems\\varda", "VD_INI", "a"), VD_REG_OK);
  ASSERT_EQ(iPlatRegSetString("SOFTWARE\\orvane systems\\VARDA", "vd_ini", "b"), VD_REG_OK);
  EXPECT_EQ(Get("software\\ORVANE SYSTEMS\\Varda", "Vd_Ini"), "b");
  EXPECT_EQ(Values("Software\\Orvane Systems\\varda"), std::vector<std::string>{"VD_INI=b"});
  EXPECT_EQ(Subkeys("SOFTWARE"), std::vector<std::string>{"Orvane Systems"});
  char display[VD_REG_KEY_MAX];
  // Leading and trailing backslashes are ignored when a key is opened, and display receives the
  // stored spelling of the key.
  ASSERT_EQ(iPlatRegOpenKey("\\software\\orvane SYSTEMS\\varda\\", display, sizeof display),
            VD_REG_OK);
  EXPECT_STREQ(display, "Software\\Orvane Systems\\varda");
}

TEST_F(RegistryStore, SubkeysComeInCaseInsensitiveNameOrder) {
  for (const char *name : {"b", "A", "c", "a2", "B1"})
    ASSERT_EQ(iPlatRegCreateKey((std::string("Root\\") + name).c_str()), VD_REG_OK);
  ASSERT_EQ(iPlatRegSetString("Root\\b\\deep", "x", "1"), VD_REG_OK);
  // The order is case-insensitive by name: "A" and "a2" come before "b" and "B1". Writing under
  // Root\b\deep adds a child to b only, not to Root.
  EXPECT_EQ(Subkeys("Root"), (std::vector<std::string>{"A", "a2", "b", "B1", "c"}));
  EXPECT_EQ(Subkeys("Root\\b"), std::vector<std::string>{"deep"});
  char name[VD_REG_NAME_MAX];
  // Index 5 lies past the five subkeys and -1 is negative; both report not found rather than
  // failure.
  EXPECT_EQ(iPlatRegEnumSubkey("Root", 5, name, sizeof name), VD_REG_NOT_FOUND);
  EXPECT_EQ(iPlatRegEnumSubkey("Root", -1, name, sizeof name), VD_REG_NOT_FOUND);
  // Values keep the order they were first written in.
  ASSERT_EQ(iPlatRegSetString("Root", "z", "1"), VD_REG_OK);
  ASSERT_EQ(iPlatRegSetString("Root", "a", "2"), VD_REG_OK);
  ASSERT_EQ(iPlatRegSetString("Root", "Z", "3"), VD_REG_OK);
  // "Z" overwrote "z" in place, so the value keeps both its first position and its first spelling,
  // which puts z=3 ahead of a=2.
  EXPECT_EQ(Values("Root"), (std::vector<std::string>{"z=3", "a=2"}));
}

TEST_F(RegistryStore, DeletesValuesAndWholeTrees) {
  ASSERT_EQ(iPlatRegSetString("A\\B\\C", "v", "1"), VD_REG_OK);
  ASSERT_EQ(iPlatRegSetString("A\\B", "v", "2"), VD_REG_OK);
  ASSERT_EQ(iPlatRegSetString("A\\Bx", "v", "3"), VD_REG_OK);
  ASSERT_EQ(iPlatRegSetString("A", "w", "4"), VD_REG_OK);

  // Deleting a value ignores case. A second delete of the same value reports not found. The value
  // of the child key C is untouched.
  EXPECT_EQ(iPlatRegDeleteValue("a\\b", "V"), VD_REG_OK);
  EXPECT_EQ(Get("A\\B", "v"), kNotFound);
  EXPECT_EQ(iPlatRegDeleteValue("A\\B", "v"), VD_REG_NOT_FOUND);
  EXPECT_EQ(Get("A\\B\\C", "v"), "1");

  // Deleting a key removes its whole subtree. "A\\Bx" only shares a prefix with "A\\B" and
  // survives, so keys match by whole components.
  EXPECT_EQ(iPlatRegDeleteKey("a\\B"), VD_REG_OK);
  EXPECT_EQ(iPlatRegOpenKey("A\\B", nullptr, 0), VD_REG_NOT_FOUND);
  EXPECT_EQ(iPlatRegOpenKey("A\\B\\C", nullptr, 0), VD_REG_NOT_FOUND);
  EXPECT_EQ(Get("A\\Bx", "v"), "3");
  EXPECT_EQ(Get("A", "w"), "4");
  // A re-created key starts empty: nothing of the old tree comes back.
  ASSERT_EQ(iPlatRegCreateKey("A\\B\\C"), VD_REG_OK);
  EXPECT_EQ(Get("A\\B\\C", "v"), kNotFound);

  EXPECT_EQ(iPlatRegDeleteKey("A\\Nothing"), VD_REG_NOT_FOUND);
  // The empty path cannot be deleted: the call fails, and the value of A is still there
  // afterwards.
  EXPECT_EQ(iPlatRegDeleteKey(""), VD_REG_FAILED);
  EXPECT_EQ(Get("A", "w"), "4");
}

// Reads and deletes against a missing database all report not found, and neither the file nor its
// parent directory is created.
TEST_F(RegistryStore, MissingDatabaseReadsAsNotFoundAndIsNotCreated) {
  char text[64];
  char name[64];
  EXPECT_EQ(iPlatRegGetValue("Software", "x", nullptr, text, sizeof text), VD_REG_NOT_FOUND);
  EXPECT_EQ(iPlatRegOpenKey("Software", nullptr, 0), VD_REG_NOT_FOUND);
  EXPECT_EQ(iPlatRegEnumSubkey("", 0, name, sizeof name), VD_REG_NOT_FOUND);
  EXPECT_EQ(iPlatRegDeleteValue("Software", "x"), VD_REG_NOT_FOUND);
  EXPECT_EQ(iPlatRegDeleteKey("Software"), VD_REG_NOT_FOUND);
  EXPECT_FALSE(Exists(m_dir.file("sub")));

  // An empty file is an empty database: still nothing to find.
  std::filesystem::create_directory(m_dir.file("sub"));
  // For a zero-length file a read still reports not found, and the file stays empty, so a read
  // writes nothing to it.
  vdtest::WriteFile(m_db, "");
  EXPECT_EQ(iPlatRegGetValue("Software", "x", nullptr, text, sizeof text), VD_REG_NOT_FOUND);
  EXPECT_EQ(vdtest::ReadFile(m_db), "");
}

TEST_F(RegistryStore, CorruptFileGivesAClearErrorAndStaysAsItWas) {
  std::filesystem::create_directory(m_dir.file("sub"));
  std::string junk;
  for (int i = 0; i < 64; ++i) junk += "this is no database at all ";
  vdtest::WriteFile(m_db, junk);
  char text[64];
  // A file that is not a database fails with VD_REG_FAILED instead of not found. The error text
  // carries the database library's message and the file's path. Writes and deletes fail the same
  // way, and the bytes of the file stay unchanged.
  EXPECT_EQ(iPlatRegGetValue("Software", "x", nullptr, text, sizeof text), VD_REG_FAILED);
  EXPECT_NE(std::string(cpPlatLastErrorText()).find("file is not a database"), std::string::npos)
      << cpPlatLastErrorText();
  EXPECT_NE(std::string(cpPlatLastErrorText()).find(m_db), std::string::npos);
  EXPECT_EQ(iPlatRegSetString("Software", "x", "1"), VD_REG_FAILED);
  EXPECT_EQ(iPlatRegDeleteKey("Software"), VD_REG_FAILED);
  EXPECT_NE(std::string(cpPlatLastErrorText()).find("file is not a database"), std::string::npos);
  EXPECT_EQ(vdtest::ReadFile(m_db), junk);
}

TEST_F(RegistryStore, InputBeyondTheWidthsIsRefused) {
  const std::string part255(255, 'k'), part256(256, 'k');
  // These are the largest inputs that are accepted: components of 255 characters, a path of 511
  // characters and a value name of 255 characters. Reading the name back in upper case shows that
  // case rules hold at full width.
  std::string longest = part255 + "\\" + part255;  // 511 characters
  EXPECT_EQ(iPlatRegSetString(longest.c_str(), std::string(255, 'n').c_str(), "v"), VD_REG_OK);
  EXPECT_EQ(Get(longest.c_str(), std::string(255, 'N').c_str()), "v");
  struct {
    std::string key, name, data;
  } refused[] = {
      {longest + "x", "n", "v"},                    // path of 512 characters
      {part256, "n", "v"},                          // one component of 256
      {"A\\\\B", "n", "v"},                         // an empty component
      {"A", std::string(256, 'n'), "v"},            // value name of 256
      {"A", "n", std::string(VD_REG_DATA_MAX, 'd')}, // data of 4096
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.key.substr(0, 20) + "|" + c.name.substr(0, 20));
    EXPECT_EQ(iPlatRegSetString(c.key.c_str(), c.name.c_str(), c.data.c_str()), VD_REG_FAILED);
    // Each refused write also sets a nonzero platform error.
    EXPECT_NE(iPlatLastError(), 0);
  }
  // Several of the refused writes used the valid key "A", yet none of them created it.
  EXPECT_EQ(iPlatRegOpenKey("A", nullptr, 0), VD_REG_NOT_FOUND);  // nothing half-made

  // A value that does not fit the caller's buffer is refused, not cut.
  ASSERT_EQ(iPlatRegSetString("A", "n", "12345678"), VD_REG_OK);
  char small[9];
  small[8] = '#';
  // Eight characters need nine bytes with the terminator: a size of 8 fails without touching the
  // canary, and a size of 9 succeeds.
  EXPECT_EQ(iPlatRegGetValue("A", "n", nullptr, small, 8), VD_REG_FAILED);
  EXPECT_EQ(small[8], '#');
  EXPECT_EQ(iPlatRegGetValue("A", "n", nullptr, small, 9), VD_REG_OK);
  EXPECT_STREQ(small, "12345678");
}

// Quotes and SQL text in key and value names are stored and found exactly as given. A different
// value name under the same key is still not found, and the other key keeps its data.
TEST_F(RegistryStore, SqlTextInNamesIsPlainData) {
  const char *key = "Software\\x'); DROP TABLE vd_value; --";
  ASSERT_EQ(iPlatRegSetString(key, "n' OR '1'='1", "it's"), VD_REG_OK);
  ASSERT_EQ(iPlatRegSetString("Software\\other", "n", "kept"), VD_REG_OK);
  EXPECT_EQ(Get(key, "n' OR '1'='1"), "it's");
  EXPECT_EQ(Get(key, "n"), kNotFound);
  EXPECT_EQ(Get("Software\\other", "n"), "kept");
}

// Children that write through the tool at the same time; all are reaped
// before the test ends, whatever happens.
class Children {
 public:
  // The destructor kills and reaps every child still listed, so an ASSERT that returns early
  // leaves no running child or zombie. Children already reaped by Wait are no longer in the list.
  ~Children() {
    for (pid_t pid : m_pids) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  void Add(pid_t pid) { m_pids.push_back(pid); }
  // Exit codes of all children; -1 for one killed at the deadline.
  std::vector<int> Wait(int seconds) {
    std::vector<int> codes;
    // This loop polls waitpid(-1, WNOHANG) every 10 ms until all listed children are reaped or the
    // deadline passes. Because the pid is -1, it reaps any child of this process, not only the
    // listed ones.
    for (int ms = 0; !m_pids.empty() && ms < seconds * 1000;) {
      int status = 0;
      pid_t pid = waitpid(-1, &status, WNOHANG);
      if (pid > 0) {
        std::erase(m_pids, pid);
        // A child that ended by a signal counts as -1.
        codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        continue;
      }
      usleep(10000);
      ms += 10;
    }
    // Each child still running at the deadline adds a -1. Such children stay in m_pids, so the
    // destructor kills them later.
    for (size_t i = 0; i < m_pids.size(); ++i) codes.push_back(-1);
    return codes;
  }

 private:
  std::vector<pid_t> m_pids;
};

// RunQuiet forks, sends stdout to /dev/null and runs argv[0] by its path, since execv does no PATH
// search. It returns the exit status, -1 if the fork fails or the child ends abnormally, and 127
// if the exec fails.
int RunQuiet(const std::vector<std::string> &argv) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open("/dev/null", O_WRONLY);
    dup2(fd, 1);
    std::vector<char *> args;
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RegistryStore, ConcurrentWritersFromSeveralProcessesLoseNothing) {
  const std::string tool = vdtest::BinDir() + "/vd_reg";
  // Six processes each make 15 writes to their own key and 15 to one shared DWORD, which comes to
  // 180 tool runs that contend for the same database.
  const int kProcs = 6, kWrites = 15;
  Children children;
  for (int p = 0; p < kProcs; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      for (int w = 0; w < kWrites; ++w) {
        std::string id = std::to_string(p) + "_" + std::to_string(w);
        failures += RunQuiet({tool, "add", "HKLM\\Software\\Load\\P" + std::to_string(p), "/v",
                              "w" + id, "/d", "d" + id, "/f"}) != 0;
        failures += RunQuiet({tool, "add", "HKLM\\Software\\Load", "/v", "shared", "/t",
                              "REG_DWORD", "/d", std::to_string(p), "/f"}) != 0;
      }
      // _exit ends the forked copy of the test without running the test framework's teardown or
      // exit handlers. The code is 1 if any of its tool runs failed.
      _exit(failures == 0 ? 0 : 1);
    }
    children.Add(pid);
  }
  for (int code : children.Wait(120)) EXPECT_EQ(code, 0);

  for (int p = 0; p < kProcs; ++p) {
    std::string key = "Software\\Load\\P" + std::to_string(p);
    std::vector<std::string> expected;
    for (int w = 0; w < kWrites; ++w) {
      std::string id = std::to_string(p) + "_" + std::to_string(w);
      expected.push_back("w" + id + "=d" + id);
    }
    // Every private key must hold all 15 values in the order they were written, which shows that
    // no write was lost or reordered.
    EXPECT_EQ(Values(key.c_str()), expected);
  }
  EXPECT_EQ(Subkeys("Software\\Load").size(), static_cast<size_t>(kProcs));
  std::string shared = Get("Software\\Load", "shared");
  // The shared value keeps whichever process wrote last, so it must be a single digit from 0 to 5.
  EXPECT_TRUE(shared.size() == 1 && shared[0] >= '0' && shared[0] < '0' + kProcs) << shared;
}

// A child holds an exclusive transaction for about 700 ms. Both the in-process read and the tool's
// write are expected to succeed, which means they wait for the lock to be released instead of
// failing at once.
TEST_F(RegistryStore, ReadersAndWritersWaitForAnotherProcesssLock) {
  ASSERT_EQ(iPlatRegSetString("Software", "before", "1"), VD_REG_OK);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Children children;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Holds the whole database locked for a while, as a slow writer would.
    sqlite3 *db = nullptr;
    if (sqlite3_open(m_db.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
      _exit(1);
    // The byte goes through the pipe only after BEGIN EXCLUSIVE succeeds, so the parent's read
    // starts while the lock is held.
    if (write(fds[1], "x", 1) != 1) _exit(1);
    usleep(700 * 1000);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    _exit(0);
  }
  children.Add(pid);
  close(fds[1]);
  char c = 0;
  ASSERT_EQ(read(fds[0], &c, 1), 1);
  close(fds[0]);
  EXPECT_EQ(Get("Software", "before"), "1");
  vdtest::RunResult r =
      vdtest::Run({vdtest::BinDir() + "/vd_reg", "add", "HKLM\\Software", "/v", "after", "/d",
                   "2", "/f"},
                  {"VD_REGISTRY=" + m_db});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (int code : children.Wait(60)) EXPECT_EQ(code, 0);
  // "after" follows "before", which shows that the tool's delayed write went through once the
  // child committed.
  EXPECT_EQ(Values("Software"), (std::vector<std::string>{"before=1", "after=2"}));
}

// A set VD_REGISTRY is used as the path. When it is unset or empty, the store falls back to its
// built-in default path.
TEST_F(RegistryStore, DefaultPathAndEnvironment) {
  EXPECT_EQ(std::string(cpPlatRegistryPath()), m_db);
  vdtest::UnsetEnv("VD_REGISTRY");
  EXPECT_STREQ(cpPlatRegistryPath(), "/var/lib/varda/registry.db");
  vdtest::SetEnv("VD_REGISTRY", "");
  EXPECT_STREQ(cpPlatRegistryPath(), "/var/lib/varda/registry.db");
}

} // namespace
