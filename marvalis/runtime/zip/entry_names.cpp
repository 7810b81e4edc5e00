/*
 * Judges an entry name twice: by its text alone, and by what already exists on disk along its
 * path.
 */
#include "runtime/zip/entry_names.h"

#include "kx/files.h"

CZipPathError::CZipPathError(const std::u16string& name) : exception_t(name.c_str()), name_(name) {}

bool IsSafeEntryName(std::u16string_view name) {
  if (name.empty() || name.front() == u'\\') return false;
  if (name.size() >= 2 && name[1] == u':') return false;
  size_t start = 0;
  // With "<=" a trailing "\" yields one last empty component; empty components pass, so the folder
  // name "a\" is accepted.
  while (start <= name.size()) {
    size_t end = name.find(u'\\', start);
    if (end == std::u16string_view::npos) end = name.size();
    const std::u16string_view component = name.substr(start, end - start);
    if (component == u"." || component == u"..") return false;
    for (const char16_t c : component)
      if (c < 0x20) return false;
    start = end + 1;
  }
  return true;
}

void CheckNoLinkBelow(const std::u16string& folder, std::u16string_view relative, const std::u16string& entry) {
  std::u16string path = folder;
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find(u'\\', start);
    if (end == std::u16string_view::npos) end = relative.size();
    // Doubled and trailing "\" add nothing. For "a\b" below "C:\t" the loop looks at "C:\t\a",
    // then "C:\t\a\b"; the folder itself is not looked at.
    if (end > start) {
      path += u'\\';
      path += relative.substr(start, end - start);
      const DWORD attributes = GetFileAttributesW(path.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) return;
      if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) throw CZipPathError(entry);
    }
    start = end + 1;
  }
}
