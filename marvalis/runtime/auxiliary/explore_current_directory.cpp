/*
 * Keeps the walk's folder as one string that grows and shrinks at its end. Pushd records how many
 * characters it added, and TrivialPopd sums the newest records and cuts that many off.
 */
#include "runtime/auxiliary/explore_current_directory.h"

#include "kx/text.h"
#include "runtime/auxiliary/server_exception.h"
#include "runtime/constants/record_keys.h"

namespace NAuxiliary {

CCurrentDirectory::CCurrentDirectory() : text_(u"C:\\TEMP\\"), root_length_(3) {}

void CCurrentDirectory::Set(const IAbsoluteFilePath& path) {
  text_ = path.GetString();
  root_length_ = path.GetRootLength();
  // Pushd appends names directly, so the text must already end with a backslash.
  if (text_.empty() || text_.back() != u'\\') text_ += u'\\';
  pushed_.clear();
}

void CCurrentDirectory::Pushd(const std::u16string& name) {
  if (name.empty() || lstrcmpiW(name.c_str(), kCurrentFolder) == 0) {
    // The zero keeps one record per Pushd; without it the matching pop would remove the parent
    // folder.
    pushed_.push_back(0);
    return;
  }
  const size_t before = text_.size();
  text_ += name;
  if (name.back() != u'\\') text_ += u'\\';
  pushed_.push_back(text_.size() - before);
}

void CCurrentDirectory::TrivialPopd(size_t n) {
  size_t count = n < pushed_.size() ? n : pushed_.size();
  size_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum += pushed_[pushed_.size() - 1 - i];
  if (sum != 0 && (text_.size() <= sum || text_[text_.size() - sum - 1] != u'\\')) {
    throw CServerException("CCurrentDirectory::TrivialPopd", CLSID_ProjectRepositorySource, g_currentInterfaceId,
                           161, u"The current directory '%s' is invalid (%d)", text_.c_str(), static_cast<int>(sum));
  }
  pushed_.resize(pushed_.size() - count);
  text_.resize(text_.size() - sum);
}

}  // namespace NAuxiliary
