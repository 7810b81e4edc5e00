/*
 * Answers questions about path texts, most of them without touching the disk: whether a path lies
 * in a folder and whether it is relative. The entry lookup does go to the file system and turns
 * attributes, or the error of reading them, into an entry kind. Given a root and a name, it first
 * joins the two texts and then runs the lookup for a plain path.
 */
#include "runtime/auxiliary/path_helpers.h"

#include <string_view>

#include "kx/files.h"
#include "kx/hresult.h"
#include "kx/lasterror.h"
#include "kx/text.h"
#include "runtime/auxiliary/file_path.h"

namespace {

std::u16string Upper(const WCHAR* text) {
  std::u16string result(text ? text : u"");
  for (char16_t& c : result) c = KxCharUpper(c);
  return result;
}

// The prefix is compared up to its end or the end of the text, whichever comes first, so a short
// text is never read past its terminator. The text must not be null.
bool StartsWithNoCase(const WCHAR* text, std::u16string_view prefix) {
  for (char16_t p : prefix) {
    if (!*text || KxCharUpper(*text) != KxCharUpper(p)) return false;
    ++text;
  }
  return true;
}

}  // namespace

bool IsPathInFolder(const WCHAR* path, const WCHAR* folder) {
  const std::u16string upper_folder = Upper(folder);
  if (upper_folder.empty()) return false;
  const std::u16string upper_path = Upper(path);
  if (upper_path == upper_folder) return true;
  if (upper_path.compare(0, upper_folder.size(), upper_folder) != 0) return false;
  // The equal case has returned above, so the path is longer than the folder and the index is
  // valid. The backslash test keeps "C:\AB" out of "C:\A".
  return upper_folder.back() == u'\\' || upper_path[upper_folder.size()] == u'\\';
}

void RemoveTrailingBackslash(CBstr& text) {
  const int length = text.GetLength();
  if (length > 0 && text[length - 1] == u'\\') text.CutRight(1);
}

bool IsRelativePath(const WCHAR* text) {
  if (!text) return true;
  const std::u16string_view view(text);
  // The length test comes first because substr(1, 2) needs a second character to start from; it
  // also leaves "C:" relative.
  if (view.size() >= 3 && (view.substr(0, 2) == u"\\\\" || view.substr(1, 2) == u":\\")) return false;
  // Secure addresses are addresses too, however they are spelt.
  if (StartsWithNoCase(text, u"http://") || StartsWithNoCase(text, u"https://")) return false;
  return true;
}

namespace NAuxiliary {

std::u16string ResolveName(const IAbsoluteFilePath& root, const WCHAR* name) {
  std::u16string full = root.GetString();
  const std::u16string_view added(name ? name : u"");
  // No separator is inserted: the two texts are joined exactly as they stand.
  if (added != u".\\") full += added;
  return full;
}

int GetEntryType(const WCHAR* path) {
  std::u16string text(path ? path : u"");
  // The folder texts of filters end with a backslash; it names the entry itself. "\" and "C:\"
  // keep theirs.
  const bool drive_root = text.size() == 3 && text[1] == u':';
  if (text.size() > 1 && !drive_root && text.back() == u'\\') text.pop_back();
  const DWORD attributes = GetFileAttributesW(text.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Read straight after the failed call, before another call can replace the thread's error.
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENTRY_MISSING : ENTRY_UNREADABLE;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ENTRY_FOLDER;
  // Folders have returned already, so a folder with the read-only attribute still counts as a
  // folder.
  return attributes & FILE_ATTRIBUTE_READONLY ? ENTRY_READONLY_FILE : ENTRY_FILE;
}

int GetEntryType(const IAbsoluteFilePath& root, const WCHAR* name) {
  return GetEntryType(ResolveName(root, name).c_str());
}

}  // namespace NAuxiliary
