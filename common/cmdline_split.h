// Command lines in the Windows form, split by the rules of that system's C
// runtime. Both backends split with it: the POSIX one to execute a command
// directly, the Windows one where callers need the words.
#pragma once

#include <cstddef>

// iPlatSplitCommand's rules and results (platform/plat_cmdline.h); cppRaw,
// when not null (iMaxWords entries), gets where each word begins in
// cpCommand, null after the last.
int iSplitCommandWords(const char *cpCommand, char *cpOut, size_t iSize, char **cppWords,
                       const char **cppRaw, int iMaxWords);
