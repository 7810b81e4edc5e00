/*
 * Deletes what a filter list selects by running a walk whose visitor removes each entry as it is
 * reported. Check collects the removals that failed, Walk returns them, and Report turns them into
 * a bool and an optional list. DeleteFiles follows with a second, counting walk over the same
 * filters, while DeleteMatchingFiles relies on the first walk alone.
 */
#include "runtime/auxiliary/explore_delete.h"

#include "kx/files.h"
#include "kx/lasterror.h"
#include "runtime/auxiliary/explore_visitors.h"
#include "runtime/auxiliary/file_explore_files.h"
#include "runtime/auxiliary/file_info_record.h"
#include "runtime/auxiliary/file_path.h"
#include "runtime/auxiliary/filter_list.h"
#include "runtime/auxiliary/path_helpers.h"

namespace NAuxiliary {
namespace {

bool Gone(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Counts what a walk would still select.
class CRemainingCounter : public IFileVisitor {
 public:
  void VisitFile(const CFileInfo&, IHFSExplorerCallback&) override { ++count; }
  void VisitFolder(const CFileInfo&, IHFSExplorerCallback&) override { ++count; }
  size_t count = 0;
};

std::vector<CDeleteFailure> Walk(const IAbsoluteFilePath& root, const CFileExploreFilterList& filters,
                                 bool base_folder_matches) {
  CFV_DeleteFiles visitor;
  CExploreFiles explorer(base_folder_matches);
  // The null abort flag means that no other thread can stop this walk halfway.
  explorer.Explore(root, g_alwaysOKVisitorFilter, visitor, filters, nullptr);
  return visitor.GetFailures();
}

bool Report(std::vector<CDeleteFailure> found, std::vector<CDeleteFailure>* failures) {
  // Read before the move below, after which the content of found can no longer be relied on.
  const bool complete = found.empty();
  if (failures) *failures = std::move(found);
  return complete;
}

}  // namespace

void CFV_DeleteFiles::Check(BOOL removed, std::u16string path) {
  if (removed) return;
  // Must stay the first Windows call after the removal, since another one could overwrite the
  // error code.
  const DWORD error = GetLastError();
  if (!Gone(error)) failures_.push_back(CDeleteFailure{std::move(path), error});
}

void CFV_DeleteFiles::VisitFile(const CFileInfo& record, IHFSExplorerCallback& context) {
  std::u16string path = ResolveName(context.GetCurrentDirectory(), record.name.c_str());
  const BOOL removed = DeleteFileW(path.c_str());
  // The removal has its own statement because the order in which arguments are evaluated is not
  // fixed: inside this call, path could be moved away before DeleteFileW reads it.
  Check(removed, std::move(path));
}

void CFV_DeleteFiles::VisitFolder(const CFileInfo& record, IHFSExplorerCallback& context) {
  RemoveFolder(record, context);
}

// Removal waits for the leaving call because RemoveDirectoryW accepts only an empty folder, and
// the contents have been visited by then.
void CFV_DeleteFiles::LeaveFolder(const CFileInfo& record, IHFSExplorerCallback& context) {
  // A folder the walk only passed through holds what the filters did not select: it stays.
  if (record.flags & EXPLORE_MATCHED) RemoveFolder(record, context);
}

void CFV_DeleteFiles::RemoveFolder(const CFileInfo& record, IHFSExplorerCallback& context) {
  const IAbsoluteFilePath& current = context.GetCurrentDirectory();
  std::u16string path = ResolveName(current, record.name.c_str());
  if (path.size() <= static_cast<size_t>(current.GetRootLength())) {
    failures_.push_back(CDeleteFailure{std::move(path), ERROR_ACCESS_DENIED});
    return;
  }
  while (path.size() > 1 && path.back() == u'\\') path.pop_back();
  const BOOL removed = RemoveDirectoryW(path.c_str());
  Check(removed, std::move(path));
}

bool DeleteFiles(const IAbsoluteFilePath& root, const WCHAR* filter_text, std::vector<CDeleteFailure>* failures) {
  const CFileExploreFilterList filters(root, filter_text ? filter_text : u"");
  // A failed removal already decides the answer, so the second walk runs only after a first one
  // without failures.
  if (!Report(Walk(root, filters, true), failures)) return false;
  // Whatever the text names, by a plain path or by patterns, is gone when the same walk finds
  // nothing more to select.
  CRemainingCounter remaining;
  CExploreFiles explorer(true);
  explorer.Explore(root, g_alwaysOKVisitorFilter, remaining, filters, nullptr);
  return remaining.count == 0;
}

bool DeleteMatchingFiles(const IAbsoluteFilePath& root, const WCHAR* filter_text,
                         std::vector<CDeleteFailure>* failures) {
  const CFileExploreFilterList filters(root, filter_text ? filter_text : u"");
  // Passing false is what sets this apart from DeleteFiles: the base folder of a filter is not
  // taken as a match.
  return Report(Walk(root, filters, false), failures);
}

}  // namespace NAuxiliary
