// Deleting what a transfer filter selects below a folder. Every removal is checked: the entries
// that could not be removed are handed back, so a partial deletion is never taken for a complete
// one.
#pragma once

#include <string>
#include <vector>

#include "runtime/auxiliary/file_explore.h"

namespace NAuxiliary {

struct CDeleteFailure {
  std::u16string path;
  DWORD error = 0;  // the Windows error of the removal
};

// Deletes every file it is shown and removes every folder it is shown, or leaves when the folder
// was selected itself (a folder the walk only passed through stays), each resolved against the
// current directory. An entry already gone (Windows error 2 or 3) counts as removed; a drive root
// is never removed.
class CFV_DeleteFiles : public IFileVisitor {
 public:
  void VisitFile(const CFileInfo& record, IHFSExplorerCallback& context) override;
  void VisitFolder(const CFileInfo& record, IHFSExplorerCallback& context) override;
  void LeaveFolder(const CFileInfo& record, IHFSExplorerCallback& context) override;

  const std::vector<CDeleteFailure>& GetFailures() const { return failures_; }

 private:
  void RemoveFolder(const CFileInfo& record, IHFSExplorerCallback& context);
  void Check(BOOL removed, std::u16string path);

  std::vector<CDeleteFailure> failures_;
};

// Deletes what filter_text selects below root, the folders the filters name included when their
// pattern takes every name ("-r *.*" removes root itself). True when every removal succeeded and
// the same walk then finds nothing left to select. failures, when given, receives what could not
// be removed.
// Throws CServerException for a filter text that cannot be read or that leaves root.
[[nodiscard]] bool DeleteFiles(const IAbsoluteFilePath& root, const WCHAR* filter_text,
                               std::vector<CDeleteFailure>* failures = nullptr);

// Deletes what filter_text selects below root; the folders the filters name stay (their subfolders
// go when the pattern selects them). True when every removal succeeded.
[[nodiscard]] bool DeleteMatchingFiles(const IAbsoluteFilePath& root, const WCHAR* filter_text,
                                       std::vector<CDeleteFailure>* failures = nullptr);

}  // namespace NAuxiliary
