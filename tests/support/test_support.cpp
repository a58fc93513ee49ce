#include "test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace vdtest {

// The dot is on purpose: installations made here live below a directory
// with a dot, as real ones may ("/opt/varda-1.2"), and must still find
// their programs by the ".exe" names.
TempDir::TempDir() : m_path(MakeUniqueDir(TempBase(), "vdtest.")) {}

// Windows keeps a file that a program just ended had open for a moment
// (its output files, for one), and a directory holding it cannot go yet.
TempDir::~TempDir() {
  for (int i = 0; i < 50; ++i) {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
    if (!ec) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string ListDir(const std::string &path) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(path, ec))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string &n : names) out += n + "\n";
  return out;
}

void WriteFile(const std::string &path, const std::string &content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

RunResult Run(const std::vector<std::string> &argv, const std::vector<std::string> &env,
              int timeoutSeconds, const std::string &cwd) {
  RunResult r;
  TempDir streams;
  StartOptions opts;
  opts.env = env;
  opts.cwd = cwd;
  opts.stdoutPath = streams.file("out");
  opts.stderrPath = streams.file("err");
  Process p = StartProcess(argv, opts);
  if (!p.Started()) return r;
  r.started = true;
  if (!WaitProcessEnded(p, timeoutSeconds * 1000, &r.exitCode)) {
    r.timedOut = true;
    KillProcess(p);
    if (!WaitProcessEnded(p, 60 * 1000, &r.exitCode)) r.exitCode = kStillRunning;
  }
  ReleaseProcess(p);
  r.out = ReadFile(opts.stdoutPath);
  r.err = ReadFile(opts.stderrPath);
  return r;
}

CaptureStdio::CaptureStdio() {
  const int savedError = SystemError();  // of the code under test, not ours
  m_dir = MakeUniqueDir(TempBase(), "vdcap.");
  fflush(stdout);
  fflush(stderr);
  m_savedOut = RedirectStdStream(1, m_dir + kDirSep + "out");
  m_savedErr = RedirectStdStream(2, m_dir + kDirSep + "err");
  m_active = true;
  RestoreSystemError(savedError);
}

void CaptureStdio::Stop() {
  if (!m_active) return;
  const int savedError = SystemError();
  fflush(stdout);
  fflush(stderr);
  RestoreStdStream(1, m_savedOut);
  RestoreStdStream(2, m_savedErr);
  m_out = ReadFile(m_dir + kDirSep + "out");
  m_err = ReadFile(m_dir + kDirSep + "err");
  std::error_code ec;
  std::filesystem::remove_all(m_dir, ec);
  m_active = false;
  RestoreSystemError(savedError);
}

CaptureStdio::~CaptureStdio() { Stop(); }

std::string BinDir() { return VD_BIN_DIR; }
std::string LibDir() { return VD_LIB_DIR; }

bool Has(const std::string &text, const std::string &what) {
  return text.find(what) != std::string::npos;
}

std::string LastLine(const std::string &text) {
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  size_t n = t.rfind('\n');
  return n == std::string::npos ? t : t.substr(n + 1);
}

}  // namespace vdtest

// ---- The stand-in tool.
namespace vdtest {

std::string StandinTool() { return BinDir() + kDirSep + "standin_tool" + kExeSuffix; }

void StandinCopy(const std::string &path, const std::vector<std::string> &steps) {
  std::filesystem::copy_file(StandinTool(), path,
                             std::filesystem::copy_options::overwrite_existing);
  MakeExecutable(path);
  std::string text;
  for (const std::string &step : steps) text += step + "\n";
  WriteFile(path + ".steps", text);
}

}  // namespace vdtest
