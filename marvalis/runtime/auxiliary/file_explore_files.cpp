/*
 * Walks the disk once per transfer filter and hands the base class records built from Win32
 * directory searches. Run sets up the state of one filter and passes its base folder to
 * VisitFolderTree, which walks a folder by calling ExploreFolder. ExploreFolder reports the
 * entries that match the pattern; for a recursive filter, ExploreSubfolders then passes each
 * subfolder to VisitFolderTree, so the recursion runs through the base class. Begin has to come
 * before Run, because Run reads the list that Begin stores.
 */
#include "runtime/auxiliary/file_explore_files.h"

#include "kx/files.h"
#include "kx/text.h"
#include "runtime/auxiliary/filter_list.h"
#include "runtime/auxiliary/path_helpers.h"
#include "runtime/auxiliary/transfer_filter.h"
#include "runtime/constants/record_keys.h"

namespace NAuxiliary {
namespace {

// A directory search that is closed however the walk leaves it.
class CDirectorySearch {
 public:
  explicit CDirectorySearch(const std::u16string& pattern) : handle_(FindFirstFileW(pattern.c_str(), &entry_)) {}
  ~CDirectorySearch() { Close(); }
  CDirectorySearch(const CDirectorySearch&) = delete;
  CDirectorySearch& operator=(const CDirectorySearch&) = delete;

  bool HasEntry() const { return handle_ != INVALID_HANDLE_VALUE && has_entry_; }
  const WIN32_FIND_DATAW& Entry() const { return entry_; }
  void Next() { has_entry_ = FindNextFileW(handle_, &entry_) != FALSE; }
  // Resetting the handle makes a second call harmless, so the destructor may follow an explicit
  // Close.
  void Close() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  // Must stay declared before handle_: members are initialised in declaration order, and the other
  // way round the {} would wipe the entry FindFirstFileW had just stored.
  WIN32_FIND_DATAW entry_{};
  HANDLE handle_;
  // Starts true because a successful FindFirstFileW already delivers the first entry; a failed one
  // is caught by the handle test in HasEntry.
  bool has_entry_ = true;
};

// Matches exactly "." and "..", which would lead a walk back into itself or its parent; a name
// such as ".x" passes as an ordinary entry.
bool IsDotEntry(const WCHAR* name) {
  return name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0));
}

// A linked folder is an entry of its own, never walked into: a walk (and a deletion) stays inside
// the tree it was given.
bool IsFolderEntry(const WIN32_FIND_DATAW& entry) {
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace

bool CExploreFiles::ReportEmptyFolders() const {
  return !filter_ || (filter_->GetFlags() & FILTER_SKIP_EMPTY_FOLDERS) == 0;
}

// The list is kept by address, so it must outlive the walk. The filter is reset so that nothing of
// an earlier walk shows through.
bool CExploreFiles::Begin(const IFileExploreFilterList& filters) {
  filters_ = &filters;
  filter_ = nullptr;
  return filters.Count() > 0;
}

void CExploreFiles::Run() {
  const CCurrentDirectory root_path = current_;  // the walk's root: nothing is pushed yet
  for (size_t index = 0; index < filters_->Count() && !IsAborted(); ++index) {
    filter_ = &filters_->Item(index);
    filter_index_ = static_cast<LONG>(index);
    match_everything_depth_ = 0;
    const std::u16string& folder = filter_->GetFolder();
    // A filter whose folder is missing or is a file is skipped, and the filters after it still
    // run.
    if (GetEntryType(root_path, folder.c_str()) != ENTRY_FOLDER) continue;

    const DWORD options = filter_->GetFlags();
    option_bits_ = 0;
    if (options & FILTER_MARK_S) option_bits_ |= EXPLORE_MARK_S;
    if (options & FILTER_MARK_N) option_bits_ |= EXPLORE_MARK_N;
    DWORD flags = EXPLORE_FILTER_BASE | option_bits_;
    // Without EXPLORE_MATCHED the base folder is entered but not reported as an item itself.
    if (base_folder_matches_ && IsAllFilesPattern(*filter_)) flags |= EXPLORE_MATCHED;

    CFileInfo base;
    if (!base.SetFromPath(root_path, filter_index_, folder.c_str(), flags)) continue;  // gone meanwhile
    VisitFolderTree(base);
  }
}

// Works in two passes, since a pattern such as "*.txt" would not find a subfolder "docs" that
// holds matching files. The inner block closes the pattern search before the second pass recurses,
// so that handle is not held open at each level.
void CExploreFiles::ExploreFolder() {
  const std::u16string pattern = match_everything_depth_ != 0 ? std::u16string(kAllFilesPattern)
                                                              : filter_->GetPattern();
  const bool recursive = (filter_->GetFlags() & FILTER_RECURSIVE) != 0;
  const bool files_only = pattern == u"*";
  std::vector<std::u16string> matched_folders;
  {
    CDirectorySearch search(current_.Text() + pattern);
    for (; search.HasEntry() && !IsAborted(); search.Next()) {
      const WIN32_FIND_DATAW& entry = search.Entry();
      if (IsDotEntry(entry.cFileName) || filter_->IsExcluded(entry.cFileName)) continue;
      if (IsFolderEntry(entry)) {
        if (recursive) {
          // Only the name is kept here: ExploreSubfolders reports the folder after its contents,
          // and reporting it now as well would list it twice.
          matched_folders.emplace_back(entry.cFileName);
          continue;
        }
        // With another pattern, a non-recursive filter reports a matching folder without entering
        // it. Linked folders never reach this test and are reported even for "*".
        if (files_only) continue;
      }
      CFileInfo record;
      record.SetFromFindData(entry, filter_index_, option_bits_ | EXPLORE_MATCHED);
      ReportItem(record);
    }
  }
  if (recursive) ExploreSubfolders(matched_folders);
}

void CExploreFiles::ExploreSubfolders(std::vector<std::u16string>& matched_folders) {
  // With both flags set, a matched folder is taken whole. For a pattern "build*" and a folder
  // "build1" the depth goes from 0 to 1, ExploreFolder uses the all-files pattern inside it, and
  // the depth returns to 0 afterwards. It is a counter because folders inside match as well and
  // raise it further.
  const bool take_everything =
      (filter_->GetFlags() & (FILTER_RECURSIVE | FILTER_MATCHED_FOLDER_ALL)) ==
      (FILTER_RECURSIVE | FILTER_MATCHED_FOLDER_ALL);
  CDirectorySearch search(current_.Text() + kAllFilesPattern);
  for (; search.HasEntry() && !IsAborted(); search.Next()) {
    const WIN32_FIND_DATAW& entry = search.Entry();
    if (!IsFolderEntry(entry) || IsDotEntry(entry.cFileName) || filter_->IsExcluded(entry.cFileName)) continue;
    CFileInfo record;
    record.SetFromFindData(entry, filter_index_, option_bits_);
    bool matched = false;
    for (std::u16string& name : matched_folders) {
      if (!name.empty() && lstrcmpiW(name.c_str(), entry.cFileName) == 0) {
        name.clear();  // each matched name stands for one folder only
        matched = true;
        break;
      }
    }
    // An unmatched folder is still entered, as matches may lie deeper, but is not reported for its
    // own sake.
    if (matched) record.flags |= EXPLORE_MATCHED;
    const bool everything = matched && take_everything;
    if (everything) ++match_everything_depth_;
    VisitFolderTree(record);  // an exception ends the walk; the next one starts afresh
    if (everything) --match_everything_depth_;
  }
}

int64_t ExploreFiles(const IAbsoluteFilePath& root, IFileVisitorFilter& visitor_filter, IFileVisitor& visitor,
                     const IFileExploreFilterList& filters) {
  CExploreFiles explorer(false);
  explorer.Explore(root, visitor_filter, visitor, filters, nullptr);
  return explorer.GetResult();
}

}  // namespace NAuxiliary
