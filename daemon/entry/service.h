// The daemon as the service vd_main: its main routine, its control handler,
// and installing and removing it.
#pragma once

#include "daemon/config/context.h"

#include <cstdint>

// The service main routine the dispatcher runs on its own thread; its
// arguments are not used.
void vServiceMain(int iArgc, char **cppArgv);
// The control handler, called on the dispatcher's thread for every control.
void vServiceCtrlHandler(uint32_t uControl);
// What the dispatcher drops on its own (a control client that sent garbage
// or nothing), into the service's trace.
void vServiceNotice(const char *cpText);
// Installs the running program as the service (automatic start, local
// system account). The context is not used.
void vInstallService(DaemonContext *spVD);
// Stops the service if it runs, then removes it.
void vRemoveService();

constexpr const char kServiceDescription[] =
    "Main daemon of the Orvane Varda data backup system: starts, watches and stops its sub-daemons.";
