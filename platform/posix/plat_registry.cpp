/*
 * Implements the registry operations over a SQLite store. Each public call checks its key path,
 * opens the database inside one transaction and walks the backslash-separated path to a key id. It
 * then runs one or two statements against vd_key or vd_value and ends through iFinish, which
 * commits on success and otherwise rolls back and records the last error. Key ids start from 0,
 * the root, and names compare without case. Reads and enumerations share iReadRow, which fetches a
 * single row and copies its name, type and data into caller buffers that must also hold the
 * terminating NUL.
 */
#include "platform/plat_registry.h"

#include "platform/posix/plat_registry_store.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

using namespace vdreg;

namespace {

// Opens the store and finds the key: the common start of every operation.
// On success *dbp is open inside its transaction.
int iOpenKey(OpenMode eMode, const char *cpKey, sqlite3 **dbp, sqlite3_int64 *llpId,
             char *cpDisplay = nullptr, size_t iDisplaySize = 0) {
  *dbp = nullptr;
  const char *cpStart = nullptr;
  size_t iLen = 0;
  // iCheckKey trims leading and trailing backslashes, so "\\Software\\" and "Software" walk the
  // same path; a null or empty key leaves length 0, which walks nowhere and gives the root id 0.
  if (iCheckKey(cpKey, &cpStart, &iLen) != VD_REG_OK) return VD_REG_FAILED;
  int iResult = iOpen(eMode, dbp);
  if (iResult != VD_REG_OK) return iResult;
  // Only kCreate adds missing components; for kRead and kChange the first missing one makes iWalk
  // return VD_REG_NOT_FOUND.
  iResult = iWalk(*dbp, cpStart, iLen, eMode == kCreate, llpId, cpDisplay, iDisplaySize);
  if (iResult != VD_REG_OK) {
    // On failure the transaction is rolled back, the connection closed and the error recorded
    // here; *dbp is nulled so callers pass nullptr to iFinish and keep only the result.
    iFinish(*dbp, iResult);
    *dbp = nullptr;
  }
  return iResult;
}

// Copies the type and data of a value row (columns iCol, iCol + 1).
int iTakeValue(sqlite3_stmt *sp, int iCol, VdRegValue *spValue, char *cpText, size_t iSize) {
  VdRegValue value{sqlite3_column_int(sp, iCol), 0};
  char szNumber[16];
  const char *cpData = szNumber;
  size_t iLen = 0;
  // A DWORD is also rendered as decimal text, so a caller reading into cpText gets "42" for 42;
  // the largest value, 4294967295, takes 10 characters plus the NUL, inside szNumber.
  if (value.iType == VD_REG_TYPE_DWORD) {
    value.uiDword = static_cast<uint32_t>(sqlite3_column_int64(sp, iCol + 1));
    iLen = static_cast<size_t>(snprintf(szNumber, sizeof szNumber, "%" PRIu32, value.uiDword));
  } else {
    cpData = reinterpret_cast<const char *>(sqlite3_column_text(sp, iCol + 1));
    iLen = static_cast<size_t>(sqlite3_column_bytes(sp, iCol + 1));
    if (cpData == nullptr) cpData = "";
  }
  // The type and DWORD are handed out before the length check, so *spValue is filled even when the
  // text buffer then proves too small.
  if (spValue != nullptr) *spValue = value;
  if (cpText == nullptr) return VD_REG_OK;
  // Refused, not cut: a cut path or name would silently name something else.
  if (iLen >= iSize)
    return iNoteError(ERANGE, "registry value of %zu characters does not fit %zu bytes", iLen,
                      iSize);
  // iLen must stay below iSize to leave room for the NUL: the text "abc" needs 4 bytes, and a
  // 3-byte buffer gets ERANGE.
  memcpy(cpText, cpData, iLen);
  cpText[iLen] = '\0';
  return VD_REG_OK;
}

// Copies the name in column 0 of a row.
int iTakeName(sqlite3_stmt *sp, char *cpName, size_t iSize) {
  const char *cp = reinterpret_cast<const char *>(sqlite3_column_text(sp, 0));
  const size_t iLen = static_cast<size_t>(sqlite3_column_bytes(sp, 0));
  if (cpName == nullptr) return VD_REG_OK;
  if (iLen >= iSize)
    return iNoteError(ERANGE, "registry name of %zu characters does not fit %zu bytes", iLen,
                      iSize);
  memcpy(cpName, cp != nullptr ? cp : "", iLen);
  cpName[iLen] = '\0';
  return VD_REG_OK;
}

int iSetValue(const char *cpKey, const char *cpName, int iType, const char *cpText,
              uint32_t uiDword) {
  if (iCheckName(cpName) != VD_REG_OK) return iFinish(nullptr, VD_REG_FAILED);
  // strnlen stops at VD_REG_DATA_MAX, so the scan is bounded; VD_REG_DATA_MAX - 1 characters is
  // the longest text accepted.
  if (cpText != nullptr && strnlen(cpText, VD_REG_DATA_MAX) >= VD_REG_DATA_MAX)
    return iFinish(nullptr, iNoteError(E2BIG, "registry value longer than %zu characters",
                                       VD_REG_DATA_MAX - 1));
  sqlite3 *db = nullptr;
  sqlite3_int64 llKey = 0;
  // kCreate makes every missing key on the path, so a value set under a new path creates the whole
  // chain in the same transaction as the value.
  int iResult = iOpenKey(kCreate, cpKey, &db, &llKey);
  if (iResult != VD_REG_OK) return iFinish(nullptr, iResult);
  sqlite3_stmt *sp = nullptr;
  // The conflict clause keeps the row, and with it the name's first spelling.
  iResult = iPrepare(db,
                     "INSERT INTO vd_value(key, name, type, data) VALUES(?1, ?2, ?3, ?4)"
                     " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type,"
                     " data = excluded.data",
                     &sp);
  if (iResult == VD_REG_OK) {
    sqlite3_bind_int64(sp, 1, llKey);
    // A null name stands for the key's unnamed value and is stored as the empty string.
    sqlite3_bind_text(sp, 2, cpName != nullptr ? cpName : "", -1, SQLITE_STATIC);
    sqlite3_bind_int(sp, 3, iType);
    // Bound as a 64-bit integer so values above 2^31 stay positive; iTakeValue casts them back to
    // uint32_t.
    if (iType == VD_REG_TYPE_DWORD)
      sqlite3_bind_int64(sp, 4, uiDword);
    else
      sqlite3_bind_text(sp, 4, cpText != nullptr ? cpText : "", -1, SQLITE_STATIC);
    const int iRc = sqlite3_step(sp);
    if (iRc != SQLITE_DONE) iResult = iNoteStoreError(db, iRc);
  }
  sqlite3_finalize(sp);
  return iFinish(db, iResult);
}

// Runs one statement over the key id and optionally a name; *ipChanges gets
// the rows it changed.
int iExecOnKey(sqlite3 *db, const char *cpSql, sqlite3_int64 llKey, const char *cpName,
               int *ipChanges) {
  sqlite3_stmt *sp = nullptr;
  int iResult = iPrepare(db, cpSql, &sp);
  if (iResult != VD_REG_OK) return iResult;
  sqlite3_bind_int64(sp, 1, llKey);
  if (cpName != nullptr) sqlite3_bind_text(sp, 2, cpName, -1, SQLITE_STATIC);
  const int iRc = sqlite3_step(sp);
  if (iRc != SQLITE_DONE) iResult = iNoteStoreError(db, iRc);
  sqlite3_finalize(sp);
  // Read after finalize, sqlite3_changes still reports the last completed statement on this
  // connection.
  if (ipChanges != nullptr) *ipChanges = sqlite3_changes(db);
  return iResult;
}

// Runs a query over the key id, an index and optionally a name; *spp holds
// its one row on VD_REG_OK.
int iQueryRow(sqlite3 *db, const char *cpSql, sqlite3_int64 llKey, const char *cpName,
              int iIndex, sqlite3_stmt **spp) {
  int iResult = iPrepare(db, cpSql, spp);
  if (iResult != VD_REG_OK) return iResult;
  sqlite3_bind_int64(*spp, 1, llKey);
  // ?2 is the name when one is given, otherwise the OFFSET index of the enumeration queries.
  if (cpName != nullptr)
    sqlite3_bind_text(*spp, 2, cpName, -1, SQLITE_STATIC);
  else
    sqlite3_bind_int(*spp, 2, iIndex);
  const int iRc = sqlite3_step(*spp);
  if (iRc == SQLITE_ROW) return VD_REG_OK;
  // No row means the name or index does not exist, which is reported as not found rather than as a
  // store error.
  return iRc == SQLITE_DONE ? iNoteNotFound() : iNoteStoreError(db, iRc);
}

// Where the columns of a read row go: the name from column 0 when cpName is
// set, the value from columns iValueCol and iValueCol + 1 when it is >= 0.
struct RowTarget {
  char *cpName;
  size_t iNameSize;
  // Getters use 0 because their query selects only type and data; value enumeration uses 1, after
  // the name column; -1 skips the value.
  int iValueCol;
  VdRegValue *spValue;
  char *cpText;
  size_t iSize;
};

// The one row a query gives for a key, by value name or by index.
int iReadRow(const char *cpKey, const char *cpSql, const char *cpName, int iIndex,
             const RowTarget &target) {
  // A negative index can never match an OFFSET, so it is answered as not found without opening the
  // store.
  if (iIndex < 0) return iFinish(nullptr, iNoteNotFound());
  sqlite3 *db = nullptr;
  sqlite3_int64 llKey = 0;
  int iResult = iOpenKey(kRead, cpKey, &db, &llKey);
  if (iResult != VD_REG_OK) return iFinish(nullptr, iResult);
  sqlite3_stmt *sp = nullptr;
  iResult = iQueryRow(db, cpSql, llKey, cpName, iIndex, &sp);
  if (iResult == VD_REG_OK && target.cpName != nullptr)
    iResult = iTakeName(sp, target.cpName, target.iNameSize);
  if (iResult == VD_REG_OK && target.iValueCol >= 0)
    iResult = iTakeValue(sp, target.iValueCol, target.spValue, target.cpText, target.iSize);
  sqlite3_finalize(sp);
  return iFinish(db, iResult);
}

} // namespace

int iPlatRegOpenKey(const char *cpKey, char *cpDisplay, size_t iDisplaySize) {
  sqlite3 *db = nullptr;
  sqlite3_int64 llKey = 0;
  // Only checks that the key exists; cpDisplay receives the stored spelling, e.g.
  // "Software\\Vendor" for a request of "software\\vendor" when the keys were created that way.
  const int iResult = iOpenKey(kRead, cpKey, &db, &llKey, cpDisplay, iDisplaySize);
  return iFinish(db, iResult);
}

int iPlatRegCreateKey(const char *cpKey) {
  sqlite3 *db = nullptr;
  sqlite3_int64 llKey = 0;
  const int iResult = iOpenKey(kCreate, cpKey, &db, &llKey);
  return iFinish(db, iResult);
}

int iPlatRegGetValue(const char *cpKey, const char *cpName, VdRegValue *spValue, char *cpText,
                     size_t iSize) {
  if (iCheckName(cpName) != VD_REG_OK) return iFinish(nullptr, VD_REG_FAILED);
  return iReadRow(cpKey, "SELECT type, data FROM vd_value WHERE key = ?1 AND name = ?2",
                  cpName != nullptr ? cpName : "", 0, {nullptr, 0, 0, spValue, cpText, iSize});
}

int iPlatRegSetString(const char *cpKey, const char *cpName, const char *cpText) {
  return iSetValue(cpKey, cpName, VD_REG_TYPE_SZ, cpText, 0);
}

int iPlatRegSetDword(const char *cpKey, const char *cpName, uint32_t uiValue) {
  return iSetValue(cpKey, cpName, VD_REG_TYPE_DWORD, nullptr, uiValue);
}

int iPlatRegDeleteValue(const char *cpKey, const char *cpName) {
  if (iCheckName(cpName) != VD_REG_OK) return iFinish(nullptr, VD_REG_FAILED);
  sqlite3 *db = nullptr;
  sqlite3_int64 llKey = 0;
  int iResult = iOpenKey(kChange, cpKey, &db, &llKey);
  if (iResult != VD_REG_OK) return iFinish(nullptr, iResult);
  int iChanges = 0;
  iResult = iExecOnKey(db, "DELETE FROM vd_value WHERE key = ?1 AND name = ?2", llKey,
                       cpName != nullptr ? cpName : "", &iChanges);
  // Deleting an absent value changes no row and is reported as not found.
  if (iResult == VD_REG_OK && iChanges == 0) iResult = iNoteNotFound();
  return iFinish(db, iResult);
}

int iPlatRegDeleteKey(const char *cpKey) {
  sqlite3 *db = nullptr;
  sqlite3_int64 llKey = 0;
  int iResult = iOpenKey(kChange, cpKey, &db, &llKey);
  if (iResult != VD_REG_OK) return iFinish(nullptr, iResult);
  // Id 0 is the root the walk starts from; an empty or all-backslash path resolves to it.
  if (llKey == 0) return iFinish(db, iNoteError(EPERM, "the registry root cannot be deleted"));
  // Values go before keys: the recursive tree follows vd_key.parent, and once the key rows were
  // gone it would find no descendants. Both deletes share one immediate transaction, so a failure
  // in the second rolls back the first.
  iResult = iExecOnKey(db,
                       "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
                       " SELECT vd_key.id FROM vd_key JOIN tree ON vd_key.parent = tree.id)"
                       " DELETE FROM vd_value WHERE key IN (SELECT id FROM tree)",
                       llKey, nullptr, nullptr);
  if (iResult == VD_REG_OK)
    iResult = iExecOnKey(db,
                         "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
                         " SELECT vd_key.id FROM vd_key JOIN tree ON vd_key.parent = tree.id)"
                         " DELETE FROM vd_key WHERE id IN (SELECT id FROM tree)",
                         llKey, nullptr, nullptr);
  return iFinish(db, iResult);
}

int iPlatRegEnumSubkey(const char *cpKey, int iIndex, char *cpName, size_t iSize) {
  // Subkeys are listed by name under its NOCASE collation, with id breaking ties; an index past
  // the end gives not found.
  return iReadRow(cpKey,
                  "SELECT name FROM vd_key WHERE parent = ?1 ORDER BY name, id LIMIT 1 OFFSET ?2",
                  nullptr, iIndex, {cpName, iSize, -1, nullptr, nullptr, 0});
}

int iPlatRegEnumValue(const char *cpKey, int iIndex, char *cpName, size_t iNameSize,
                      VdRegValue *spValue, char *cpText, size_t iSize) {
  // Values are listed in insertion order; the upsert in iSetValue keeps the row, so changing a
  // value does not move its position.
  return iReadRow(cpKey,
                  "SELECT name, type, data FROM vd_value WHERE key = ?1 ORDER BY id"
                  " LIMIT 1 OFFSET ?2",
                  nullptr, iIndex, {cpName, iNameSize, 1, spValue, cpText, iSize});
}
