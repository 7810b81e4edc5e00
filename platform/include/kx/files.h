// Files over a drive map. Paths are Windows-form texts mapped onto the host:
//   C:\...        a folder under the platform root (drive_c, see kx/root.h)
//   Z:\...        the host's "/"
//   /home/x       a host absolute path, taken as Z:\home\x
// Both separators are accepted; "." and ".." are resolved; relative paths start at the process
// current directory (kept in Windows form, never the host's). Each name is matched exactly, or
// without regard to case when no exact match exists. Other drives and UNC names
// (\\server\share) are not served: ERROR_PATH_NOT_FOUND / ERROR_BAD_NETPATH.
// Attributes: a file or folder without its owner write bit is FILE_ATTRIBUTE_READONLY (such a
// file cannot be opened for writing or deleted, as on the designed platform, even by the host's
// root user);
// a name starting with a dot is FILE_ATTRIBUTE_HIDDEN; other files carry FILE_ATTRIBUTE_ARCHIVE.
// Share modes are accepted but not enforced; there is no asynchronous I/O (FILE_FLAG_OVERLAPPED
// fails with ERROR_NOT_SUPPORTED; an OVERLAPPED passed to ReadFile/WriteFile gives the offset).
#pragma once

#include <string>

#include "kx/handle.h"

// Host path of a Windows-form path ("" when it cannot be mapped), and back.
std::string KxHostPath(const char16_t* windows_path);
std::u16string KxWindowsPath(const std::string& host_path);

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_READ_DATA 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_APPEND_DATA 0x0004u
#define FILE_READ_EA 0x0008u
#define FILE_WRITE_EA 0x0010u
#define FILE_READ_ATTRIBUTES 0x0080u
#define FILE_WRITE_ATTRIBUTES 0x0100u
#define FILE_GENERIC_READ 0x00120089u
#define FILE_GENERIC_WRITE 0x00120116u
#define FILE_ALL_ACCESS 0x001F01FFu

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u  // a symbolic link
#define FILE_ATTRIBUTE_COMPRESSED 0x00000800u     // never reported: the host keeps no such flag
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

struct OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};
typedef OVERLAPPED* LPOVERLAPPED;

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAW* LPWIN32_FIND_DATAW;

struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};
enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel };

HANDLE CreateFileW(LPCWSTR file_name, DWORD desired_access, DWORD share_mode, LPSECURITY_ATTRIBUTES security,
                   DWORD creation_disposition, DWORD flags_and_attributes, HANDLE template_file);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytes_to_read, LPDWORD bytes_read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytes_to_write, LPDWORD bytes_written, LPOVERLAPPED overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* new_position, DWORD method);
DWORD GetFileSize(HANDLE file, LPDWORD size_high);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
BOOL FlushFileBuffers(HANDLE file);
BOOL SetEndOfFile(HANDLE file);
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* last_access, FILETIME* last_write);
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* last_access, const FILETIME* last_write);

BOOL DeleteFileW(LPCWSTR file_name);
BOOL MoveFileW(LPCWSTR existing, LPCWSTR new_name);
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR new_name, DWORD flags);
BOOL CopyFileW(LPCWSTR existing, LPCWSTR new_name, BOOL fail_if_exists);
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectoryW(LPCWSTR path);

DWORD GetFileAttributesW(LPCWSTR file_name);
BOOL GetFileAttributesExW(LPCWSTR file_name, GET_FILEEX_INFO_LEVELS level, LPVOID information);
// Only FILE_ATTRIBUTE_READONLY has an effect (the owner write bit); others are accepted. On a
// folder it is only a mark, as on the designed platform: files can still be made in it.
BOOL SetFileAttributesW(LPCWSTR file_name, DWORD attributes);

// Wildcards: '*' any run of characters, '?' one character (or none before a dot or at the end),
// a trailing ".*" may also match names without a dot ("*.*" matches every name), and a trailing
// "." matches names without one; case is ignored. Folders other than a drive root list "." and "..".
HANDLE FindFirstFileW(LPCWSTR file_name, LPWIN32_FIND_DATAW find_data);
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW find_data);
BOOL FindClose(HANDLE find);

// Path texts: each returns the length written without the terminator, or, when the buffer is
// too small, the size needed including it (0 with the last error on failure).
DWORD GetFullPathNameW(LPCWSTR file_name, DWORD buffer_chars, LPWSTR buffer, LPWSTR* file_part);
DWORD GetCurrentDirectoryW(DWORD buffer_chars, LPWSTR buffer);
BOOL SetCurrentDirectoryW(LPCWSTR path);
DWORD GetTempPathW(DWORD buffer_chars, LPWSTR buffer);  // with a trailing backslash; the folder exists
UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR temp_file_name);
UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size);
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);
BOOL GetDiskFreeSpaceExW(LPCWSTR directory, ULARGE_INTEGER* free_to_caller, ULARGE_INTEGER* total,
                         ULARGE_INTEGER* total_free);
// The geometry of the disk holding `root_path` (any existing folder; null: the current folder):
// 512-byte sectors, a cluster of the host's fragment size; cluster counts above 32 bits read as
// 0xFFFFFFFF. UNC names are not served (ERROR_BAD_NETPATH).
BOOL GetDiskFreeSpaceW(LPCWSTR root_path, LPDWORD sectors_per_cluster, LPDWORD bytes_per_sector, LPDWORD free_clusters,
                       LPDWORD total_clusters);
// No host file is compressed or sparse to the designed platform, so this is the file's size (0
// for a folder). INVALID_FILE_SIZE with the last error on failure; on success the last error is
// ERROR_SUCCESS, so a low part of 0xFFFFFFFF can be told from a failure.
DWORD GetCompressedFileSizeW(LPCWSTR file_name, LPDWORD size_high);

#define DRIVE_UNKNOWN 0u
#define DRIVE_NO_ROOT_DIR 1u
#define DRIVE_REMOVABLE 2u
#define DRIVE_FIXED 3u
#define DRIVE_REMOTE 4u  // never answered: no drive is connected to the network (kx/wnet.h)
DWORD GetLogicalDrives();  // C: and Z:
UINT GetDriveTypeW(LPCWSTR root_path);
