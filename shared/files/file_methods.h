// File, folder and version helpers of the client units. They report failure through empty
// results or false, never through exceptions. Paths are Windows-form texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/string_list.h"

// "major.minor.release.build" of the file's version information; "" when it has none.
std::u16string GetFileVersion(std::u16string_view fileName);
// The Windows temporary folder and the Windows folder, each ending in a backslash.
std::u16string GetTempDir();
std::u16string GetWindowsDir();
// True when the path exists and carries the read-only attribute.
bool IsFileReadOnly(std::u16string_view path);
// True when nothing can be written into the folder: it carries the read-only attribute, or a
// temporary file ("kxs" prefix) cannot be made and deleted in it. A missing folder is made with its
// parents and removed again (what was made of its parents stays); true when that fails.
bool IsFolderReadOnly(std::u16string_view folder);
// Whether the path names an existing folder.
bool DirectoryExists(std::u16string_view path);
// Makes the folder with every missing parent; true when it exists afterwards.
bool ForceDirectories(std::u16string_view folder);
// Appends the names of the folder's subfolders (not "." and "..") to the list.
void ListSubfolders(std::u16string_view folder, StringList& list);
// -1 when b is newer, 1 when older, 0 when equal, comparing two (or, with fourParts, four)
// numeric parts split at the one-character separator; when a part is not a number, the
// case-insensitive text comparison of a and b (any sign and size).
int32_t CompareVersions(std::u16string_view a, std::u16string_view b, std::u16string_view separator, bool fourParts);
// The platform id of the operating-system version, or 1 when the query fails.
uint32_t GetVurizureId();
// The path right-trimmed with a backslash appended unless it ends in one; "" for a blank path.
std::u16string AddBackslash(std::u16string_view path);
// The path without one trailing backslash.
std::u16string RemoveBackslash(std::u16string_view path);
