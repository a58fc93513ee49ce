#include "daemon/config/process_end.h"

#include "vd_trace.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// Set by the service thread, read by whichever thread ends the process.
std::atomic<bool> gbTraceEnd{false};

} // namespace

void vTraceProcessEnd(bool bOn) { gbTraceEnd.store(bOn); }

void vEndProcess(int iStatus) {
  if (gbTraceEnd.load()) vTrace(1, "vEndProcess() THE PROCESS ENDS WITH STATUS %d", iStatus);
  fflush(stdout);
  fflush(stderr);
  // exit() would run the static destructors while the dispatcher, pipe and
  // reaper threads still use what they destroy.
  std::_Exit(iStatus);
}
