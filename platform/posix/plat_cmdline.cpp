/*
 * Splits a command into words through the common splitter, passing null for one argument.
 */
#include "platform/plat_cmdline.h"

#include "common/cmdline_split.h"

int iPlatSplitCommand(const char *cpCommand, char *cpOut, size_t iSize, char **cppWords,
                      int iMaxWords) {
  return iSplitCommandWords(cpCommand, cpOut, iSize, cppWords, nullptr, iMaxWords);
}
