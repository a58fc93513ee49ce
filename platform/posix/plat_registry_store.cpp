/*
 * Provides the SQLite layer under the registry: locating and opening the database file, creating
 * its two tables, mapping SQLite result codes to errno values, and checking and resolving
 * backslash-separated key paths to vd_key ids. iOpen starts the transaction that each operation
 * ends through iFinish, which commits or rolls back and closes the connection. iNoteError stores
 * failures in a thread-local number and text, copied to the platform's last error only when
 * iFinish sees a failing result, so a later note on the same thread replaces an earlier one.
 */
#include "platform/posix/plat_registry_store.h"

#include "platform/plat_error.h"
#include "platform/plat_registry.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kDefaultPath[] = "/var/lib/varda/registry.db";

// Components compare through the NOCASE collation, so the unique index finds
// "SOFTWARE" and "Software" as one key and keeps the first spelling.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS vd_key("
    " id INTEGER PRIMARY KEY,"
    " parent INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " UNIQUE(parent, name));"
    "CREATE TABLE IF NOT EXISTS vd_value("
    " id INTEGER PRIMARY KEY,"
    " key INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL,"
    " data NOT NULL,"
    " UNIQUE(key, name));";

// Per thread, so concurrent calls each report their own failure; kept until iFinish passes it to
// vPlatSetLastError.
thread_local int tiNoteNumber = 0;
thread_local char tszNoteText[256] = "";

int iNoteErrorV(int iNumber, const char *cpFormat, va_list ap) {
  tiNoteNumber = iNumber;
  // Cut: this is message text only.
  if (vsnprintf(tszNoteText, sizeof tszNoteText, cpFormat, ap) < 0) tszNoteText[0] = '\0';
  return VD_REG_FAILED;
}

// Creates the directories above the database file.
int iMakeParentDirs(const char *cpPath) {
  // Copied so each '/' can be replaced by a NUL in turn; paths of 4096 bytes or more are refused,
  // not cut.
  char szDir[4096];
  const size_t iLen = strnlen(cpPath, sizeof szDir);
  if (iLen >= sizeof szDir)
    return vdreg::iNoteError(ENAMETOOLONG, "registry database path is too long");
  memcpy(szDir, cpPath, iLen + 1);
  // Starts past the first character so a leading '/' is never tried; for "/a/b/c.db" this makes
  // "/a" and "/a/b", never the file's own name, which has no '/' after it.
  for (char *cp = szDir + 1; *cp != '\0'; ++cp) {
    if (*cp != '/') continue;
    *cp = '\0';
    // EEXIST is accepted, so existing directories pass on every run.
    if (mkdir(szDir, 0755) != 0 && errno != EEXIST) {
      const int iErr = errno;
      return vdreg::iNoteError(iErr, "registry database '%s': cannot create directory '%s': %s",
                               cpPath, szDir, strerror(iErr));
    }
    *cp = '/';
  }
  return VD_REG_OK;
}

// 1 when both tables exist, 0 when not, or a failure result.
int iHasSchema(sqlite3 *db) {
  sqlite3_stmt *sp = nullptr;
  int iResult = vdreg::iPrepare(
      db,
      "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('vd_key', 'vd_value')",
      &sp);
  if (iResult != VD_REG_OK) return iResult;
  const int iRc = sqlite3_step(sp);
  if (iRc == SQLITE_ROW)
    iResult = sqlite3_column_int(sp, 0) == 2 ? 1 : 0;
  else
    iResult = vdreg::iNoteStoreError(db, iRc);
  sqlite3_finalize(sp);
  return iResult;
}

} // namespace

const char *cpPlatRegistryPath() {
  // A non-empty VD_REGISTRY replaces the default path; it is read on each call.
  const char *cp = getenv("VD_REGISTRY");
  return cp != nullptr && cp[0] != '\0' ? cp : kDefaultPath;
}

namespace vdreg {

int iNoteError(int iNumber, const char *cpFormat, ...) {
  va_list ap;
  va_start(ap, cpFormat);
  iNoteErrorV(iNumber, cpFormat, ap);
  va_end(ap);
  return VD_REG_FAILED;
}

int iNoteNotFound() {
  iNoteError(ENOENT, "registry key or value not found");
  return VD_REG_NOT_FOUND;
}

int iNoteStoreError(sqlite3 *db, int iRc) {
  int iNumber = EIO;
  // Extended result codes keep the primary code in the low byte, so SQLITE_BUSY_SNAPSHOT maps like
  // SQLITE_BUSY.
  switch (iRc & 0xff) {
  case SQLITE_NOTADB:
  case SQLITE_CORRUPT:
    iNumber = EBADMSG;
    break;
  case SQLITE_BUSY:
  case SQLITE_LOCKED:
    iNumber = EBUSY;
    break;
  case SQLITE_READONLY:
  case SQLITE_PERM:
  case SQLITE_AUTH:
    iNumber = EACCES;
    break;
  case SQLITE_FULL:
    iNumber = ENOSPC;
    break;
  case SQLITE_NOMEM:
    iNumber = ENOMEM;
    break;
  default:
    // Other codes take the system errno SQLite recorded, e.g. from an I/O failure, and EIO when
    // there is none.
    if (db != nullptr && sqlite3_system_errno(db) != 0) iNumber = sqlite3_system_errno(db);
    break;
  }
  const char *cpWhy = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(iRc);
  return iNoteError(iNumber, "registry database '%s': %s", cpPlatRegistryPath(), cpWhy);
}

int iPrepare(sqlite3 *db, const char *cpSql, sqlite3_stmt **spp) {
  *spp = nullptr;
  const int iRc = sqlite3_prepare_v2(db, cpSql, -1, spp, nullptr);
  if (iRc == SQLITE_OK) return VD_REG_OK;
  // A failed prepare may still leave a statement; it is finalized so *spp is null on every failure
  // and callers need no cleanup.
  sqlite3_finalize(*spp);
  *spp = nullptr;
  return iNoteStoreError(db, iRc);
}

int iOpen(OpenMode eMode, sqlite3 **dbp) {
  *dbp = nullptr;
  const char *cpPath = cpPlatRegistryPath();
  if (eMode == kCreate) {
    if (iMakeParentDirs(cpPath) != VD_REG_OK) return VD_REG_FAILED;
  } else if (access(cpPath, F_OK) != 0) {
    // Checked first: opening without the create flag would not make the
    // file either, but a missing file must read as "not found", not fail.
    const int iErr = errno;
    // ENOTDIR counts as missing too, e.g. when a directory part of the path is a regular file.
    if (iErr == ENOENT || iErr == ENOTDIR) return iNoteNotFound();
    return iNoteError(iErr, "registry database '%s': %s", cpPath, strerror(iErr));
  }
  // Read-write even for reads: a reader may have to roll back the journal a
  // crashed writer left. SQLite falls back to read-only for a protected file.
  const int iFlags = SQLITE_OPEN_READWRITE | (eMode == kCreate ? SQLITE_OPEN_CREATE : 0);
  sqlite3 *db = nullptr;
  int iRc = sqlite3_open_v2(cpPath, &db, iFlags, nullptr);
  if (iRc != SQLITE_OK) {
    iNoteStoreError(db, iRc);
    sqlite3_close(db);
    return VD_REG_FAILED;
  }
  // Covers every lock wait on this connection, including BEGIN IMMEDIATE below; after
  // VD_REG_BUSY_MS milliseconds SQLITE_BUSY becomes EBUSY.
  sqlite3_busy_timeout(db, VD_REG_BUSY_MS);
  // Writers take the write lock at once, so two writers never both hold a
  // read lock and wait for each other; the busy time-out makes one wait.
  iRc = sqlite3_exec(db, eMode == kRead ? "BEGIN" : "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  int iResult = iRc == SQLITE_OK ? VD_REG_OK : iNoteStoreError(db, iRc);
  if (iResult == VD_REG_OK && eMode == kCreate) {
    // Created inside the write transaction, so a concurrent creator never sees half of it; IF NOT
    // EXISTS makes this a no-op on an existing store.
    iRc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    if (iRc != SQLITE_OK) iResult = iNoteStoreError(db, iRc);
  } else if (iResult == VD_REG_OK) {
    const int iHas = iHasSchema(db);
    // A reader or deleter finding a file without both tables gets not found, as for a missing
    // file.
    if (iHas == 0) iResult = iNoteNotFound();
    if (iHas < 0) iResult = iHas;
  }
  if (iResult != VD_REG_OK) {
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return iResult;
  }
  *dbp = db;
  return VD_REG_OK;
}

int iFinish(sqlite3 *db, int iResult) {
  if (db != nullptr) {
    if (iResult == VD_REG_OK && !sqlite3_get_autocommit(db)) {
      const int iRc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      if (iRc != SQLITE_OK) iResult = iNoteStoreError(db, iRc);
    }
    // A transaction is still open here only after a failure or a failed COMMIT; rolling back
    // leaves the store unchanged before the close.
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  // VD_REG_NOT_FOUND counts as failure too, so the ENOENT noted by iNoteNotFound becomes the last
  // error.
  if (iResult != VD_REG_OK) vPlatSetLastError(tiNoteNumber, tszNoteText);
  return iResult;
}

int iCheckKey(const char *cpKey, const char **cppStart, size_t *ipLen) {
  if (cpKey == nullptr) cpKey = "";
  const size_t iLen = strnlen(cpKey, VD_REG_KEY_MAX);
  if (iLen >= VD_REG_KEY_MAX)
    return iNoteError(ENAMETOOLONG, "registry key path longer than %zu characters",
                      VD_REG_KEY_MAX - 1);
  const char *cpBegin = cpKey;
  const char *cpEnd = cpKey + iLen;
  while (cpBegin < cpEnd && *cpBegin == '\\') ++cpBegin;
  while (cpEnd > cpBegin && cpEnd[-1] == '\\') --cpEnd;
  for (const char *cp = cpBegin; cp < cpEnd;) {
    const char *cpSep = static_cast<const char *>(memchr(cp, '\\', cpEnd - cp));
    if (cpSep == nullptr) cpSep = cpEnd;
    // Example: "\\Software\\\\Vendor" trims to "Software\\\\Vendor" and then fails at the empty
    // component between the two separators.
    if (cpSep == cp) return iNoteError(EINVAL, "registry key path has an empty component");
    if (static_cast<size_t>(cpSep - cp) >= VD_REG_NAME_MAX)
      return iNoteError(ENAMETOOLONG, "registry key name longer than %zu characters",
                        VD_REG_NAME_MAX - 1);
    cp = cpSep + 1;
  }
  *cppStart = cpBegin;
  *ipLen = static_cast<size_t>(cpEnd - cpBegin);
  return VD_REG_OK;
}

int iCheckName(const char *cpName) {
  if (cpName != nullptr && strnlen(cpName, VD_REG_NAME_MAX) >= VD_REG_NAME_MAX)
    return iNoteError(ENAMETOOLONG, "registry value name longer than %zu characters",
                      VD_REG_NAME_MAX - 1);
  return VD_REG_OK;
}

namespace {

// Appends one component to the display path; false when it does not fit.
bool bAppendDisplay(char *cpDisplay, size_t iSize, size_t *ipUsed, const char *cpName,
                    size_t iLen) {
  const size_t iSep = *ipUsed > 0 ? 1 : 0;
  // Needs room for separator, name and NUL: in an 8-byte buffer holding "Soft", "Ab" fits as 4 + 1
  // + 2 = 7 < 8, while "Abc" would reach 8 and is refused.
  if (*ipUsed + iSep + iLen >= iSize) return false;
  if (iSep) cpDisplay[(*ipUsed)++] = '\\';
  memcpy(cpDisplay + *ipUsed, cpName, iLen);
  *ipUsed += iLen;
  cpDisplay[*ipUsed] = '\0';
  return true;
}

// One step of the walk: the child named cp/iLen of *llpId, made when missing
// and bCreate is set. *cppName/*ipNameLen receive its stored spelling.
int iStep(sqlite3 *db, sqlite3_stmt *spFind, sqlite3_stmt *spAdd, const char *cp, size_t iLen,
          sqlite3_int64 *llpId, const char **cppName, size_t *ipNameLen) {
  sqlite3_reset(spFind);
  sqlite3_bind_int64(spFind, 1, *llpId);
  // Matching uses the column's NOCASE collation, so "software" finds a row stored as "Software".
  sqlite3_bind_text(spFind, 2, cp, static_cast<int>(iLen), SQLITE_STATIC);
  int iRc = sqlite3_step(spFind);
  // The returned spelling points into spFind's current row and stays valid only until its next
  // reset, so iWalk must use it before the next step.
  if (iRc == SQLITE_ROW) {
    *llpId = sqlite3_column_int64(spFind, 0);
    *cppName = reinterpret_cast<const char *>(sqlite3_column_text(spFind, 1));
    *ipNameLen = static_cast<size_t>(sqlite3_column_bytes(spFind, 1));
    return VD_REG_OK;
  }
  if (iRc != SQLITE_DONE) return iNoteStoreError(db, iRc);
  if (spAdd == nullptr) return iNoteNotFound();
  sqlite3_reset(spAdd);
  sqlite3_bind_int64(spAdd, 1, *llpId);
  sqlite3_bind_text(spAdd, 2, cp, static_cast<int>(iLen), SQLITE_STATIC);
  iRc = sqlite3_step(spAdd);
  // The key is stored in the caller's spelling, which later lookups and displays then keep.
  if (iRc != SQLITE_DONE) return iNoteStoreError(db, iRc);
  *llpId = sqlite3_last_insert_rowid(db);
  *cppName = cp;
  *ipNameLen = iLen;
  return VD_REG_OK;
}

} // namespace

int iWalk(sqlite3 *db, const char *cpKey, size_t iLen, bool bCreate, sqlite3_int64 *llpId,
          char *cpDisplay, size_t iDisplaySize) {
  *llpId = 0;
  size_t iUsed = 0;
  if (cpDisplay != nullptr && iDisplaySize > 0) cpDisplay[0] = '\0';
  sqlite3_stmt *spFind = nullptr;
  sqlite3_stmt *spAdd = nullptr;
  int iResult = iPrepare(db, "SELECT id, name FROM vd_key WHERE parent = ?1 AND name = ?2", &spFind);
  // Prepared only for creating walks; a null spAdd makes iStep report missing components as not
  // found.
  if (iResult == VD_REG_OK && bCreate)
    iResult = iPrepare(db, "INSERT INTO vd_key(parent, name) VALUES(?1, ?2)", &spAdd);
  const char *cpEnd = cpKey + iLen;
  // Top-level keys have parent 0, the root id *llpId starts at; each step replaces *llpId with the
  // child's id.
  for (const char *cp = cpKey; iResult == VD_REG_OK && cp < cpEnd;) {
    const char *cpSep = static_cast<const char *>(memchr(cp, '\\', cpEnd - cp));
    if (cpSep == nullptr) cpSep = cpEnd;
    const char *cpName = nullptr;
    size_t iNameLen = 0;
    iResult = iStep(db, spFind, spAdd, cp, static_cast<size_t>(cpSep - cp), llpId, &cpName,
                    &iNameLen);
    // Appended right after iStep, while cpName still points into spFind's current row.
    if (iResult == VD_REG_OK && cpDisplay != nullptr &&
        !bAppendDisplay(cpDisplay, iDisplaySize, &iUsed, cpName, iNameLen))
      iResult = iNoteError(ERANGE, "registry key path does not fit the buffer");
    cp = cpSep + 1;
  }
  // Finalizing a null statement does nothing, so both are finalized whichever step failed.
  sqlite3_finalize(spFind);
  sqlite3_finalize(spAdd);
  return iResult;
}

} // namespace vdreg
