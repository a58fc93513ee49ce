// A stand-in for any small program a test has the code under test run: a
// listing tool, an alarm program, a piped child. Built for both platforms,
// so a test copies it under the name it needs instead of writing a shell
// script.
//
// What it does is a list of steps, run in order. Each step is one word,
// "NAME" or "NAME:VALUE". The steps come from the file "<own path>.steps"
// beside the program (one step a line), when there is one: then the command
// line is left to the caller as data, as a real program's would be.
// Otherwise every command-line argument is a step.
//
// In TEXT values "\n", "\r", "\t", "\\" and "\xHH" stand for those bytes. The
// standard streams carry bytes as they are: a line end is LF on Windows too.
//   out:TEXT         writes TEXT to standard output
//   line:TEXT        writes TEXT and a line end to standard output
//   err:TEXT         writes TEXT to standard error (standard output is
//                    flushed first, so the order holds on a shared pipe);
//                    ends with 121 when standard error takes no writing
//   repeat:N:TEXT    writes TEXT N times to standard output
//   seq:N            writes the lines 1 to N
//   args             writes each command-line argument as "[ARG]" and a
//                    line end
//   log-args:FILE    appends the program's name (no directory, no ".exe")
//                    and each argument, each followed by '|', and a line end
//   echo-line:TEXT   reads one line of standard input and writes TEXT, the
//                    line (without its end) and a line end
//   cat              copies standard input to standard output, line by line
//   close-out        closes standard output and standard error (later
//                    writes to them are dropped)
//   pid, ppid        writes its own, or its parent's, process id and a line
//                    end
//   touch:FILE       creates FILE (empty)
//   sleep:SECONDS    sleeps (decimals allowed)
//   exit:N           ends at once with exit status N
// At the end of the steps it exits with 0. A step it does not know ends it
// with 120 and a message on standard error; a file it cannot write, with 122.
#include "portable.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kUnknownStep = 120;
constexpr int kNoErrorStream = 121;
constexpr int kNoFile = 122;

std::string sDecode(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    if (c == 'n') {
      out += '\n';
    } else if (c == 'r') {
      out += '\r';
    } else if (c == 't') {
      out += '\t';
    } else if (c == 'x' && i + 2 < s.size()) {
      out += static_cast<char>(strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += c;  // "\\" and anything else: the character itself
    }
  }
  return out;
}

std::string sProgramName(const char *cpArgv0) {
  std::string name = cpArgv0;
  const size_t iSlash = name.find_last_of("/\\");
  if (iSlash != std::string::npos) name.erase(0, iSlash + 1);
  if (name.size() > 4 && (name.compare(name.size() - 4, 4, ".exe") == 0 ||
                          name.compare(name.size() - 4, 4, ".EXE") == 0))
    name.erase(name.size() - 4);
  return name;
}

// Set by close-out: the standard streams are gone, later writes to them
// are dropped.
bool gbClosed = false;

void vWrite(FILE *fp, const std::string &text) {
  if (gbClosed && (fp == stdout || fp == stderr)) return;
  fwrite(text.data(), 1, text.size(), fp);
}

}  // namespace

int main(int argc, char **argv) {
  vdtest::BinaryStdStreams();
  std::vector<std::string> steps;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::ifstream stepFile(vdtest::OwnProgramPath() + ".steps", std::ios::binary);
  if (stepFile) {
    for (std::string line; std::getline(stepFile, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) steps.push_back(line);
    }
  } else {
    steps = args;
  }

  for (const std::string &step : steps) {
    const size_t iColon = step.find(':');
    const std::string name = step.substr(0, iColon);
    const std::string value = iColon == std::string::npos ? "" : step.substr(iColon + 1);
    if (name == "out") {
      vWrite(stdout, sDecode(value));
    } else if (name == "line") {
      vWrite(stdout, sDecode(value) + "\n");
    } else if (name == "err") {
      if (gbClosed) continue;
      fflush(stdout);
      vWrite(stderr, sDecode(value));
      if (fflush(stderr) != 0 || ferror(stderr)) return kNoErrorStream;
    } else if (name == "repeat") {
      const size_t iSecond = value.find(':');
      const long n = atol(value.substr(0, iSecond).c_str());
      const std::string text = iSecond == std::string::npos ? "" : sDecode(value.substr(iSecond + 1));
      for (long i = 0; i < n; ++i) vWrite(stdout, text);
    } else if (name == "seq") {
      const long n = atol(value.c_str());
      for (long i = 1; i <= n; ++i) vWrite(stdout, std::to_string(i) + "\n");
    } else if (name == "args") {
      for (const std::string &a : args) vWrite(stdout, "[" + a + "]\n");
    } else if (name == "log-args") {
      FILE *fp = fopen(value.c_str(), "ab");
      if (fp == nullptr) return kNoFile;
      vWrite(fp, sProgramName(argv[0]) + "|");
      for (const std::string &a : args) vWrite(fp, a + "|");
      vWrite(fp, "\n");
      fclose(fp);
    } else if (name == "echo-line") {
      if (!gbClosed) fflush(stdout);
      std::string line;
      for (int c; (c = fgetc(stdin)) != EOF && c != '\n';) line += static_cast<char>(c);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      vWrite(stdout, sDecode(value) + line + "\n");
    } else if (name == "cat") {
      // Byte by byte, each line passed on as soon as it is complete: a
      // caller may wait for its line back before it writes the next.
      if (!gbClosed) fflush(stdout);
      for (int c; (c = fgetc(stdin)) != EOF;) {
        vWrite(stdout, std::string(1, static_cast<char>(c)));
        if (c == '\n' && !gbClosed) fflush(stdout);
      }
    } else if (name == "close-out") {
      if (!gbClosed) {
        fclose(stdout);
        fclose(stderr);
      }
      gbClosed = true;
    } else if (name == "pid") {
      vWrite(stdout, std::to_string(vdtest::OwnPid()) + "\n");
    } else if (name == "ppid") {
      vWrite(stdout, std::to_string(vdtest::ParentPid()) + "\n");
    } else if (name == "touch") {
      FILE *fp = fopen(value.c_str(), "wb");
      if (fp == nullptr) return kNoFile;
      fclose(fp);
    } else if (name == "sleep") {
      if (!gbClosed) fflush(stdout);
      std::this_thread::sleep_for(std::chrono::duration<double>(atof(value.c_str())));
    } else if (name == "exit") {
      if (!gbClosed) fflush(stdout);
      return atoi(value.c_str());
    } else {
      vWrite(stderr, "standin_tool: unknown step '" + step + "'\n");
      return kUnknownStep;
    }
  }
  return 0;
}
