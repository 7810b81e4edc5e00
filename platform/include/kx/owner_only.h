// Files and folders closed to every other user: made owner-only (folder 0700, file 0600), and the
// check that a path is the current user's own regular file or folder, not a link, that others
// may not change. Paths are Windows-form texts over the drive map (kx/files.h); the host forms
// serve code that already holds a host path or a stat.
#pragma once

#include <sys/stat.h>

#include <string>

#include "kx/handle.h"

enum class KxOwnKind { kFile, kFolder };

// The mode bits that make a file or folder changeable by others.
inline constexpr mode_t kKxOthersWrite = S_IWGRP | S_IWOTH;

// Whether the stat (taken with lstat or fstat) is the current user's own regular file (kFile) or
// folder (kFolder) with none of the `forbidden` bits set. A link is neither.
bool KxIsOwnPrivate(const struct stat& info, KxOwnKind kind, mode_t forbidden = kKxOthersWrite);
// The same for a path, never following a link in its last component; false when it is missing.
bool KxIsOwnPrivateHost(const std::string& host_path, KxOwnKind kind, mode_t forbidden = kKxOthersWrite);
bool KxIsOwnPrivatePath(LPCWSTR path, KxOwnKind kind, mode_t forbidden = kKxOthersWrite);

// Creates the folder with mode 0700; CreateDirectoryW's answers (ERROR_ALREADY_EXISTS when it is
// there: an existing folder keeps its mode).
BOOL KxCreateOwnerOnlyFolder(LPCWSTR path);
// Creates a new file with mode 0600 and opens it with `access`, as CreateFileW with CREATE_NEW
// (ERROR_FILE_EXISTS when the name is taken, also by a link); INVALID_HANDLE_VALUE on failure.
HANDLE KxCreateOwnerOnlyFile(LPCWSTR path, DWORD access);
