/*
 * Picks what the process does from its first argument. With no argument it hands a one-row service
 * table to the platform dispatcher and runs as a service. Otherwise it matches the word against a
 * fixed table and runs that command with the shared command context. "test" and any unknown word
 * print usage and return -1.
 */
#include "daemon/entry/entry.h"

#include "daemon/entry/commands.h"
#include "daemon/entry/service.h"
#include "daemon/config/usage.h"
#include "daemon/config/context.h"
#include "platform/plat_service.h"
#include "vd_trace.h"

#include <cstdio>
#include <cstring>

namespace {

// Command words in the order they are tested; the first match runs.
struct CommandRow {
  const char *cpWord;
  const char *cpAltWord;
  VdCommandFn fnCommand;
};

// Only the "status" row has a second word ("check"); the other rows leave it null, which the
// lookup tests before comparing.
const CommandRow kCommands[] = {
    {"hardkill", nullptr, iCommandHardkill}, {"install", nullptr, iCommandInstall},
    {"remove", nullptr, iCommandRemove},     {"start", nullptr, iCommandStart},
    {"stop", nullptr, iCommandStop},         {"reload", nullptr, iCommandReload},
    {"restart", nullptr, iCommandRestart},   {"status", "check", iCommandStatus},
};

} // namespace

int iMainEntry(int iArgc, char **cppArgv) {
  if (iArgc < 2) {
    // The null row ends the table for the dispatcher. A dispatcher result of 0 becomes exit status
    // 0, and any other result becomes -1.
    const VdServiceEntry aTable[] = {{kServiceName, vServiceMain}, {nullptr, nullptr}};
    vPlatSetServiceNoticeHandler(vServiceNotice);
    return iPlatServiceDispatch(aTable) == 0 ? 0 : -1;
  }
  const char *cpWord = cppArgv[1];
  // This test comes before the table, so "test" always ends in usage and -1.
  if (strcmp(cpWord, "test") == 0) {
    vUsage(cppArgv[0]);
    return -1;
  }
  for (const CommandRow &row : kCommands) {
    if (strcmp(cpWord, row.cpWord) == 0 || (row.cpAltWord && strcmp(cpWord, row.cpAltWord) == 0))
      return row.fnCommand(&gCmdContext, iArgc, cppArgv);
  }
  vUsage(cppArgv[0]);
  return -1;
}
