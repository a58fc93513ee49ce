// Paths by the rules of both styles: roots, file names, the directory test
// and the join with folding the child-process pipes resolve programs with.
#include "common/path_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Table-driven tests of the path rules in both styles, run the same on every platform: each case
// array pairs an input with its expected root length, base name, directory flag or joined result,
// and a loop checks every row, naming the input when a row fails; only the last test depends on
// the platform's own style.
TEST(PathRules, RootsOfBothStyles) {
  struct Case {
    const char *path;
    VdPathStyle style;
    // Count of leading characters that make up the root, e.g. the UNC path
    // "\\server\share\dir\x.exe" has 2+6+1+5+1 = 15 root characters, and POSIX "///usr" counts all
    // three slashes.
    size_t root;
  } cases[] = {
      {"/usr/bin", kVdPathPosix, 1},
      {"///usr", kVdPathPosix, 3},
      {"usr/bin", kVdPathPosix, 0},
      {"C:\\x", kVdPathPosix, 0},
      {"\\\\server\\share", kVdPathPosix, 0},
      {"", kVdPathPosix, 0},
      {"C:\\Program Files\\x", kVdPathWindows, 3},
      {"c:/x", kVdPathWindows, 3},
      {"C:x", kVdPathWindows, 2},  // drive-relative: rooted at the drive
      {"C:", kVdPathWindows, 2},
      {"\\\\server\\share\\dir\\x.exe", kVdPathWindows, 15},
      {"//server/share", kVdPathWindows, 14},
      {"\\\\server", kVdPathWindows, 8},
      {"\\x", kVdPathWindows, 1},
      {"x\\y", kVdPathWindows, 0},
      {"1:\\x", kVdPathWindows, 0},  // not a drive letter
  };
  for (const Case &c : cases)
    EXPECT_EQ(iPathRootLength(c.path, c.style), c.root) << c.path << " style " << c.style;
}

TEST(PathRules, FileNamesAndDirectoryParts) {
  struct Case {
    const char *path;
    VdPathStyle style;
    // What follows the last separator of the style: empty when the path ends in one, or is only a
    // root.
    const char *base;
    // A drive prefix alone counts as a directory part, as "C:vd_kill.exe" shows.
    bool hasDir;
  } cases[] = {
      {"vd_kill.exe", kVdPathPosix, "vd_kill.exe", false},
      {"bin/vd_kill.exe", kVdPathPosix, "vd_kill.exe", true},
      {"/opt/varda-1.2/bin/", kVdPathPosix, "", true},
      {"bin\\vd_kill.exe", kVdPathPosix, "bin\\vd_kill.exe", false},
      {"bin\\vd_kill.exe", kVdPathWindows, "vd_kill.exe", true},
      {"C:vd_kill.exe", kVdPathWindows, "vd_kill.exe", true},
      {"\\\\server\\share", kVdPathWindows, "", true},
      {"a/b\\c", kVdPathWindows, "c", true},
      {"tlist", kVdPathWindows, "tlist", false},
  };
  for (const Case &c : cases) {
    EXPECT_STREQ(cpPathBaseName(c.path, c.style), c.base) << c.path;
    EXPECT_EQ(bPathHasDirectory(c.path, c.style), c.hasDir) << c.path;
  }
}

TEST(PathRules, JoinFoldsDotsNeverAboveTheRoot) {
  struct Case {
    const char *base;
    const char *name;
    VdPathStyle style;
    // Dots are folded and ".." stops at the root: "/opt" plus "../../../x" gives "/x"; a rooted
    // name replaces the base.
    const char *full;
  } cases[] = {
      {"/opt/varda/bin", "vd_kill.exe", kVdPathPosix, "/opt/varda/bin/vd_kill.exe"},
      {"/opt/varda/bin/", "../lib/./x", kVdPathPosix, "/opt/varda/lib/x"},
      {"/opt", "../../../x", kVdPathPosix, "/x"},
      {"/opt", "/usr//bin/", kVdPathPosix, "/usr/bin/"},
      {"/", ".", kVdPathPosix, "/"},
      {"C:\\varda\\bin", "vd_kill.exe", kVdPathWindows, "C:\\varda\\bin\\vd_kill.exe"},
      {"C:\\varda\\bin", "..\\..\\..\\x", kVdPathWindows, "C:\\x"},
      {"C:\\varda\\bin", "D:/tools/./x.exe", kVdPathWindows, "D:\\tools\\x.exe"},
      {"C:\\varda\\bin", "\\\\srv\\share\\..\\x", kVdPathWindows, "\\\\srv\\share\\x"},
      {"\\\\srv\\share\\bin", "..", kVdPathWindows, "\\\\srv\\share\\"},
      {"C:\\varda", "sub\\", kVdPathWindows, "C:\\varda\\sub\\"},
      {"C:", "x", kVdPathWindows, "C:\\x"},
  };
  for (const Case &c : cases) {
    // 64 bytes hold every expected result in the table.
    char sz[64];
    ASSERT_EQ(iPathJoinFold(c.base, c.name, sz, sizeof sz, c.style), 0) << c.base << " + " << c.name;
    EXPECT_STREQ(sz, c.full) << c.base << " + " << c.name;
  }
}

TEST(PathRules, JoinRefusesWhatDoesNotFit) {
  char sz[12];
  // "/opt/abcdef" is 11 characters plus the terminator, exactly the 12 bytes of sz; one more
  // character gets -1.
  EXPECT_EQ(iPathJoinFold("/opt", "abcdef", sz, sizeof sz, kVdPathPosix), 0);
  EXPECT_STREQ(sz, "/opt/abcdef");
  EXPECT_EQ(iPathJoinFold("/opt", "abcdefg", sz, sizeof sz, kVdPathPosix), -1);
  // "\\server\share\x" needs 16 characters, so it cannot fit in 12 bytes.
  EXPECT_EQ(iPathJoinFold("\\\\server\\share", "x", sz, sizeof sz, kVdPathWindows), -1);
}

TEST(PathRules, ThePlatformStyleIsTheDefault) {
  // A backslash is a separator only under the Windows style; a forward slash is one in both
  // styles.
  EXPECT_EQ(bPathSeparator('\\'), kPlatPathStyle == kVdPathWindows);
  EXPECT_TRUE(bPathSeparator('/'));
}

}  // namespace
