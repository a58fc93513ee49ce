// Helpers shared by the tests: temporary directories, running programs and
// capturing what they print.
#pragma once

#include "portable.h"

#include <string>
#include <vector>

namespace vdtest {

// A fresh directory below TempBase(), removed with its contents when
// the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return m_path; }
  std::string file(const std::string &name) const { return m_path + kDirSep + name; }

 private:
  std::string m_path;
};

std::string ReadFile(const std::string &path);
// The names in a directory, sorted, each with a line end (as "ls -A" prints
// them).
std::string ListDir(const std::string &path);
void WriteFile(const std::string &path, const std::string &content);

// How a run ended. On Windows every int, -1 included, is an exit code, so a
// start that failed and a run that had to be killed are told by their flags,
// not by exitCode alone.
struct RunResult {
  bool started = false;
  bool timedOut = false;  // killed after the time-out
  int exitCode = -1;      // the status it ended with (-1 too when it did not start)
  std::string out;
  std::string err;
};

// Runs argv[0] with the given arguments and extra environment ("K=V"),
// capturing both streams; kills it after timeoutSeconds. exitCode is -1 when
// it could not start.
RunResult Run(const std::vector<std::string> &argv, const std::vector<std::string> &env = {},
              int timeoutSeconds = 60, const std::string &cwd = "");

// Captures what the calling process writes to stdout and stderr meanwhile.
class CaptureStdio {
 public:
  CaptureStdio();
  ~CaptureStdio();
  // Stops capturing (idempotent) and returns what was written.
  void Stop();
  const std::string &out() const { return m_out; }
  const std::string &err() const { return m_err; }

 private:
  int m_savedOut = -1, m_savedErr = -1;
  std::string m_dir, m_out, m_err;
  bool m_active = false;
};

// Whether text holds what; the last line of text without its line end.
bool Has(const std::string &text, const std::string &what);
std::string LastLine(const std::string &text);

std::string BinDir();
std::string LibDir();

}  // namespace vdtest

// ---- The stand-in tool (standin_tool.cpp).
namespace vdtest {

// Its path in the build.
std::string StandinTool();
// A copy of it at path (the file's full name, ".exe" included on Windows)
// that runs the given steps whatever its command line.
void StandinCopy(const std::string &path, const std::vector<std::string> &steps);

}  // namespace vdtest
