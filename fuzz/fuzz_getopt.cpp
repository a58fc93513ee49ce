// getopt on an argument vector split out of the input:
// "<flags><options>\x01<arg 1>\x01<arg 2>...". The scan runs to its end
// (bounded: every call consumes a character or ends it); after every call
// optind lies within 1..argc and optarg is null or points into an argument,
// and each result is the one the documented rules give. A scan may be cut
// short and started again by setting optind to 1 (or 0): it then gives the
// same results from the start.
#include "fuzz_check.h"
#include "vd_getopt.h"

#include <string>
#include <vector>

namespace {

constexpr int kMaxArgs = 24;

// The documented scanner, state kept apart from the real one.
struct Model {
  int iInd = 1;
  size_t iPos = 0;  // inside a group: the next option character
  const char *cpArg = nullptr;

  int iNext(int iArgc, char *const *argv, const char *cpOpts, int iErr) {
    cpArg = nullptr;
    if (iInd >= iArgc) return -1;
    const char *a = argv[iInd];
    if (iPos == 0) {
      if (a[0] != '-' && a[0] != '/') return -1;
      if (a[1] == '\0') {
        // "-" and "/" alike: a group with no options ends the scan.
        ++iInd;
        return -1;
      }
      if (strcmp(a, "--") == 0) {
        ++iInd;
        return -1;
      }
      iPos = 1;
    }
    const unsigned char c = static_cast<unsigned char>(a[iPos++]);
    const bool bEnds = a[iPos] == '\0';
    const char *cpSpec = c == ':' ? nullptr : strchr(cpOpts, c);
    if (cpSpec != nullptr && cpSpec[1] == ':') {
      const size_t iAt = iPos;
      ++iInd, iPos = 0;
      if (!bEnds) {
        cpArg = a + iAt;
        return c;
      }
      if (iInd >= iArgc) return iErr != 0 ? '?' : c;
      cpArg = argv[iInd++];
      return c;
    }
    if (bEnds) ++iInd, iPos = 0;
    if (c == ':') return iErr > 0 ? '?' : ':';
    if (cpSpec == nullptr) return iErr != 0 ? '?' : c;
    return c;
  }
};

bool bPointsIntoArgument(const char *cp, int iArgc, char *const *argv) {
  for (int i = 0; i < iArgc; ++i)
    if (cp >= argv[i] && cp <= argv[i] + strlen(argv[i])) return true;
  return false;
}

// Runs the scan from the start for at most iStop calls (-1: to its end);
// false when it ended.
bool bScan(int iArgc, char *const *argv, const char *cpOpts, int iErr, bool bZero, int iStop,
           size_t iBound) {
  optind = bZero ? 0 : 1;
  opterr = iErr;
  Model m;
  for (size_t iCall = 0;; ++iCall) {
    if (iStop >= 0 && iCall == static_cast<size_t>(iStop)) return true;
    FUZZ_CHECK(iCall <= iBound);
    const int iRc = getopt(iArgc, argv, cpOpts);
    const int iRef = m.iNext(iArgc, argv, cpOpts, iErr);
    FUZZ_CHECK(optind >= 1 && optind <= iArgc);
    FUZZ_CHECK(optarg == nullptr || bPointsIntoArgument(optarg, iArgc, argv));
    FUZZ_CHECK(iRc == iRef);
    FUZZ_CHECK(optind == m.iInd);
    FUZZ_CHECK(optarg == m.cpArg);
    if (iRc == -1) return false;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *ucpData, size_t iLen) {
  if (iLen < 2) return 0;
  const unsigned char ucFlags = ucpData[0];
  std::vector<char> store(iLen);
  const char *cpp[kMaxArgs + 1];
  const int n = iSplitInput(ucpData + 1, iLen - 1, '\x01', store.data(), cpp, kMaxArgs + 1);
  const char *cpOpts = cpp[0];
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>("prog"));
  for (int i = 1; i < n; ++i) argv.push_back(const_cast<char *>(cpp[i]));
  const int iArgc = static_cast<int>(argv.size());
  argv.push_back(nullptr);
  // opterr 1, 0 or -1: '?' and ':' depend on its sign.
  const int iErr = (ucFlags & 3) == 0 ? 0 : (ucFlags & 3) == 1 ? -1 : 1;
  const bool bZero = (ucFlags & 4) != 0;
  // Each call uses up an option character or an argument.
  const size_t iBound = iLen + 2;

  bScan(iArgc, argv.data(), cpOpts, iErr, bZero, -1, iBound);
  // Cut short after some calls, then a new scan from the start.
  const int iStop = ucFlags >> 3;
  if (iStop > 0 && bScan(iArgc, argv.data(), cpOpts, iErr, bZero, iStop, iBound))
    // A scan cut short may stand inside a group, where optind = 1 cannot be
    // told from going on: a new scan there starts with optind = 0.
    bScan(iArgc, argv.data(), cpOpts, iErr, true, -1, iBound);
  optind = 1;
  opterr = 1;
  return 0;
}
