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

// The text after the last backslash; the whole text when it holds none.
CBstr GetFileNameFromPath(const CBstr& path);
// The text before the last backslash; empty when it holds none.
CBstr GetFolderFromPath(const CBstr& path);
// The text with a backslash appended when it holds no backslash anywhere; otherwise unchanged
// ("C:\a" stays as it is, "abc" becomes "abc\").
CBstr AppendBackslashIfNone(const CBstr& path);

// Makes the folder and every missing folder above it: trailing backslashes are dropped, the path
// is walked up to the nearest existing folder, and each missing level below it is created in
// order (CreateDirectoryW). The answer is that of the last creation: non-zero when the folder
// itself was created, or when nothing had to be created; zero when its creation failed (the
// thread's last error says why). A file in the way counts as missing.
BOOL CreateFolderPath(const CBstr& path);

// A folder name made safe for the file system: unless the name counts as a valid path, each of
// / : * ? " < > | in it becomes its UTF-16 code in upper-case hexadecimal ("a?b" gives "a3Fb").
// A valid path has ":" as its second character or begins with "\\", and from its third character
// on holds none of those eight characters and no "\\".
CBstr MakeSafeFolderName(const CBstr& name);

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
