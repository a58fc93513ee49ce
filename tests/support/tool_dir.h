// A programs directory for tests: programs under installation names, and
// scripts that stand in for listing and kill tools.
//
// Its path holds no dot: the child-process pipe appends ".exe" to a program
// path without any dot, so "<dir>/vd_kill" must name "<dir>/vd_kill.exe".
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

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
    const char *cpBase = getenv("TMPDIR");
    std::string base = (cpBase && *cpBase && !strchr(cpBase, '.')) ? cpBase : "/tmp";
    std::string tmpl = base + "/vdtools" + cpInfix + "XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = buf.data();
  }
  ~ToolDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  ToolDir(const ToolDir &) = delete;
  ToolDir &operator=(const ToolDir &) = delete;

  const std::string &path() const { return m_path; }
  // The directory with its trailing slash, as the daemon's fields hold it.
  std::string slashed() const { return m_path + "/"; }
  std::string file(const std::string &name) const { return m_path + "/" + name; }

  // An executable shell script cpName with the given body.
  void Script(const std::string &name, const std::string &body) const {
    const std::string path = file(name);
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << "#!/bin/sh\n" << body;
    }
    chmod(path.c_str(), 0755);
  }

  // A copy of the program at from under the name name, executable.
  void Copy(const std::string &from, const std::string &name) const {
    std::filesystem::copy_file(from, file(name),
                               std::filesystem::copy_options::overwrite_existing);
    chmod(file(name).c_str(), 0755);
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
