#include "test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vdtest {

TempDir::TempDir() {
  // The dot is on purpose: installations made here live below a directory
  // with a dot, as real ones may ("/opt/varda-1.2"), and must still find
  // their programs by the ".exe" names.
  const char *base = getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vdtest.XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_path = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string &path, const std::string &content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

static std::string Slurp(int fd) {
  std::string s;
  lseek(fd, 0, SEEK_SET);
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}

RunResult Run(const std::vector<std::string> &argv, const std::vector<std::string> &env,
              int timeoutSeconds, const std::string &cwd) {
  RunResult r;
  char outTmpl[] = "/tmp/vdrun.out.XXXXXX";
  char errTmpl[] = "/tmp/vdrun.err.XXXXXX";
  int fdOut = mkstemp(outTmpl), fdErr = mkstemp(errTmpl);
  unlink(outTmpl);
  unlink(errTmpl);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fdOut, 1);
    dup2(fdErr, 2);
    int fdNull = open("/dev/null", O_RDONLY);
    dup2(fdNull, 0);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    for (const auto &e : env) putenv(strdup(e.c_str()));
    std::vector<char *> args;
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  for (;;) {
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = Slurp(fdOut);
  r.err = Slurp(fdErr);
  close(fdOut);
  close(fdErr);
  return r;
}

CaptureStdio::CaptureStdio() {
  fflush(stdout);
  fflush(stderr);
  char outTmpl[] = "/tmp/vdcap.out.XXXXXX";
  char errTmpl[] = "/tmp/vdcap.err.XXXXXX";
  int fdOut = mkstemp(outTmpl), fdErr = mkstemp(errTmpl);
  m_outPath = outTmpl;
  m_errPath = errTmpl;
  m_savedOut = dup(1);
  m_savedErr = dup(2);
  dup2(fdOut, 1);
  dup2(fdErr, 2);
  close(fdOut);
  close(fdErr);
  m_active = true;
}

void CaptureStdio::Stop() {
  if (!m_active) return;
  fflush(stdout);
  fflush(stderr);
  dup2(m_savedOut, 1);
  dup2(m_savedErr, 2);
  close(m_savedOut);
  close(m_savedErr);
  m_out = ReadFile(m_outPath);
  m_err = ReadFile(m_errPath);
  unlink(m_outPath.c_str());
  unlink(m_errPath.c_str());
  m_active = false;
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
