#include "platform/plat_fs.h"

#include "platform/win32/win32_internal.h"

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>

namespace {

// Other openers may read, write, rename and delete meanwhile, as on the
// other backend: a file being read never blocks its replacement.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What a C mode asks of CreateFile and of the C library's descriptor.
struct OpenPlan {
  DWORD dwAccess;
  DWORD dwDisposition;
  int iCrtFlags;
};

// "r", "w", "a", each with "+", "b" or "t" and "x" (with "w": only a new
// file); false for anything else.
bool bPlanMode(const char *cpMode, OpenPlan *spPlan) {
  if (cpMode == nullptr) return false;
  bool bPlus = false, bBinary = false, bExclusive = false;
  for (const char *cp = cpMode + 1; *cp != '\0'; ++cp) {
    if (*cp == '+') bPlus = true;
    else if (*cp == 'b') bBinary = true;
    else if (*cp == 'x') bExclusive = true;
    else if (*cp != 't') return false;
  }
  switch (cpMode[0]) {
  case 'r':
    if (bExclusive) return false;
    *spPlan = {GENERIC_READ | (bPlus ? GENERIC_WRITE : 0u), OPEN_EXISTING,
               bPlus ? _O_RDWR : _O_RDONLY};
    break;
  case 'w':
    *spPlan = {GENERIC_WRITE | (bPlus ? GENERIC_READ : 0u),
               bExclusive ? static_cast<DWORD>(CREATE_NEW) : static_cast<DWORD>(CREATE_ALWAYS),
               bPlus ? _O_RDWR : _O_WRONLY};
    break;
  case 'a':
    if (bExclusive) return false;
    // Append access alone: the system puts every write at the end, whoever
    // else writes the file.
    *spPlan = {FILE_APPEND_DATA | SYNCHRONIZE | (bPlus ? GENERIC_READ : 0u), OPEN_ALWAYS,
               (bPlus ? _O_RDWR : _O_WRONLY) | _O_APPEND};
    break;
  default:
    return false;
  }
  // Without "b" the C library's text mode, as fopen gives it here.
  spPlan->iCrtFlags |= bBinary ? _O_BINARY : _O_TEXT;
  return true;
}

// The C stream over an open handle; the handle is closed when that fails.
FILE *fpStream(HANDLE h, int iCrtFlags, const char *cpMode) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), iCrtFlags);
  if (fd < 0) {
    CloseHandle(h);
    bWin32Fail(ERROR_TOO_MANY_OPEN_FILES);
    return nullptr;
  }
  FILE *fp = _fdopen(fd, cpMode);
  if (fp == nullptr) {
    _close(fd);
    bWin32Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  return fp;
}

// An existing file or directory opened for its facts only; links are
// followed.
HANDLE hOpenForQuery(const char *cpPath) {
  return CreateFileA(cpPath, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The length of the directory part of cpPath, separator included: after
// the last '\\', '/' or drive colon.
size_t iDirLength(const char *cpPath) {
  size_t iDir = 0;
  for (size_t i = 0; cpPath[i] != '\0'; ++i)
    if (cpPath[i] == '\\' || cpPath[i] == '/' || (i == 1 && cpPath[i] == ':')) iDir = i + 1;
  return iDir;
}

// A security descriptor whose list grants the current user everything and
// nobody else anything, with its parts in one record.
struct OwnerOnly {
  SECURITY_DESCRIPTOR sd;
  alignas(DWORD) BYTE abAcl[512];
  alignas(DWORD) BYTE abUser[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
};

bool bOwnerOnly(OwnerOnly *sp) {
  HANDLE hToken = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken))
    return bWin32Fail(GetLastError());
  DWORD dwLen = 0;
  const BOOL bUser = GetTokenInformation(hToken, TokenUser, sp->abUser, sizeof sp->abUser, &dwLen);
  const DWORD dwError = GetLastError();
  CloseHandle(hToken);
  if (!bUser) return bWin32Fail(dwError);
  PSID pUser = reinterpret_cast<TOKEN_USER *>(sp->abUser)->User.Sid;
  auto *spAcl = reinterpret_cast<PACL>(sp->abAcl);
  if (!InitializeAcl(spAcl, sizeof sp->abAcl, ACL_REVISION) ||
      !AddAccessAllowedAce(spAcl, ACL_REVISION, FILE_ALL_ACCESS, pUser) ||
      !InitializeSecurityDescriptor(&sp->sd, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&sp->sd, TRUE, spAcl, FALSE) ||
      !SetSecurityDescriptorControl(&sp->sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
    return bWin32Fail(GetLastError());
  return true;
}

HANDLE hStreamHandle(FILE *fp) {
  if (fp == nullptr) return INVALID_HANDLE_VALUE;
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fp)));
}

} // namespace

// The handle is not inheritable (no security attributes ask for it), so a
// program the process starts never holds the file.
FILE *fpPlatOpenFile(const char *cpPath, const char *cpMode) {
  OpenPlan plan{};
  if (cpPath == nullptr || !bPlanMode(cpMode, &plan)) {
    bWin32Fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HANDLE h = CreateFileA(cpPath, plan.dwAccess, kShareAll, nullptr, plan.dwDisposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    bWin32Fail(GetLastError());
    return nullptr;
  }
  return fpStream(h, plan.iCrtFlags, cpMode);
}

// Append access alone makes the one write land whole at the end of the file.
// A new file gets the permissions its directory hands down.
int iPlatAppendFile(const char *cpPath, const char *cpData, size_t iSize) {
  if (iSize > MAXDWORD) return iWin32Fail(ERROR_INVALID_PARAMETER);
  HANDLE h = CreateFileA(cpPath, FILE_APPEND_DATA | SYNCHRONIZE, kShareAll, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return iWin32Fail(GetLastError());
  DWORD dwWritten = 0;
  const BOOL bWritten = WriteFile(h, cpData, static_cast<DWORD>(iSize), &dwWritten, nullptr);
  const DWORD dwError = GetLastError();
  CloseHandle(h);
  if (!bWritten) return iWin32Fail(dwError);
  if (dwWritten != iSize) return iWin32Fail(ERROR_DISK_FULL);
  return 0;
}

int iPlatFileInfo(const char *cpPath, VdFileInfo *spInfo) {
  HANDLE h = hOpenForQuery(cpPath);
  if (h == INVALID_HANDLE_VALUE) return iWin32Fail(GetLastError());
  VdFileInfo info{kVdFileOther, 0};
  const DWORD dwType = GetFileType(h);
  DWORD dwError = dwType == FILE_TYPE_UNKNOWN ? GetLastError() : NO_ERROR;
  if (dwType == FILE_TYPE_CHAR) info.iType = kVdFileCharDevice;
  if (dwType == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION data{};
    if (GetFileInformationByHandle(h, &data)) {
      info.iType = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? kVdFileDirectory
                                                                      : kVdFileRegular;
      info.llSize = static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh)
                                            << 32) | data.nFileSizeLow);
    } else {
      dwError = GetLastError();
    }
  }
  CloseHandle(h);
  if (dwError != NO_ERROR) return iWin32Fail(dwError);
  *spInfo = info;
  return 0;
}

// The system decides by opening the file for writing (without changing
// it): the read-only attribute, the file's access list and a writer that
// shares nothing all answer as a write would.
bool bPlatCanWrite(const char *cpPath) {
  HANDLE h = CreateFileA(cpPath, FILE_WRITE_DATA, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return bWin32Fail(GetLastError());
  CloseHandle(h);
  return true;
}

// The final path of the open file: links and short names resolved, with
// the "\\?\" prefix the system puts in front taken off again.
int iPlatResolvePath(const char *cpPath, char *cpOut, size_t iSize) {
  HANDLE h = hOpenForQuery(cpPath);
  if (h == INVALID_HANDLE_VALUE) return iWin32Fail(GetLastError());
  char szFinal[MAX_PATH * 4 + 8];
  const DWORD dwLen = GetFinalPathNameByHandleA(h, szFinal, sizeof szFinal,
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  const DWORD dwError = GetLastError();
  CloseHandle(h);
  if (dwLen == 0) return iWin32Fail(dwError);
  if (dwLen >= sizeof szFinal) return iWin32Fail(ERROR_FILENAME_EXCED_RANGE);
  const char *cp = szFinal;
  char szUnc[sizeof szFinal];
  if (strncmp(cp, "\\\\?\\UNC\\", 8) == 0) {
    // "\\?\UNC\server\share" is "\\server\share".
    szUnc[0] = szUnc[1] = '\\';
    memcpy(szUnc + 2, cp + 8, strlen(cp + 8) + 1);
    cp = szUnc;
  } else if (strncmp(cp, "\\\\?\\", 4) == 0) {
    cp += 4;
  }
  const size_t iLen = strlen(cp);
  if (iLen >= iSize) return iWin32Fail(ERROR_FILENAME_EXCED_RANGE);
  memcpy(cpOut, cp, iLen + 1);
  return 0;
}

namespace {

// True when both handles name the same file.
bool bSameFile(HANDLE hA, HANDLE hB) {
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  return GetFileInformationByHandle(hA, &a) && GetFileInformationByHandle(hB, &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// Opens or makes cpTemp and holds it with an exclusive lock over the whole
// file, as the other backend holds it with flock: a second writer waits in
// LockFileEx until the first has renamed its file away and closed it, then
// finds the path names another file and tries again. INVALID_HANDLE_VALUE
// with the last error set; *bpRetry when the path changed under the wait.
HANDLE hHoldTemp(const char *cpTemp, bool bNewFileMode, bool *bpRetry) {
  *bpRetry = false;
  OwnerOnly owner;
  if (!bNewFileMode && !bOwnerOnly(&owner)) return INVALID_HANDLE_VALUE;
  SECURITY_ATTRIBUTES sa{sizeof sa, &owner.sd, FALSE};
  // Access to set the file's owner and permissions later through the same
  // handle; others may still rename and delete it, which the rename into
  // place needs.
  HANDLE h = CreateFileA(cpTemp, GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                         kShareAll, bNewFileMode ? nullptr : &sa, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    bWin32Fail(GetLastError());
    return INVALID_HANDLE_VALUE;
  }
  const bool bMade = GetLastError() != ERROR_ALREADY_EXISTS;
  OVERLAPPED ov{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &ov)) {
    Win32KeepError keep;
    CloseHandle(h);
    bWin32Fail(GetLastError());
    return INVALID_HANDLE_VALUE;
  }
  // The writer we waited for may have renamed this very file into place.
  HANDLE hNow = CreateFileA(cpTemp, 0, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  const bool bStill = hNow != INVALID_HANDLE_VALUE && bSameFile(h, hNow);
  if (hNow != INVALID_HANDLE_VALUE) CloseHandle(hNow);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool bPlain = GetFileInformationByHandle(h, &info) && info.nNumberOfLinks == 1 &&
                      !(info.dwFileAttributes &
                        (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
  // A left-over is only reused for a replacement: a new file gets the
  // permissions of a new file, so anything left there is made afresh.
  if (!bStill || !bPlain || (bNewFileMode && !bMade)) {
    if (bStill) {
      FILE_DISPOSITION_INFO del{TRUE};
      SetFileInformationByHandle(h, FileDispositionInfo, &del, sizeof del);
    }
    CloseHandle(h);
    *bpRetry = true;
    return INVALID_HANDLE_VALUE;
  }
  if (!bMade && !bNewFileMode) {
    // A dead writer's left-over: back to the owner alone until given others.
    const DWORD dwError = SetSecurityInfo(
        h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
        nullptr, nullptr, reinterpret_cast<PACL>(owner.abAcl), nullptr);
    if (dwError != ERROR_SUCCESS) {
      CloseHandle(h);
      bWin32Fail(dwError);
      return INVALID_HANDLE_VALUE;
    }
  }
  FILE_END_OF_FILE_INFO eof{};
  if (!SetFileInformationByHandle(h, FileEndOfFileInfo, &eof, sizeof eof)) {
    Win32KeepError keep;
    CloseHandle(h);
    bWin32Fail(GetLastError());
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

constexpr int kTakeTempTries = 50;

}  // namespace

// ".<name>.new" beside the file: the same volume, so the replacement is one
// rename, and one name per file, so writers that die half-way never leave
// more than it behind.
FILE *fpPlatTakeTempNear(const char *cpNear, bool bNewFileMode, char *cpTempPath, size_t iSize) {
  if (cpTempPath == nullptr || iSize == 0 || cpNear == nullptr) {
    bWin32Fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  cpTempPath[0] = '\0';
  const size_t iDir = iDirLength(cpNear);
  const int n = snprintf(cpTempPath, iSize, "%.*s.%s.new", static_cast<int>(iDir), cpNear,
                         cpNear + iDir);
  if (n < 0 || static_cast<size_t>(n) >= iSize) {
    cpTempPath[0] = '\0';
    bWin32Fail(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  for (int iTry = 0; iTry < kTakeTempTries; ++iTry) {
    bool bRetry = false;
    HANDLE h = hHoldTemp(cpTempPath, bNewFileMode, &bRetry);
    if (h != INVALID_HANDLE_VALUE) return fpStream(h, _O_WRONLY | _O_BINARY, "wb");
    if (!bRetry) return nullptr;
  }
  bWin32Fail(ERROR_SHARING_VIOLATION);
  return nullptr;
}

// The model's access list becomes the file's, protected or inheriting as the
// model's is; its owner and group follow where the process may give them
// away (a privilege only administrators hold), else the file stays ours.
int iPlatKeepFileMode(const char *cpModel, FILE *fp) {
  HANDLE h = hStreamHandle(fp);
  if (h == INVALID_HANDLE_VALUE) return iWin32Fail(ERROR_INVALID_HANDLE);
  PSID pOwner = nullptr, pGroup = nullptr;
  PACL pDacl = nullptr;
  PSECURITY_DESCRIPTOR pSd = nullptr;
  DWORD dwError = GetNamedSecurityInfoA(
      cpModel, SE_FILE_OBJECT,
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
      &pOwner, &pGroup, &pDacl, nullptr, &pSd);
  if (dwError != ERROR_SUCCESS) return iWin32Fail(dwError);
  SECURITY_DESCRIPTOR_CONTROL wControl = 0;
  DWORD dwRevision = 0;
  const bool bProtected =
      GetSecurityDescriptorControl(pSd, &wControl, &dwRevision) && (wControl & SE_DACL_PROTECTED);
  const SECURITY_INFORMATION siDacl =
      DACL_SECURITY_INFORMATION |
      (bProtected ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
  dwError = SetSecurityInfo(h, SE_FILE_OBJECT, siDacl, nullptr, nullptr, pDacl, nullptr);
  if (dwError == ERROR_SUCCESS) {
    const DWORD dwOwner = SetSecurityInfo(
        h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION, pOwner,
        pGroup, nullptr, nullptr);
    if (dwOwner != ERROR_SUCCESS && dwOwner != ERROR_INVALID_OWNER &&
        dwOwner != ERROR_ACCESS_DENIED && dwOwner != ERROR_PRIVILEGE_NOT_HELD)
      dwError = dwOwner;
  }
  LocalFree(pSd);
  return dwError == ERROR_SUCCESS ? 0 : iWin32Fail(dwError);
}

int iPlatSyncFile(FILE *fp) {
  if (fp == nullptr) return iWin32Fail(ERROR_INVALID_HANDLE);
  // A failing flush leaves the error of its WriteFile.
  if (fflush(fp) != 0) return iWin32Fail(GetLastError());
  if (!FlushFileBuffers(hStreamHandle(fp))) return iWin32Fail(GetLastError());
  return 0;
}

namespace {

// Declared by the headers only for later Windows versions than the build
// names; the numbers are the system's.
const FILE_INFO_BY_HANDLE_CLASS kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;

// The rename with the file system's POSIX semantics (Windows 10 1809 and
// later, NTFS): it replaces a file that readers hold open, as a rename does
// on the other backend. 0 done, or the system's error.
DWORD dwPosixRename(const char *cpFrom, const char *cpTo) {
  WCHAR awcTo[MAX_PATH * 4];
  // The system takes the target as an NT path, with "\??\" in front.
  const DWORD dwPrefix = 4;
  const int iWide = MultiByteToWideChar(CP_ACP, 0, cpTo, -1, awcTo, MAX_PATH * 4);
  if (iWide <= 0) return GetLastError();
  alignas(FILE_RENAME_INFO) BYTE abInfo[sizeof(FILE_RENAME_INFO) + sizeof(WCHAR) * MAX_PATH * 4 + 16];
  auto *spInfo = reinterpret_cast<FILE_RENAME_INFO *>(abInfo);
  const DWORD dwRoom = static_cast<DWORD>((sizeof abInfo - offsetof(FILE_RENAME_INFO, FileName)) /
                                          sizeof(WCHAR));
  memcpy(spInfo->FileName, L"\\??\\", dwPrefix * sizeof(WCHAR));
  const DWORD dwFull = GetFullPathNameW(awcTo, dwRoom - dwPrefix, spInfo->FileName + dwPrefix, nullptr);
  if (dwFull == 0) return GetLastError();
  if (dwFull >= dwRoom - dwPrefix) return ERROR_FILENAME_EXCED_RANGE;
  // The flags share their place with ReplaceIfExists, the only member the
  // headers declare for the Windows version the build names.
  const DWORD dwFlags = kRenameReplaceIfExists | kRenamePosixSemantics;
  memcpy(abInfo, &dwFlags, sizeof dwFlags);
  spInfo->RootDirectory = nullptr;
  spInfo->FileNameLength = (dwPrefix + dwFull) * sizeof(WCHAR);
  HANDLE h = CreateFileA(cpFrom, DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  const BOOL bDone = SetFileInformationByHandle(h, kFileRenameInfoEx, spInfo,
                                                static_cast<DWORD>(sizeof abInfo));
  const DWORD dwError = bDone ? NO_ERROR : GetLastError();
  CloseHandle(h);
  return dwError;
}

} // namespace

// One rename within the volume: readers open the old file or the new one.
// Where the system has no POSIX rename (older Windows, FAT, Wine) the
// classic one serves, which fails while a reader holds the old file
// (ERROR_ACCESS_DENIED), and nothing changes.
// Without the POSIX rename (Wine, FAT, Windows before 10 1809) a file that
// another process has open, a reader for a moment, refuses the replacement
// (error 5 or 32): it is tried again for a bounded time, as that reader is
// soon done.
constexpr int kReplaceTries = 200;
constexpr DWORD kReplaceRetryMs = 5;

int iPlatReplaceFile(const char *cpFrom, const char *cpTo) {
  const DWORD dwError = dwPosixRename(cpFrom, cpTo);
  if (dwError == NO_ERROR) return 0;
  for (int iTry = 1;; ++iTry) {
    if (MoveFileExA(cpFrom, cpTo, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    const DWORD dwMove = GetLastError();
    if ((dwMove != ERROR_ACCESS_DENIED && dwMove != ERROR_SHARING_VIOLATION) ||
        iTry >= kReplaceTries)
      return iWin32Fail(dwMove);
    Sleep(kReplaceRetryMs);
  }
}

int iPlatRemoveFile(const char *cpPath) {
  return DeleteFileA(cpPath) ? 0 : iWin32Fail(GetLastError());
}
