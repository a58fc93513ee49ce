// Command lines split as the C runtime splits its own: on this backend the
// text goes to process creation whole, so only callers that need the words
// (the listing tools, program look-ups) split it.
#include "platform/plat_cmdline.h"

#include "common/cmdline_split.h"

int iPlatSplitCommand(const char *cpCommand, char *cpOut, size_t iSize, char **cppWords,
                      int iMaxWords) {
  return iSplitCommandWords(cpCommand, cpOut, iSize, cppWords, nullptr, iMaxWords);
}
