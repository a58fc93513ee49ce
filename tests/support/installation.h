// A complete installation in a temporary directory, made by the project's
// installation builder, and the environment its programs run with.
#pragma once

#include "test_support.h"

#include <string>
#include <vector>

namespace vdtest {

class Installation {
 public:
  // Extra arguments go to the builder (e.g. {"--on", "cronel,db"}).
  explicit Installation(const std::vector<std::string> &options = {});
  const std::string &root() const { return m_dir.path(); }
  std::string ro() const { return root() + "/ro/"; }
  std::string rw() const { return root() + "/rw/"; }
  std::string varda() const { return ro() + "bin/varda/"; }
  std::string vdIni() const { return rw() + "var/ini/vd.ini"; }
  std::string traceFile() const { return rw() + "var/log/lgc/vd_main.lgc"; }
  // "K=V" entries of env.sh.
  const std::vector<std::string> &env() const { return m_env; }
  // Runs the installed vd_main.exe with the installation's environment, in
  // its work directory.
  RunResult VdMain(const std::vector<std::string> &args,
                   const std::vector<std::string> &extraEnv = {}) const;
  // Sets the installation's environment in the calling process.
  void Export() const;

 private:
  TempDir m_dir;
  std::vector<std::string> m_env;
};

}  // namespace vdtest
