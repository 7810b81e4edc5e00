// The drive map between Windows-form path texts and host paths.
#pragma once

#include <string>
#include <string_view>

#include "kx/types.h"

namespace kx::sys {

// The full Windows form of a path ("C:\dir\name"; a drive root is "C:\"). A trailing separator
// of the input is kept when `keep_trailing_separator`. False with a Win32 error when the text
// cannot be a path of a served drive.
bool FullWindowsPath(std::u16string_view path, std::u16string* full, DWORD* error,
                     bool keep_trailing_separator = false);

// The host path of a full or relative Windows path, each name matched exactly or else without
// regard to case. Names that do not exist are taken as written.
bool HostPathOf(std::u16string_view path, std::string* host, DWORD* error);

std::u16string CurrentDirectoryPath();
void SetCurrentDirectoryPath(std::u16string full);

// The Win32 error for an errno of a file operation on `host` (ENOENT tells a missing file from
// a missing folder).
DWORD ErrorFromErrno(int error, const std::string& host);

}  // namespace kx::sys
