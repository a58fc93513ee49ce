// Internals of the SQLite registry store shared by its source files: opening
// the database in one transaction, key paths, and errors that become the
// platform last error only after the connection is closed (closing may touch
// errno, which would replace an explicit last-error text).
#pragma once

#include <sqlite3.h>

#include <cstddef>

namespace vdreg {

enum OpenMode {
  kRead,    // a missing database or schema is "not found"; nothing is created
  kChange,  // write transaction on an existing database only
  kCreate,  // write transaction; creates the directory, file and schema
};

// Opens the store and begins the transaction of the mode. On failure the
// result is VD_REG_NOT_FOUND or VD_REG_FAILED and *dbp is null.
int iOpen(OpenMode eMode, sqlite3 **dbp);
// Commits when iResult is VD_REG_OK (rolls back otherwise), closes, and sets
// the platform last error from the noted failure. Returns the final result.
int iFinish(sqlite3 *db, int iResult);

// Notes a failure; the returned result is VD_REG_FAILED or VD_REG_NOT_FOUND.
int iNoteError(int iNumber, const char *cpFormat, ...) __attribute__((format(printf, 2, 3)));
int iNoteNotFound();
int iNoteStoreError(sqlite3 *db, int iRc);

// Checks a key path against the widths and the syntax; *cppStart and *ipLen
// receive it without separators at its ends.
int iCheckKey(const char *cpKey, const char **cppStart, size_t *ipLen);
int iCheckName(const char *cpName);
// Finds the key (creating missing keys with bCreate); *llpId is 0 for the
// root. cpDisplay (may be null) receives the path as first written.
int iWalk(sqlite3 *db, const char *cpKey, size_t iLen, bool bCreate, sqlite3_int64 *llpId,
          char *cpDisplay, size_t iDisplaySize);

int iPrepare(sqlite3 *db, const char *cpSql, sqlite3_stmt **spp);

} // namespace vdreg
