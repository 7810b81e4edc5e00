/*
 * Supplies default partners for a walk: visitor hooks that do nothing, a filter that refuses
 * nothing, and a visitor that translates events into builder calls. The builder receives a
 * folder's items between its OpenFolder and CloseFolder.
 */
#include "runtime/auxiliary/explore_visitors.h"

namespace NAuxiliary {

// ---- IFileVisitor: what a visitor does not handle is ignored ----

void IFileVisitor::Begin(IHFSExplorerCallback&) {}
// A visitor without a verdict of its own, such as CFV_DeleteFiles, thus makes the walk return
// true.
bool IFileVisitor::End(IHFSExplorerCallback&) { return true; }
void IFileVisitor::EnterFolder(const CFileInfo&, IHFSExplorerCallback&) {}
void IFileVisitor::LeaveFolder(const CFileInfo&, IHFSExplorerCallback&) {}
// Entries with an error are passed over unless a visitor overrides this, as CFV_BuildForest does.
void IFileVisitor::VisitError(const CFileInfo&, IHFSExplorerCallback&) {}

// ---- CFVFAlwaysOK ----

constinit CFVFAlwaysOK g_alwaysOKVisitorFilter;

bool CFVFAlwaysOK::MayEnterFolder(const CFileInfo&, IHFSExplorerCallback&) { return true; }
// Nothing to undo, since MayEnterFolder keeps no record of the folders it accepted.
void CFVFAlwaysOK::FolderLeft() {}
bool CFVFAlwaysOK::AcceptFile(CFileInfo&, IHFSExplorerCallback&) { return true; }
bool CFVFAlwaysOK::AcceptFolder(CFileInfo&, IHFSExplorerCallback&) { return true; }

// ---- CFV_BuildForest ----

void CFV_BuildForest::EnterFolder(const CFileInfo& record, IHFSExplorerCallback&) { construct_.OpenFolder(record); }
void CFV_BuildForest::LeaveFolder(const CFileInfo&, IHFSExplorerCallback&) { construct_.CloseFolder(); }
void CFV_BuildForest::VisitFile(const CFileInfo& record, IHFSExplorerCallback&) { construct_.AddItem(record); }
void CFV_BuildForest::VisitFolder(const CFileInfo& record, IHFSExplorerCallback&) { construct_.AddItem(record); }
void CFV_BuildForest::VisitError(const CFileInfo& record, IHFSExplorerCallback&) { construct_.AddItem(record); }

}  // namespace NAuxiliary
