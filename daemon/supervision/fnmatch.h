// Wildcard matching of a whole text, as the process lookup applies it to the
// lines of the kill tool's listing.
//
// The matcher lives in a namespace of its own and is hidden: the C library has
// a function of the same name with other rules (two asterisks in a row, an
// unterminated bracket), and neither this program nor any library it loads
// may ever reach ours through the C name, or the C library's through ours.
#pragma once

#include "vd_api.h"

namespace vd_daemon {

// Flag bits.
constexpr int kFnmPathname = 1;     // a slash in the text only matches a slash in the pattern
constexpr int kFnmNoEscape = 2;     // the backslash is an ordinary character
constexpr int kFnmPeriod = 4;       // a leading dot only matches a dot in the pattern
constexpr int kFnmLeadingDir = 8;   // the pattern may match a leading part followed by a slash
constexpr int kFnmCaseFold = 16;    // letters compare without regard to case

constexpr int kFnmMatch = 0;
constexpr int kFnmNoMatch = 1;

// 0 when cpText matches cpPattern as a whole, 1 when not (also for a null
// argument).
VD_HIDDEN int fnmatch(const char *cpPattern, const char *cpText, int iFlags);

}  // namespace vd_daemon
