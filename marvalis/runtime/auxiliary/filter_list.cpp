/*
 * Builds the list of filters for a file walk from one text. The constructor loops over the
 * entries: CFilterParser reads one, ClassifyFilter resolves it against the base, and AddFilter
 * stores it or folds its exclude names into filters already held. Order matters, since only
 * earlier entries receive such names.
 */
#include "runtime/auxiliary/filter_list.h"

#include "kx/hresult.h"
#include "runtime/auxiliary/file_path.h"
#include "runtime/auxiliary/filter_classify.h"
#include "runtime/auxiliary/filter_parser.h"
#include "runtime/auxiliary/server_exception.h"

namespace NAuxiliary {
namespace {

constexpr size_t kReservedFilters = 10;
constexpr size_t kReservedTextChars = 200;

[[noreturn]] void ThrowBadIndex(size_t index, size_t count) {
  throw CServerException("CFileExploreFilterList::Item", CLSID_ProjectRepositorySource, g_currentInterfaceId,
                         E_INVALIDARG, u"The filter index %d is out of range (%d filters)", static_cast<int>(index),
                         static_cast<int>(count));
}

}  // namespace

CFileExploreFilterList::CFileExploreFilterList() { reserve(kReservedFilters); }

CFileExploreFilterList::CFileExploreFilterList(const IAbsoluteFilePath& base, const WCHAR* text)
    : CFileExploreFilterList() {
  CFilterParser parser(text);
  while (!parser.AtEnd()) {
    // A fresh filter for each entry, because ReadFilter replaces the exclude list only when the
    // entry has one.
    CFileExploreFilter filter = CFileExploreFilter::Empty();
    parser.ReadFilter(&filter);
    int filter_class = FILTER_FOLDER_MISSING;
    if (!ClassifyFilter(&filter, base, &filter_class)) {
      throw CServerException("CFileExploreFilter::CFileExploreFilterList", CLSID_ProjectRepositorySource,
                             g_currentInterfaceId, E_INVALIDARG, u"The filter '%s' is not valid given the base path '%s'",
                             filter.ToString().c_str(), base.GetString().c_str());
    }
    // A recursive name that is missing from its own folder may still exist further down.
    const bool taken = filter_class == FILTER_PATTERN || filter_class == FILTER_NAMES_FILE ||
                       (filter_class == FILTER_NAME_MISSING && (filter.GetFlags() & FILTER_RECURSIVE));
    if (taken) AddFilter(std::move(filter));
  }
}

IFileExploreFilter& CFileExploreFilterList::Item(size_t index) {
  if (index >= size()) ThrowBadIndex(index, size());
  // The reference points into the vector; adding a filter may reallocate and invalidate it.
  return (*this)[index];
}

const IFileExploreFilter& CFileExploreFilterList::Item(size_t index) const {
  if (index >= size()) ThrowBadIndex(index, size());
  return (*this)[index];
}

std::u16string CFileExploreFilterList::ToString() const {
  std::u16string text;
  text.reserve(kReservedTextChars);
  for (size_t i = 0; i < size(); ++i) {
    if (i) text += u',';
    text += (*this)[i].ToString();
  }
  return text;
}

void CFileExploreFilterList::AddFilter(CFileExploreFilter filter) {
  // In "*.txt,-x *.tmp" the second entry adds "*.tmp" to the excludes of the first. As the first
  // entry, "-x *.tmp" finds an empty list and is stored as a filter of its own.
  if ((filter.GetFlags() & FILTER_WHOLE_BASE) && !empty() && !filter.GetExcludeList().empty()) {
    for (CFileExploreFilter& existing : *this)
      if (existing.GetFolder() == u".\\" && (existing.GetFlags() & FILTER_WILDCARD))
        existing.AppendExcludes(filter.GetExcludeList());
    return;
  }
  // The mark serves the test above and is not kept in stored filters.
  filter.ClearFlags(FILTER_WHOLE_BASE);
  push_back(std::move(filter));
}

}  // namespace NAuxiliary
