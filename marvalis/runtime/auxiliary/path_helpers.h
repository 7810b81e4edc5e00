// Small helpers on plain path texts, and the kind of entry a path names.
#pragma once

#include <string>

#include "kx/types.h"
#include "runtime/strings/cbstr.h"

class CBstr;

// True when path is the folder or lies below it, without regard to case; an empty folder holds
// nothing. A folder written with a trailing backslash must appear, backslash included, at the
// start of the path (so "C:\A" is not in "C:\A\").
bool IsPathInFolder(const WCHAR* path, const WCHAR* folder);

// Removes one trailing backslash, when there is one.
void RemoveTrailingBackslash(CBstr& text);

// False for a UNC name ("\\..."), a drive path ("C:\...") and an HTTP address ("http://" or
// "https://", in any letter case); true otherwise, "C:" and "C:x" included.
bool IsRelativePath(const WCHAR* text);

namespace NAuxiliary {

class IAbsoluteFilePath;

// The root's full text followed by name; the name ".\" gives the root's text alone.
std::u16string ResolveName(const IAbsoluteFilePath& root, const WCHAR* name);

// What a path names, from its attributes.
constexpr int ENTRY_MISSING = 0;     // Windows error 2 or 3
constexpr int ENTRY_UNREADABLE = 1;  // the attributes cannot be read for another reason
constexpr int ENTRY_FILE = 2;
constexpr int ENTRY_FOLDER = 4;
constexpr int ENTRY_READONLY_FILE = 10;

int GetEntryType(const WCHAR* path);
int GetEntryType(const IAbsoluteFilePath& root, const WCHAR* name);

}  // namespace NAuxiliary
