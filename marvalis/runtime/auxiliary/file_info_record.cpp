/*
 * Fills and resets the record of one file or folder, from given values, a directory entry or a
 * path looked up on disk. SetFromPath ends in Set for the root and in SetFromFindData for anything
 * below it. Both replace every field and apply the folder rule last, once the flags are final.
 * SetError has to come after them, because they clear the error.
 */
#include "runtime/auxiliary/file_info_record.h"

#include "kx/hresult.h"
#include "runtime/auxiliary/file_info_record_time.h"
#include "runtime/auxiliary/file_path.h"
#include "runtime/auxiliary/path_helpers.h"

namespace NAuxiliary {

void CFileInfo::Clear() {
  name.clear();
  size = 0;
  p2 = 0;
  time = 0;
  flags = 0;
  error_code = 0;
  error_text.clear();
  filter_index = 0;
}

void CFileInfo::ApplyFolderRule() {
  if (flags & FILE_INFO_FOLDER) flags &= ~FILE_INFO_MARK_N;
}

void CFileInfo::Set(const WCHAR* entry_name, LONG index, DWORD entry_flags, DWORD entry_size, int64_t entry_time,
                    LONG entry_p2) {
  name = entry_name ? entry_name : u"";
  filter_index = index;
  flags = entry_flags;
  size = entry_size;
  time = entry_time;
  p2 = entry_p2;
  error_code = 0;
  error_text.clear();
  ApplyFolderRule();
}

void CFileInfo::SetFromFindData(const WIN32_FIND_DATAW& data, LONG index, DWORD entry_flags) {
  Clear();
  name = data.cFileName;
  size = data.nFileSizeLow;
  time = FileTimeToSeconds(data.ftLastWriteTime);  // the low 32 bits, high half 0
  flags = entry_flags;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    flags |= FILE_INFO_FOLDER;
  else if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
    flags |= FILE_INFO_READONLY;
  filter_index = index;
  ApplyFolderRule();
}

bool CFileInfo::SetFromPath(const IAbsoluteFilePath& root, LONG index, const WCHAR* path, DWORD entry_flags) {
  const WCHAR* given = path ? path : u"";
  std::u16string resolved = ResolveName(root, given);
  // FindFirstFileW cannot look up a root such as "C:\", so a path that resolves to no more than
  // the root gets a folder record with size and time 0, without a look at the disk.
  if (resolved.size() <= static_cast<size_t>(root.GetRootLength())) {
    Set(given, index, entry_flags | FILE_INFO_FOLDER, 0, 0, 0);
    return true;
  }
  // FindFirstFileW fails on a path that ends in a backslash.
  if (resolved.back() == u'\\') resolved.pop_back();
  // A search pattern names no single entry; the directory search would take the first match.
  if (resolved.find_first_of(u"*?") != std::u16string::npos) return false;
  WIN32_FIND_DATAW data{};
  const HANDLE search = FindFirstFileW(resolved.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  SetFromFindData(data, index, entry_flags);
  // SetFromFindData stored only the last part of the path: for "a\b" it left "b", and the record
  // has to carry "a\b".
  name = given;
  return true;
}

void CFileInfo::SetError(HRESULT code, const WCHAR* text) {
  error_text = text ? text : u"";
  // A code of 0 without a text clears the error; a code other than 0 is kept as given.
  error_code = code == 0 && !error_text.empty() ? E_FAIL : code;
}

}  // namespace NAuxiliary
