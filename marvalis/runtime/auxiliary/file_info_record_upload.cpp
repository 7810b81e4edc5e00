/*
 * Holds the local side of an upload comparison. Listed files are stored by relative path; during
 * the walk a stack of relative folders grows with MayEnterFolder and shrinks with FolderLeft, and
 * IsNewOrChanged joins its top with a file name to find the listing entry. The two folder calls
 * must pair up, or names are looked up under the wrong folder.
 */
#include "runtime/auxiliary/file_info_record_upload.h"

#include "kx/text.h"
#include "runtime/auxiliary/file_info_record.h"
#include "runtime/auxiliary/file_info_record_helpers.h"
#include "runtime/auxiliary/file_info_record_time.h"
#include "runtime/constants/record_keys.h"

namespace NAuxiliary {

bool CUploadSelection::ListingOrder::operator()(const std::u16string& a, const std::u16string& b) const {
  // lstrcmpW compares by the user's locale rather than by code unit, so paths it holds equal share
  // one entry.
  return lstrcmpW(a.c_str(), b.c_str()) < 0;
}

CUploadSelection::CUploadSelection(std::u16string root) : root_(std::move(root)) {
  if (root_.empty() || root_.back() != u'\\') root_ += u'\\';
}

void CUploadSelection::AddListed(const std::u16string& relative_path, LONG time, DWORD size) {
  listing_[relative_path] = Listed{time, size};
}

std::u16string CUploadSelection::CurrentPrefix() const {
  if (folders_.empty() || folders_.back().empty()) return std::u16string();
  return folders_.back() + u'\\';
}

bool CUploadSelection::MayEnterFolder(const CFileInfo& record) {
  if (record.name == kCurrentFolder) {
    // Pushed a second time so that the matching FolderLeft removes this copy and not the real
    // folder below it.
    folders_.push_back(folders_.empty() ? std::u16string() : folders_.back());
  } else {
    // The base folder of a filter below the root is named with its folder text ("sub\"); the
    // stack keeps folders without the backslash that CurrentPrefix adds.
    folders_.push_back(TrimTrailingBackslashes(CurrentPrefix() + record.name));
  }
  return true;
}

void CUploadSelection::FolderLeft() {
  if (!folders_.empty()) folders_.pop_back();
}

bool CUploadSelection::IsNewOrChanged(const WCHAR* name) const {
  const std::u16string relative = CurrentPrefix() + (name ? name : u"");
  const auto found = listing_.find(relative);
  if (found == listing_.end()) return true;
  return IsFileChanged((root_ + relative).c_str(), found->second.time, found->second.size);
}

}  // namespace NAuxiliary
