/*
 * Hands the process arguments to iMainEntry and exits with its status.
 */
#include "daemon/entry/entry.h"

int main(int argc, char **argv) { return iMainEntry(argc, argv); }
