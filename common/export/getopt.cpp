#include "vd_getopt.h"

#include <cstring>

// Defined here with default visibility: in a process that loads the library
// these are the only optarg, optind and opterr, shared with the C library's
// getopt_long, which reaches them through the same global names.
extern "C" {
char *optarg = nullptr;
int optind = 1;
int opterr = 1;
}

namespace {

// Where the scan stands inside a group such as "-abc": the argument and the
// index of its next option character (0: not inside a group). A caller that
// moves optind to another argument or hands over another vector starts afresh.
const char *s_cpGroup = nullptr;
size_t s_iNext = 0;

bool bInsideGroup(const char *cpArg) {
  return s_iNext > 0 && cpArg == s_cpGroup && strlen(cpArg) > s_iNext;
}

// Starts the group at cpArg; false when cpArg ends the scan.
bool bStartGroup(const char *cpArg) {
  if (cpArg[0] != '-' && cpArg[0] != '/') return false;
  if (cpArg[1] == '\0') {
    // A group without options: "/" is the other prefix's "-". Were "/" an
    // operand, it would be the only one that begins with '/'.
    ++optind;
    return false;
  }
  if (strcmp(cpArg, "--") == 0) {
    ++optind;
    return false;
  }
  s_cpGroup = cpArg;
  s_iNext = 1;
  return true;
}

void vLeaveGroup() {
  ++optind;
  s_iNext = 0;
}

} // namespace

int getopt(int iArgc, char *const cpArgv[], const char *cpOptions) VD_GETOPT_NOTHROW {
  optarg = nullptr;
  if (optind <= 0) {
    optind = 1;
    s_iNext = 0;
  }
  if (cpArgv == nullptr || optind >= iArgc || cpArgv[optind] == nullptr) return -1;
  const char *cpArg = cpArgv[optind];
  if (!bInsideGroup(cpArg) && !bStartGroup(cpArg)) return -1;

  const unsigned char c = static_cast<unsigned char>(cpArg[s_iNext++]);
  const bool bGroupEnds = cpArg[s_iNext] == '\0';
  const char *cpSpec = c == ':' || cpOptions == nullptr ? nullptr : strchr(cpOptions, c);

  if (cpSpec != nullptr && cpSpec[1] == ':') {
    if (!bGroupEnds) {
      optarg = const_cast<char *>(cpArg + s_iNext);
      vLeaveGroup();
      return c;
    }
    vLeaveGroup();
    if (optind >= iArgc || cpArgv[optind] == nullptr) return opterr != 0 ? '?' : c;
    optarg = cpArgv[optind++];
    return c;
  }

  if (bGroupEnds) vLeaveGroup();
  if (c == ':') return opterr > 0 ? '?' : ':';
  if (cpSpec == nullptr) return opterr != 0 ? '?' : c;
  return c;
}
