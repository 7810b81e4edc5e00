/*
 * Drives a walk independently of how entries are found: Explore resets the state and calls Run,
 * and the other methods pass folders and items to the filter and the visitor. folders_ is the
 * stack of entered folders, and announced_ counts how many of them, from the bottom, the visitor
 * knows. A folder stays pending until ReportItem has something to deliver inside it.
 */
#include "runtime/auxiliary/file_explore_base.h"

namespace NAuxiliary {

bool CHFSExplorerBase::Explore(const IAbsoluteFilePath& root, IFileVisitorFilter& visitor_filter,
                               IFileVisitor& visitor, const IFileExploreFilterList& filters,
                               const ExploreAbortFlag* abort) {
  if (!Begin(filters)) return false;
  current_.Set(root);
  visitor_filter_ = &visitor_filter;
  visitor_ = &visitor;
  abort_ = abort;
  announced_ = 0;
  folders_.clear();
  item_count_ = 0;
  result_ = 0;
  filter_off_depth_ = 0;
  visitor.Begin(*this);
  Run();
  return visitor.End(*this);
}

int64_t CHFSExplorerBase::AddToResult(int64_t n) {
  result_ += n;
  return n;
}

bool CHFSExplorerBase::IsAborted() const { return abort_ && abort_->load(std::memory_order_acquire) != 0; }

void CHFSExplorerBase::VisitFolderTree(CFileInfo& record) {
  const int64_t items_before = item_count_;
  if (EnterFolder(record)) {
    ExploreFolder();
    LeaveFolder();
  }
  // An unchanged count means that no item turned up below. A folder the filter refused to enter
  // gets here too and may still be reported as an item.
  if (!IsAborted() && (record.flags & EXPLORE_MATCHED) && item_count_ == items_before && ReportEmptyFolders())
    ReportItem(record);
}

bool CHFSExplorerBase::EnterFolder(const CFileInfo& record) {
  // While the filter is off, entering only raises the depth that LeaveFolder lowers again, so
  // nested folders do not switch it back on early.
  if (filter_off_depth_ != 0) {
    ++filter_off_depth_;
  } else if (!visitor_filter_->MayEnterFolder(record, *this)) {
    return false;
  }
  current_.Pushd(record.name);
  folders_.push_back(record);
  return true;
}

void CHFSExplorerBase::LeaveFolder() {
  const CFileInfo record = std::move(folders_.back());
  folders_.pop_back();
  // Popped before the visitor is called, so LeaveFolder sees the parent as current directory, just
  // as EnterFolder does.
  current_.TrivialPopd(1);
  // True only if the folder just left was announced: with 2 entered and 1 announced, 1 > 1 fails
  // and the visitor hears nothing.
  if (announced_ > folders_.size()) {
    visitor_->LeaveFolder(record, *this);
    --announced_;
  }
  if (filter_off_depth_ != 0)
    --filter_off_depth_;
  else
    visitor_filter_->FolderLeft();
}

void CHFSExplorerBase::AnnouncePendingFolders() {
  if (announced_ == folders_.size()) return;
  // Steps back to the parent of the first pending folder. With 3 entered and 1 announced, 2 are
  // popped and then pushed again one by one.
  current_.TrivialPopd(folders_.size() - announced_);
  while (announced_ < folders_.size()) {
    const CFileInfo& record = folders_[announced_];
    visitor_->EnterFolder(record, *this);  // the current directory is the folder's parent
    current_.Pushd(record.name);
    ++announced_;
  }
}

void CHFSExplorerBase::ReportItem(CFileInfo& record) {
  // Counted before the filter is asked, so a folder whose items were all refused does not pass for
  // an empty one.
  ++item_count_;
  if (!record.HasError() && filter_off_depth_ == 0) {
    const bool accepted = record.IsFolder() ? visitor_filter_->AcceptFolder(record, *this)
                                            : visitor_filter_->AcceptFile(record, *this);
    if (!accepted) return;
  }
  AnnouncePendingFolders();
  if (record.HasError())
    visitor_->VisitError(record, *this);
  else if (record.IsFolder())
    visitor_->VisitFolder(record, *this);
  else
    visitor_->VisitFile(record, *this);
}

}  // namespace NAuxiliary
