// Replacing a file's contents as a whole: the new contents go to a new file
// beside it, which then takes the old one's place in one step, with its
// permissions. An interruption leaves the old file whole, and at most the
// one temporary beside it, which the next writer takes over. Two writers of
// one file take turns: the last one wins.
#pragma once

#include <cstddef>
#include <cstdio>

constexpr size_t kRewritePathWidth = 4096 + 32;  // a resolved path and the temporary's suffix

struct FileRewrite {
  FILE *fp;
  bool bNew;                         // no file was there: nothing to keep the mode of
  char szTarget[kRewritePathWidth];  // links resolved: a link stays a link
  char szTemp[kRewritePathWidth];
};

// Prepares the replacement of the existing regular file cpPath, which the
// process must be allowed to write. 0, or -1 when that cannot be done.
int iRewriteBegin(FileRewrite *spRewrite, const char *cpPath);
// The same for a file that may not be there yet: a missing file is made in
// one step, with the permissions a newly created file gets, so a reader
// finds no file or the whole contents, never an empty or partial file.
int iRewriteBeginOrCreate(FileRewrite *spRewrite, const char *cpPath);
// 0, or -1 when the bytes could not be written.
int iRewriteWrite(FileRewrite *spRewrite, const void *vpData, size_t iLen);
// Puts the new contents in place. On -1 the old file is left as it was.
int iRewriteCommit(FileRewrite *spRewrite);
// Drops the new contents; the old file is left as it was.
void vRewriteAbort(FileRewrite *spRewrite);
