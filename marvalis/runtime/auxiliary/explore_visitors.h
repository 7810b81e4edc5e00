// Ready-made partners of a walk: a visitor filter that accepts everything, and a visitor that
// hands the walk's events to a tree builder.
#pragma once

#include "runtime/auxiliary/file_explore.h"

namespace NAuxiliary {

class CFVFAlwaysOK : public IFileVisitorFilter {
 public:
  constexpr CFVFAlwaysOK() = default;
  bool MayEnterFolder(const CFileInfo& record, IHFSExplorerCallback& context) override;
  void FolderLeft() override;
  bool AcceptFile(CFileInfo& record, IHFSExplorerCallback& context) override;
  bool AcceptFolder(CFileInfo& record, IHFSExplorerCallback& context) override;
};

// The module-wide instance; it has no state, so any walk on any thread may use it.
extern CFVFAlwaysOK g_alwaysOKVisitorFilter;

// EnterFolder opens a folder of the construct, LeaveFolder closes it, and every item (file,
// folder or error) is added to it.
class CFV_BuildForest : public IFileVisitor {
 public:
  explicit CFV_BuildForest(IHFSConstruct& construct) : construct_(construct) {}

  void EnterFolder(const CFileInfo& record, IHFSExplorerCallback& context) override;
  void LeaveFolder(const CFileInfo& record, IHFSExplorerCallback& context) override;
  void VisitFile(const CFileInfo& record, IHFSExplorerCallback& context) override;
  void VisitFolder(const CFileInfo& record, IHFSExplorerCallback& context) override;
  void VisitError(const CFileInfo& record, IHFSExplorerCallback& context) override;

 private:
  IHFSConstruct& construct_;
};

}  // namespace NAuxiliary
