// Paths as text, by the rules of a path style (platform/plat_fs.h): which
// characters separate, where a path's root ends, where its file name begins.
// The platform's own style is the default; the other is there for tests and
// for texts that name paths of the other system.
#pragma once

#include "platform/plat_fs.h"

#include <cstddef>

// True when c separates the components of a path.
bool bPathSeparator(char c, VdPathStyle eStyle = kPlatPathStyle);
// The separator the style writes.
char cPathSeparator(VdPathStyle eStyle = kPlatPathStyle);
// Length of the root of cpPath, separators after it included; 0 for a
// relative path. POSIX: the leading '/'s. Windows: "C:" with the separators
// that follow (a drive without one, "C:name", counts as rooted at that
// drive), "\\server\share" with the separators that follow, or the leading
// separators of a path on the current drive.
size_t iPathRootLength(const char *cpPath, VdPathStyle eStyle = kPlatPathStyle);
// True when cpPath has a directory part or a root: it is not looked up on
// the search path.
bool bPathHasDirectory(const char *cpPath, VdPathStyle eStyle = kPlatPathStyle);
// The file name of cpPath: what follows its last separator and its root
// (empty when it ends with a separator).
const char *cpPathBaseName(const char *cpPath, VdPathStyle eStyle = kPlatPathStyle);
// Joins cpBase and cpName unless cpName is rooted, and folds "", "." and
// ".." components, as a full-path lookup does; ".." never climbs above the
// root. Separators come out as the style writes them; a trailing one stays.
// A relative result is taken from the root. 0, or -1 when it does not fit
// cpOut of iSize bytes.
int iPathJoinFold(const char *cpBase, const char *cpName, char *cpOut, size_t iSize,
                  VdPathStyle eStyle = kPlatPathStyle);
