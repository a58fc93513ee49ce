// Where the INI files named by registry values are: the lookup the INI
// readers share.
#pragma once

#include <cstddef>

// Bytes of an INI path held in the registry.
constexpr size_t kIniPathSize = 1024;
// Registry value of the main INI file.
constexpr const char *kIniMainName = "VD_INI";

// The INI file path held in the registry value cpName into cpPath of
// kIniPathSize bytes. A path that would only fit cut is refused instead of
// naming another file. False with the error text in cpError.
bool bFindIniPath(const char *cpName, char *cpPath, char *cpError, int iErrorSize);
// cpName, or the main INI file's value when it is null or empty.
const char *cpIniName(const char *cpName);
