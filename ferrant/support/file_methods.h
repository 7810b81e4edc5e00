// File and folder helpers of the transport. Paths are Windows-form texts.
#pragma once

#include <string>
#include <string_view>

// The file's version as "major.minor.release.build" (its FileVersion text): the modules this
// build gives a version carry one; for every other file the empty text, which callers take as
// "no version information".
std::u16string GetFileVersion(std::u16string_view path);
// The Windows folder with a trailing backslash.
std::u16string GetWindowsDir();
// The short form of a path. Paths have no short form here, so the path comes back unchanged.
std::u16string ShortPathName(std::u16string_view path);
// Trailing blanks removed, then a backslash appended unless the path already ends with one; an
// empty path stays empty. (The ANSI code page is UTF-8: no double-byte trail bytes to mind.)
std::u16string AddBackslash(std::u16string_view path);
// Removes one trailing backslash.
std::u16string RemoveBackslash(std::u16string_view path);
// The path exists and has the read-only attribute.
bool IsReadOnlyFolder(std::u16string_view path);
