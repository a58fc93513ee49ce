// The contents the crash writer puts into its files, shared by the writer
// and the test that kills it, so the test knows every whole version a
// reader may find. A version is named by the writer's tag and a number.
#pragma once

#include <string>
#include <vector>

namespace vdtest {

constexpr int kCrashVersions = 10;

// Big enough that a write takes many system calls, so kills land inside it.
constexpr int kIniPadLines = 400;
constexpr int kPidJobLines = 300;

inline std::string CrashValue(const std::string &tag, int n) {
  std::string v = tag + std::to_string(n) + "-";
  v.resize(200, 'v');
  return v;
}

// The INI file: the key in the middle, so a file cut anywhere differs.
inline std::string CrashIni(const std::string &value) {
  std::string s = "[DATA]\n";
  for (int i = 0; i < kIniPadLines; ++i) {
    if (i == kIniPadLines / 2) s += "KEY=" + value + "\n";
    s += "PAD" + std::to_string(i) + "=" + std::string(200, 'p') + "\n";
  }
  return s;
}

// Lines of a full PID file (without line ends).
inline std::vector<std::string> CrashPidLines(const std::string &tag, int n) {
  std::vector<std::string> lines = {"[PID_VD_MAIN]", "STATUS=ONLINE"};
  for (int i = 0; i < kPidJobLines; ++i)
    lines.push_back("job" + std::to_string(i) + "=" + tag + std::to_string(n));
  return lines;
}

inline std::string CrashPidFile(const std::string &tag, int n) {
  std::string s;
  for (const std::string &line : CrashPidLines(tag, n)) s += line + "\n";
  return s;
}

inline const char kCrashPidHalt[] = "[PID_VD_MAIN]\nSTATUS=HALT\n";

}  // namespace vdtest
