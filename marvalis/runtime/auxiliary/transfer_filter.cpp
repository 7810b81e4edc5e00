/*
 * Keeps the folder, pattern, excludes and options of one filter, steps it down into a subfolder
 * and writes it as text. Descending folds the old pattern into the folder before the new pattern
 * replaces it. The writer turns option bits into letters through a table whose row order matters,
 * and exclusion goes through the wildcard matcher.
 */
#include "runtime/auxiliary/transfer_filter.h"

#include "runtime/auxiliary/filter_wildcard.h"

namespace NAuxiliary {

// R must stand before r, whose bit it contains. With r first, 0x11 would be written as "-r" and
// the remaining 0x10 would get no letter.
const FilterOptionLetter kFilterOptionLetters[5] = {
    {u'R', FILTER_RECURSIVE | FILTER_MATCHED_FOLDER_ALL},
    {u'r', FILTER_RECURSIVE},
    {u's', FILTER_MARK_S},
    {u'n', FILTER_MARK_N},
    {u'f', FILTER_SKIP_EMPTY_FOLDERS},
};

// "docs\" and "sub" give "docs\sub\". The folder must bring its own trailing backslash, since none
// is added between the two.
std::u16string JoinFolderAndPattern(const std::u16string& folder, const std::u16string& pattern) {
  std::u16string joined = folder == u".\\" ? std::u16string() : folder;
  joined += pattern;
  joined += u'\\';
  return joined;
}

CFileExploreFilter::CFileExploreFilter() : folder_(u".\\"), pattern_(u"*.*") {}

CFileExploreFilter::CFileExploreFilter(std::u16string folder, std::u16string pattern, uint32_t options,
                                       std::vector<std::u16string> excludes)
    : folder_(std::move(folder)), pattern_(std::move(pattern)), excludes_(std::move(excludes)), options_(options) {}

CFileExploreFilter CFileExploreFilter::Empty() { return CFileExploreFilter(u"", u"", 0); }

void CFileExploreFilter::SetPattern(const std::u16string& pattern, uint32_t options) {
  pattern_ = pattern;
  options_ = options;
}

void CFileExploreFilter::Descend(const std::u16string& pattern, uint32_t options) {
  // Must run before SetPattern, which overwrites the pattern that is joined here. The excludes
  // stay as they are.
  folder_ = JoinFolderAndPattern(folder_, pattern_);
  SetPattern(pattern, options);
}

// One matching exclude is enough; each is tested against the whole name.
bool CFileExploreFilter::IsExcluded(const WCHAR* name) const {
  for (const std::u16string& exclude : excludes_)
    if (MatchesFilterPattern(exclude.c_str(), name)) return true;
  return false;
}

void CFileExploreFilter::AppendExcludes(const std::vector<std::u16string>& excludes) {
  excludes_.insert(excludes_.end(), excludes.begin(), excludes.end());
}

bool IsAllFilesPattern(const IFileExploreFilter& filter) { return IsAllFilesPattern(filter.GetPattern().c_str()); }

std::u16string CFileExploreFilter::ToString() const {
  std::u16string text;
  uint32_t left = options_;
  for (const FilterOptionLetter& row : kFilterOptionLetters) {
    // A row needs all of its bits, so 0x10 without 0x01 produces no letter.
    if ((left & row.bits) != row.bits) continue;
    text += u'-';
    text += row.letter;
    text += u' ';
    // Bits already written are taken out, so 0x31 gives "-R -f " and no "-r".
    left &= ~row.bits;
  }
  text += u'<';
  text += folder_;
  text += pattern_;
  if (!excludes_.empty()) {
    // The blank separates the excludes from the text before them; with folder and pattern empty
    // the result is "<-x a,b>".
    if (!folder_.empty() || !pattern_.empty()) text += u' ';
    text += u"-x ";
    for (size_t i = 0; i < excludes_.size(); ++i) {
      if (i) text += u',';
      text += excludes_[i];
    }
  }
  text += u'>';
  return text;
}

}  // namespace NAuxiliary
