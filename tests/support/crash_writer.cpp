// Writes one file over and over, as the daemon does, until it is killed:
//
//   crash_writer ini|pid PATH TAG [COUNT]
//
// ini: changes KEY of section [DATA] through the file library; pid: replaces
// the PID file with a full job list and with the halt record by turns. The
// versions cycle through those of crash_versions.h under TAG. COUNT writes
// (default: without end). Exits 1 at the first write that fails, naming
// its error on standard error.
#include "crash_versions.h"

#include "daemon/supervision/pidfile.h"
#include "platform/plat_error.h"
#include "vd_inifile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool bWriteIni(const char *cpPath, const std::string &tag, long l) {
  const std::string text = "KEY=" + vdtest::CrashValue(tag, static_cast<int>(l % vdtest::kCrashVersions));
  return iChangeIniKey(cpPath, "[DATA]", text.c_str()) == 0;
}

bool bWritePid(const char *cpPath, const std::string &tag, long l) {
  if (l % 2 == 1) return iPidFileHalt(cpPath) == 0;
  const std::vector<std::string> lines =
      vdtest::CrashPidLines(tag, static_cast<int>(l / 2 % vdtest::kCrashVersions));
  std::vector<const char *> cps;
  for (const std::string &line : lines) cps.push_back(line.c_str());
  return iPidFileReplace(cpPath, cps.data(), static_cast<int>(cps.size())) == 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 4) return 2;
  const bool bIni = strcmp(argv[1], "ini") == 0;
  const long lCount = argc > 4 ? atol(argv[4]) : -1;
  for (long l = 0; lCount < 0 || l < lCount; ++l) {
    if (!(bIni ? bWriteIni(argv[2], argv[3], l) : bWritePid(argv[2], argv[3], l))) {
      fprintf(stderr, "crash_writer: write %ld failed: error %d: %s\n", l, iPlatLastError(),
              cpPlatLastErrorText());
      return 1;
    }
  }
  return 0;
}
