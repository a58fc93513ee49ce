// The file routines on a full disk, made with a file-size limit in a probe
// process: a write that cannot be finished fails with its message and
// leaves the old file byte for byte, and nothing beside it; the trace log
// skips its lines and leaves the caller's last error alone.
#include "test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using vdtest::ReadFile;
using vdtest::RunResult;
using vdtest::TempDir;
using vdtest::WriteFile;

const std::string kProbe = VD_FULL_DISK_PROBE;
constexpr int kLimit = 4096;

RunResult Probe(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {kProbe, std::to_string(kLimit)};
  argv.insert(argv.end(), args.begin(), args.end());
  return vdtest::Run(argv);
}

std::vector<std::string> Entries(const std::string &dir) {
  std::vector<std::string> out;
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return out;
  while (dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") out.push_back(name);
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// An INI file of about `size` bytes whose KEY line holds `value`.
std::string IniOfSize(size_t size, const std::string &value) {
  std::string s = "[DATA]\nKEY=" + value + "\n";
  for (int i = 0; s.size() + 100 <= size; ++i)
    s += "PAD" + std::to_string(1000 + i) + "=" + std::string(91, 'p') + "\n";
  return s;
}

TEST(FullDisk, IniKeyChangeFailsWithItsMessageAndLeavesTheFile) {
  struct Case {
    const char *what;
    size_t size;        // the file's size before
    std::string value;  // the new value
    bool fits;          // the new file stays within the limit
  } cases[] = {
      {"already past the limit", kLimit + 2000, "new", false},
      {"grows past the limit", kLimit - 50, std::string(120, 'n'), false},
      {"stays within", kLimit - 400, "new", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("vd.ini");
    const std::string before = IniOfSize(c.size, "old");
    WriteFile(path, before);
    RunResult r = Probe({"ini", path, "[DATA]", "KEY=" + c.value});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    if (c.fits) {
      EXPECT_EQ(r.out, "rc=0\n");
      EXPECT_EQ(ReadFile(path), IniOfSize(c.size, c.value));
    } else {
      EXPECT_EQ(r.out, "Could not write " + path + "\nrc=-1\n");
      EXPECT_EQ(ReadFile(path), before);
    }
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"vd.ini"});
  }
}

TEST(FullDisk, PidFileWriteFailsCleanlyAndKeepsTheOldFile) {
  std::vector<std::string> tooBig = {"[PID_VD_MAIN]", "STATUS=ONLINE"};
  for (int i = 0; i < 400; ++i)  // about 5 KiB
    tooBig.push_back("job" + std::to_string(i) + "=" + std::to_string(40000 + i));
  const std::string old = "[PID_VD_MAIN]\nSTATUS=HALT\n";
  for (bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "replacing" : "creating");
    TempDir dir;
    const std::string path = dir.file("vd_main.pid");
    if (exists) WriteFile(path, old);
    std::vector<std::string> args = {"pid", path};
    args.insert(args.end(), tooBig.begin(), tooBig.end());
    RunResult r = Probe(args);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "iPidFile() COULD NOT WRITE '" + path + "': File too large\nrc=-1\n");
    EXPECT_EQ(Entries(dir.path()),
              exists ? std::vector<std::string>{"vd_main.pid"} : std::vector<std::string>{});
    if (exists) {
      EXPECT_EQ(ReadFile(path), old);
    }
    // Within the limit the same write goes through.
    r = Probe({"pid", path, "[PID_VD_MAIN]", "STATUS=ONLINE"});
    EXPECT_EQ(r.out, "rc=0\n");
    EXPECT_EQ(ReadFile(path), "[PID_VD_MAIN]\nSTATUS=ONLINE\n");
  }
}

// A line that would cross the limit is not begun: no cut line is left, and
// the process goes on with the failure it was reporting.
TEST(FullDisk, TraceLogSkipsLinesSilently) {
  for (size_t room : {size_t{0}, size_t{10}, size_t{200}}) {
    SCOPED_TRACE("room " + std::to_string(room));
    TempDir dir;
    const std::string path = dir.file("vd_main.lgc");
    const std::string before(kLimit - room, 'x');
    WriteFile(path, before);
    RunResult r = Probe({"trace", path, "20"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "1234: the caller's own failure\n1234: the caller's own failure\n");
    const std::string after = ReadFile(path);
    ASSERT_EQ(after.compare(0, before.size(), before), 0);
    const std::string added = after.substr(before.size());
    // Only whole lines, as many as fit.
    size_t lines = static_cast<size_t>(std::count(added.begin(), added.end(), '\n'));
    EXPECT_TRUE(added.empty() || added.back() == '\n') << added;
    EXPECT_EQ(lines > 0, room == 200) << added;
    EXPECT_LE(after.size(), static_cast<size_t>(kLimit));
  }
}

}  // namespace
