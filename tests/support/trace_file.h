// Sends the trace log of the test's process to a file of its own for the
// life of the object, so a test can read the lines a routine wrote.
#pragma once

#include "test_support.h"
#include "vd_trace.h"

#include <cstdio>
#include <string>

namespace vdtest {

class TraceFile {
 public:
  explicit TraceFile(int iLevel = 3) : m_savedLevel(iFileLevel) {
    snprintf(m_savedFile, sizeof m_savedFile, "%s", szTraceFile);
    iFileLevel = iLevel;
    snprintf(szTraceFile, sizeof szTraceFile, "%s", m_dir.file("trace.lgc").c_str());
  }
  ~TraceFile() {
    iFileLevel = m_savedLevel;
    snprintf(szTraceFile, sizeof szTraceFile, "%s", m_savedFile);
  }
  TraceFile(const TraceFile &) = delete;
  TraceFile &operator=(const TraceFile &) = delete;

  std::string Text() const { return ReadFile(m_dir.file("trace.lgc")); }
  // Whether a whole line with this text was written (after its time stamp
  // and pid).
  bool Has(const std::string &line) const {
    return Text().find("] " + line + "\n") != std::string::npos;
  }

 private:
  TempDir m_dir;
  int m_savedLevel;
  char m_savedFile[sizeof szTraceFile];
};

}  // namespace vdtest
