/*
 * Makes the folders of a path, opens files for reading and turns index lists into position texts.
 * The file handle lives in a CFileHandleHolder, which OpenFileForRead and CloseFileHandle change
 * as friends, keeping opened_ true exactly while the handle is valid. The destructor also goes
 * through CloseFileHandle, so a handle is not closed twice.
 */
#include "runtime/auxiliary/file_info_record_helpers.h"

#include <algorithm>

#include "kx/comutil.h"
#include "kx/files.h"
#include "kx/handle.h"
#include "kx/hresult.h"
#include "kx/lasterror.h"
#include "runtime/auxiliary/file_path.h"
#include "runtime/auxiliary/path_helpers.h"
#include "runtime/auxiliary/server_exception.h"

namespace NAuxiliary {
namespace {

bool IsFolder(const std::u16string& path) { return GetEntryType(path.c_str()) == ENTRY_FOLDER; }

// Makes one folder; a failure counts only when the folder is not there afterwards (another
// process may have made it meanwhile).
bool MakeFolder(const std::u16string& path) { return CreateDirectoryW(path.c_str(), nullptr) || IsFolder(path); }

}  // namespace

bool CreatePath(const IAbsoluteFilePath& path) {
  const std::u16string text = path.GetString();
  const int type = GetEntryType(text.c_str());
  if (type == ENTRY_FOLDER) return true;
  if (type != ENTRY_MISSING) return false;  // a file, or an entry that cannot be read
  const size_t root_length = static_cast<size_t>(path.GetRootLength());
  // The root itself is never made, so a missing drive or share ends the work before any folder is
  // created.
  if (root_length != 0 && !IsFolder(text.substr(0, root_length))) return false;
  const size_t last = text.find_last_not_of(u'\\');
  if (last == std::u16string::npos) return false;
  const std::u16string target = text.substr(0, last + 1);
  // Makes the folders from the outside in, as CreateDirectoryW adds only one level. With a root
  // length of 3, "C:\a\\b\" is first trimmed to "C:\a\\b"; the backslash at 4 makes "C:\a", the
  // one at 5 is skipped, and the call after the loop makes the last folder.
  for (size_t at = target.find(u'\\', root_length); at != std::u16string::npos; at = target.find(u'\\', at + 1)) {
    if (at == 0 || target[at - 1] == u'\\') continue;  // a doubled backslash adds no folder
    // Folders made before a failure stay on disk.
    if (!MakeFolder(target.substr(0, at))) return false;
  }
  return MakeFolder(target);
}

// A text of nothing but backslashes becomes empty. "C:\" becomes "C:", which Windows reads as the
// current directory of that drive, not its root.
std::u16string TrimTrailingBackslashes(const std::u16string& text) {
  const size_t last = text.find_last_not_of(u'\\');
  return last == std::u16string::npos ? std::u16string() : text.substr(0, last + 1);
}

CFileHandleHolder::~CFileHandleHolder() { CloseFileHandle(*this); }

void CloseFileHandle(CFileHandleHolder& holder) {
  if (holder.handle_ != INVALID_HANDLE_VALUE) CloseHandle(holder.handle_);
  holder.handle_ = INVALID_HANDLE_VALUE;
  holder.opened_ = false;
}

bool OpenFileForRead(CFileHandleHolder& holder, const IAbsoluteFilePath& root, const WCHAR* relative_path) {
  // Closing first means that a failed open leaves the holder empty, not with the earlier file.
  CloseFileHandle(holder);
  if (GetEntryType(root.GetString().c_str()) != ENTRY_FOLDER) return false;
  const std::u16string path = ResolveName(root, relative_path);
  // Without FILE_SHARE_DELETE in the sharing mode, others cannot delete or rename the file while
  // the holder keeps it open.
  holder.handle_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  holder.opened_ = holder.handle_ != INVALID_HANDLE_VALUE;
  return holder.opened_;
}

void IndexSetToText(const std::vector<int>& indexes, _bstr_t& out) {
  std::u16string text;
  // An empty list has no largest element, so max_element must not be dereferenced for it.
  if (!indexes.empty()) {
    // Every index is checked before the text is sized, which limits it to 1048576 characters and
    // leaves out unchanged on a throw.
    for (int index : indexes) {
      if (index < 0 || index >= kMaxIndexSetPositions) {
        throw CServerException("NAuxiliary::IndexSetToText", CLSID_ProjectRepositorySource, g_currentInterfaceId,
                               E_INVALIDARG, u"The index %d is out of range", index);
      }
    }
    text.assign(static_cast<size_t>(*std::max_element(indexes.begin(), indexes.end())) + 1, u'0');
    // Order and duplicates do not matter: a repeated index sets the same position again.
    for (int index : indexes) text[static_cast<size_t>(index)] = u'1';
  }
  out = text.c_str();
}

}  // namespace NAuxiliary
