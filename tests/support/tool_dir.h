// A programs directory for tests: programs under installation names, and
// stand-in programs (copies of a test program) for the listing and kill tools.
//
// Its path holds no dot: the child-process pipe appends ".exe" to a program
// path without any dot, so "<dir>/vd_kill" must name "<dir>/vd_kill.exe".
#pragma once

#include "portable.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vdtest {

class ToolDir {
 public:
  // cpInfix goes into the directory's name (a blank or a quote tests
  // quoting; it must not hold a dot or a slash).
  explicit ToolDir(const char *cpInfix = "") {
    std::string base = TempBase();
#ifndef _WIN32
    if (base.find('.') != std::string::npos) base = "/tmp";
#endif
    m_path = MakeUniqueDir(base, std::string("vdtools") + cpInfix);
  }
  ~ToolDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  ToolDir(const ToolDir &) = delete;
  ToolDir &operator=(const ToolDir &) = delete;

  const std::string &path() const { return m_path; }
  // The directory with its trailing slash, as the daemon's fields hold it.
  std::string slashed() const { return m_path + kDirSep; }
  std::string file(const std::string &name) const { return m_path + kDirSep + name; }

  // An executable /bin/sh script with the given body (POSIX only: Windows
  // runs no such scripts by name).
  void Script(const std::string &name, const std::string &body) const {
    const std::string path = file(name);
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << "#!/bin/sh\n" << body;
    }
    MakeExecutable(path);
  }

  // A copy of the program at from under the name name, executable.
  void Copy(const std::string &from, const std::string &name) const {
    std::filesystem::copy_file(from, file(name),
                               std::filesystem::copy_options::overwrite_existing);
    MakeExecutable(file(name));
  }

 private:
  std::string m_path;
};

// Single-quoted for /bin/sh.
inline std::string ShellQuote(const std::string &s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace vdtest
