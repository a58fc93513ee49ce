// The machine's registry: keys below HKEY_LOCAL_MACHINE (the only root),
// each with named values that are strings or DWORDs.
//
// Key paths are written "A\B\C" below the root ("" is the root itself; a
// leading or trailing '\' is ignored, an empty component in between is
// refused). The empty value name is the key's default value. Key paths and
// value names compare without regard to (ASCII) case; the spelling that
// created a key or value is kept for display.
//
// On POSIX the store is an SQLite database at $VD_REGISTRY, by default
// /var/lib/varda/registry.db. A read never creates it: a missing database
// reads as "not found". A write creates the database and its directory. Each
// change is one transaction; concurrent writers wait for each other (up to
// VD_REG_BUSY_MS) and a reader never sees half a change.
//
// Results: VD_REG_OK, VD_REG_NOT_FOUND (no such key or value, or past the
// end of an enumeration) or VD_REG_FAILED (the store is unusable, the input
// does not fit its width, or the data does not fit the caller's buffer). The
// platform last error names the reason in every case but VD_REG_OK.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int VD_REG_OK = 0;
constexpr int VD_REG_NOT_FOUND = -1;
constexpr int VD_REG_FAILED = -2;

// Value types, numbered as the Windows registry numbers them.
constexpr int VD_REG_TYPE_SZ = 1;
constexpr int VD_REG_TYPE_DWORD = 4;

// Widths in bytes with the terminating NUL: a key path, one component of it
// or a value name, and the text of a string value. Longer input is refused.
constexpr size_t VD_REG_KEY_MAX = 512;
constexpr size_t VD_REG_NAME_MAX = 256;
constexpr size_t VD_REG_DATA_MAX = 4096;

constexpr int VD_REG_BUSY_MS = 10000;

// A value as read: its type, and for a DWORD the number. szText receives a
// string value, or a DWORD as decimal text.
struct VdRegValue {
  int iType;
  uint32_t uiDword;
};

// The database path in use.
const char *cpPlatRegistryPath();

// VD_REG_OK when the key exists; cpDisplay (may be null) receives its path
// as first written.
int iPlatRegOpenKey(const char *cpKey, char *cpDisplay, size_t iDisplaySize);
// Creates the key and every missing key above it.
int iPlatRegCreateKey(const char *cpKey);
// Reads one value; the text goes to cpText (iSize bytes) and is refused with
// VD_REG_FAILED when it does not fit. spValue and cpText may be null.
int iPlatRegGetValue(const char *cpKey, const char *cpName, VdRegValue *spValue,
                     char *cpText, size_t iSize);
// Writes one value, creating the key path.
int iPlatRegSetString(const char *cpKey, const char *cpName, const char *cpText);
int iPlatRegSetDword(const char *cpKey, const char *cpName, uint32_t uiValue);
int iPlatRegDeleteValue(const char *cpKey, const char *cpName);
// Deletes the key with all its subkeys and values. The root cannot go.
int iPlatRegDeleteKey(const char *cpKey);
// Name of subkey iIndex (from 0) in case-insensitive name order.
int iPlatRegEnumSubkey(const char *cpKey, int iIndex, char *cpName, size_t iSize);
// Value iIndex (from 0) in the order the values were first written.
int iPlatRegEnumValue(const char *cpKey, int iIndex, char *cpName, size_t iNameSize,
                      VdRegValue *spValue, char *cpText, size_t iSize);
