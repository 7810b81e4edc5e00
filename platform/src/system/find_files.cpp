/*
 * Serves wildcard searches of one folder from a snapshot taken at the first call. FindFirstFileW
 * splits its argument into folder and pattern, reads the whole host folder, sorts the matches by
 * folded name and stores them in a FindObject behind a handle. FindNextFileW walks that list with
 * an index advanced under the dispatcher lock, and FindClose checks the handle's type before
 * giving it up.
 */
#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "file_info.h"
#include "fold_case.h"
#include "kernel_object.h"
#include "kx/codepage.h"
#include "kx/files.h"
#include "kx/hresult.h"
#include "last_error.h"
#include "path_map.h"
#include "wildcard.h"

namespace kx::sys {
namespace {

// A search takes its listing when it starts; later changes to the folder are not seen.
class FindObject : public KernelObject {
 public:
  std::vector<WIN32_FIND_DATAW> entries;
  // Index of the entry the next FindNextFileW call returns; it starts at 1 once FindFirstFileW has
  // handed out entry 0.
  size_t next = 0;
};

bool IsFindSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

WIN32_FIND_DATAW Describe(const std::u16string& name, const FileInfo& info) {
  WIN32_FIND_DATAW data{};
  data.dwFileAttributes = info.attributes;
  data.ftCreationTime = info.creation;
  data.ftLastAccessTime = info.last_access;
  data.ftLastWriteTime = info.last_write;
  // The 64-bit size is split in two: 0x100000005 gives high 1 and low 5.
  data.nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
  data.nFileSizeLow = static_cast<DWORD>(info.size);
  // No terminator is copied: the zeroed structure supplies it, which holds only for names shorter
  // than MAX_PATH. FindFirstFileW drops longer ones before calling.
  std::memcpy(data.cFileName, name.data(), name.size() * 2);
  return data;
}

}  // namespace
}  // namespace kx::sys

using namespace kx::sys;

HANDLE FindFirstFileW(LPCWSTR file_name, LPWIN32_FIND_DATAW find_data) {
  if (!file_name || !find_data || !*file_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::u16string_view text(file_name);
  // Ends just past the last separator: "C:\logs\*.txt" gives 8, so the folder is "C:\logs\" and
  // the pattern "*.txt".
  size_t split = text.size();
  while (split > 0 && !IsFindSeparator(text[split - 1])) --split;
  if (split == 0 && text.size() >= 2 && text[1] == u':') split = 2;  // "C:*.txt"
  const std::u16string pattern(text.substr(split));
  const std::u16string folder = split == 0 ? std::u16string(u".") : std::u16string(text.substr(0, split));
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string full;
  std::string host;
  DWORD error = 0;
  if (!FullWindowsPath(folder, &full, &error) || !HostPathOf(full, &host, &error)) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  DIR* listing = opendir(host.c_str());
  if (!listing) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // A full path of three units is a bare root such as "C:\", whose listing leaves out "." and
  // "..".
  const bool drive_root = full.size() == 3;
  // An empty prefix for "/" keeps the joined path at "/name" instead of "//name".
  const std::string prefix = host == "/" ? "" : host;
  std::vector<std::pair<std::u16string, WIN32_FIND_DATAW>> found;
  while (dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (drive_root && (name == "." || name == "..")) continue;
    const std::u16string wide = KxFromUtf8(name);
    if (wide.size() >= MAX_PATH || !MatchesWildcard(pattern, wide)) continue;
    FileInfo info;
    int ignored = 0;
    if (!DescribeHostFile(prefix + "/" + name, name, &info, &ignored)) continue;  // vanished meanwhile
    found.emplace_back(FoldCase(wide), Describe(wide, info));
  }
  closedir(listing);
  if (found.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // readdir promises no order, so sorting on the folded key makes the result independent of the
  // host and of letter case.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto search = std::make_shared<FindObject>();
  for (auto& entry : found) search->entries.push_back(entry.second);
  *find_data = search->entries[0];
  search->next = 1;
  SetLastError(ERROR_SUCCESS);
  return InsertHandle(std::move(search));
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW find_data) {
  auto search = LookupHandleAs<FindObject>(find);
  if (!search || !find_data) {
    SetLastError(search ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(DispatcherMutex());  // a search handle may be shared between threads
  // The index stays at the end, so further calls keep failing the same way.
  if (search->next >= search->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *find_data = search->entries[search->next++];
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  // CloseHandle takes handles of other kernel objects too; the typed look-up refuses those here.
  if (!LookupHandleAs<FindObject>(find)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(find);
}
