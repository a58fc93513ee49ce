#include "installation.h"

#include "portable.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace vdtest {

Installation::Installation(const std::vector<std::string> &options) {
  std::vector<std::string> argv = {"bash", std::string(VD_SOURCE_DIR) + "/scripts/make-installation.sh",
                                   m_dir.path(), "--bin", BinDir()};
  argv.insert(argv.end(), options.begin(), options.end());
  RunResult r = Run(argv, {}, 120);
  if (r.exitCode != 0) throw std::runtime_error("installation builder failed: " + r.out + r.err);
  std::istringstream in(ReadFile(m_dir.path() + "/env.sh"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("export ", 0) != 0) continue;
    std::string kv = line.substr(7);
    size_t eq = kv.find('=');
    std::string value = kv.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
      value = value.substr(1, value.size() - 2);
    m_env.push_back(kv.substr(0, eq) + "=" + value);
  }
}

RunResult Installation::VdMain(const std::vector<std::string> &args,
                               const std::vector<std::string> &extraEnv) const {
  std::vector<std::string> argv = {varda() + "vd_main.exe"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = m_env;
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  return Run(argv, env, 60, rw() + "var/work");
}

void Installation::Export() const {
  for (const std::string &kv : m_env) {
    size_t eq = kv.find('=');
    SetEnv(kv.substr(0, eq), kv.substr(eq + 1));
  }
}

}  // namespace vdtest
