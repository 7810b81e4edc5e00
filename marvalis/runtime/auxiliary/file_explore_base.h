// The part of a walk that does not depend on how folders are searched: entering and leaving
// folders, announcing them to the visitor only when something inside is visited, reporting
// items through the visitor filter, and the filter switch of AcceptAll.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/auxiliary/explore_current_directory.h"
#include "runtime/auxiliary/file_explore.h"
#include "runtime/auxiliary/file_info_record.h"

namespace NAuxiliary {

class CHFSExplorerBase : public IHFSExplorer, public IHFSExplorerCallback {
 public:
  bool Explore(const IAbsoluteFilePath& root, IFileVisitorFilter& visitor_filter, IFileVisitor& visitor,
               const IFileExploreFilterList& filters, const ExploreAbortFlag* abort) override;
  int64_t GetResult() const override { return result_; }

  const IAbsoluteFilePath& GetCurrentDirectory() const override { return current_; }
  int64_t AddToResult(int64_t n) override;
  void AcceptAll() override { filter_off_depth_ = 1; }

 protected:
  // Whether a matched folder in which nothing was reported is reported itself.
  virtual bool ReportEmptyFolders() const { return true; }
  // Takes the filter list; false when it has no filter.
  virtual bool Begin(const IFileExploreFilterList& filters) = 0;
  // Walks every filter.
  virtual void Run() = 0;
  // Walks the current directory.
  virtual void ExploreFolder() = 0;

  bool IsAborted() const;
  // Enters the folder of record, walks it, leaves it, and reports it when it matched and nothing
  // inside was reported.
  void VisitFolderTree(CFileInfo& record);
  void ReportItem(CFileInfo& record);

  CCurrentDirectory current_;

 private:
  bool EnterFolder(const CFileInfo& record);
  void LeaveFolder();
  void AnnouncePendingFolders();

  IFileVisitorFilter* visitor_filter_ = nullptr;
  IFileVisitor* visitor_ = nullptr;
  const ExploreAbortFlag* abort_ = nullptr;
  size_t announced_ = 0;
  std::vector<CFileInfo> folders_;  // entered and not yet left, outermost first
  int64_t item_count_ = 0;
  int64_t result_ = 0;
  int filter_off_depth_ = 0;
};

}  // namespace NAuxiliary
