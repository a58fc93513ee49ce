// Command lines in the Windows form: one text, words split by the rules the
// other backend's process creation and C runtime apply.
#pragma once

#include <cstddef>

// Splits cpCommand into words: blanks and tabs separate; double quotes group
// (a doubled quote inside quotes is a literal quote); 2n backslashes before a
// quote give n backslashes, 2n+1 give n and a literal quote; other
// backslashes are literal. The first word is the program name: it ends at the
// closing quote or the first blank, without backslash rules. The words are
// stored terminated in cpOut (iSize bytes) and cppWords[0..n-1] point at
// them, cppWords[n] is null. Returns n, or -1 when cpOut or cppWords
// (iMaxWords entries, the null included) is too small.
int iPlatSplitCommand(const char *cpCommand, char *cpOut, size_t iSize, char **cppWords,
                      int iMaxWords);
