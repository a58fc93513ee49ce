// A complete installation in a temporary directory, and the environment its
// programs run with. On Linux the project's installation builder makes it
// (a bash script); on Windows, where the test runs without bash, the same
// tree is written here, with the builder's options, Windows paths in its
// INI files and its entries in the machine's registry.
#pragma once

#include "test_support.h"

#include <string>
#include <vector>

namespace vdtest {

// A path below a directory given with '/' between its parts, in the
// platform's own form (the daemon shows paths as it built them).
std::string NativePath(const std::string &path);

// What a program wrote in text mode (a standard stream, a log it appends
// to), with the CR LF line ends of Windows text mode read as "\n"
// (unchanged on Linux).
std::string UnixLineEnds(const std::string &text);

// A path of the build host (as CMake gives it) as the test can open it:
// Wine shows the build host's files as drive Z:.
std::string HostPath(const std::string &path);

// A program of the build (name without suffix), by the path the test can
// start it by.
std::string BuildProgram(const std::string &name);

// The text of an INI file ("vd.ini", "debug.ini", "sms.ini") of the
// installation the builder's options make, with its Java directory: what
// the Windows installation writes, and what a Linux test holds the
// builder's own files to, so the two installations stay the same.
std::string InstallationIni(const std::vector<std::string> &options, const std::string &name,
                            const std::string &javaBin);

class Installation {
 public:
  // Options as the builder takes them (e.g. {"--on", "cronel,db"}).
  explicit Installation(const std::vector<std::string> &options = {});
  ~Installation();
  Installation(const Installation &) = delete;
  Installation &operator=(const Installation &) = delete;
  const std::string &root() const { return m_dir.path(); }
  std::string ro() const { return root() + NativePath("/ro/"); }
  std::string rw() const { return root() + NativePath("/rw/"); }
  std::string varda() const { return ro() + NativePath("bin/varda/"); }
  std::string javaBin() const { return root() + NativePath("/java/bin/"); }
  // The program the Java runtime runs as the GUI server.
  std::string javaStandin() const { return javaBin() + "java.standin" + kExeSuffix; }
  std::string vdIni() const { return rw() + NativePath("var/ini/vd.ini"); }
  std::string traceFile() const { return rw() + NativePath("var/log/lgc/vd_main.lgc"); }
  std::string workDir() const { return rw() + NativePath("var/work"); }
  // "K=V" entries of the environment its programs need.
  const std::vector<std::string> &env() const { return m_env; }
  // Runs the installed vd_main.exe with the installation's environment, in
  // its work directory; its output as UnixLineEnds gives it.
  RunResult VdMain(const std::vector<std::string> &args,
                   const std::vector<std::string> &extraEnv = {}) const;
  // Sets the installation's environment in the calling process.
  void Export() const;
#ifdef _WIN32
  // Takes the installation's entries out of the machine's registry, or puts
  // them back (on Linux a test names another registry file instead).
  void Unregister() const;
  void Register() const;
#endif

 private:
  TempDir m_dir;
  std::vector<std::string> m_env;
};

}  // namespace vdtest
