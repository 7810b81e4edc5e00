// The path-part helpers, the folder maker and the safe folder names of path_helpers.h.
#include <string>
#include <string_view>
#include <vector>

#include "kx/files.h"
#include "runtime/auxiliary/path_helpers.h"

namespace {

std::u16string TextOf(const CBstr& text) {
  return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

CBstr BstrOf(std::u16string_view text) { return CBstr(text.data(), static_cast<int>(text.size())); }

bool IsFolder(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

constexpr std::u16string_view kUnsafe = u"/:*?\"<>|";

bool IsUnsafe(char16_t c) { return kUnsafe.find(c) != std::u16string_view::npos; }

bool CountsAsValidPath(std::u16string_view name) {
  if (name.size() < 2) return false;
  if (name[1] != u':' && name.substr(0, 2) != u"\\\\") return false;
  const std::u16string_view rest = name.substr(2);
  for (char16_t c : rest)
    if (IsUnsafe(c)) return false;
  return rest.find(u"\\\\") == std::u16string_view::npos;
}

}  // namespace

CBstr GetFileNameFromPath(const CBstr& path) {
  const int last = path.ReverseFind(u'\\');
  return last < 0 ? path : CBstr(path.Mid(last + 1));
}

CBstr GetFolderFromPath(const CBstr& path) {
  const int last = path.ReverseFind(u'\\');
  return last < 0 ? CBstr() : CBstr(path.Left(last));
}

CBstr AppendBackslashIfNone(const CBstr& path) {
  if (path.Find(u'\\') >= 0) return path;
  CBstr appended(path);
  appended += u'\\';
  return appended;
}

BOOL CreateFolderPath(const CBstr& path) {
  std::u16string folder = TextOf(path);
  while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  // The levels to make, deepest first.
  std::vector<std::u16string> missing;
  for (std::u16string level = folder; !level.empty() && !IsFolder(level);) {
    missing.push_back(level);
    const size_t last = level.rfind(u'\\');
    level = last == std::u16string::npos ? std::u16string() : level.substr(0, last);
  }
  BOOL created = TRUE;
  for (auto level = missing.rbegin(); level != missing.rend(); ++level)
    created = CreateDirectoryW(level->c_str(), nullptr);
  return created;
}

CBstr MakeSafeFolderName(const CBstr& name) {
  const std::u16string text = TextOf(name);
  if (CountsAsValidPath(text)) return name;
  // A name is UTF-16 here, so no unit can be the second half of a double-byte character: every
  // unit is looked at on its own.
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string safe;
  for (char16_t c : text) {
    if (!IsUnsafe(c)) {
      safe += c;
      continue;
    }
    // All eight are below 0x80: two digits, as "%X" writes them.
    safe += kDigits[(c >> 4) & 0xF];
    safe += kDigits[c & 0xF];
  }
  return BstrOf(safe);
}
