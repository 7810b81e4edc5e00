// Walking a folder tree with transfer filters. The explorer hands what a filter list selects to
// a visitor, through a visitor filter that may refuse folders and items:
//
//   Begin
//   EnterFolder(base)         announced only once something inside it is visited
//     EnterFolder(sub)
//       VisitFile(a.txt)
//     LeaveFolder(sub)
//   LeaveFolder(base)
//   End
//
// A folder that matched the pattern and in which nothing was visited is reported itself
// (VisitFolder), so a visitor that builds an archive or a tree never sees empty branches.
#pragma once

#include <atomic>
#include <cstdint>

#include "kx/types.h"

namespace NAuxiliary {

struct CFileInfo;
class IAbsoluteFilePath;
class IFileExploreFilterList;

// Flag bits the walk sets on records, beside FILE_INFO_FOLDER and FILE_INFO_READONLY.
constexpr DWORD EXPLORE_MATCHED = 0x04;      // the entry matched the filter's pattern: an item
constexpr DWORD EXPLORE_MARK_S = 0x08;       // the filter has option -s
constexpr DWORD EXPLORE_FILTER_BASE = 0x20;  // the base folder of a filter
constexpr DWORD EXPLORE_MARK_N = 0x40;       // the filter has option -n (never on folders)

// The context handed to every partner call of a walk.
class IHFSExplorerCallback {
 public:
  virtual ~IHFSExplorerCallback() = default;
  // The folder being walked, with a trailing backslash.
  virtual const IAbsoluteFilePath& GetCurrentDirectory() const = 0;
  // Adds n to the walk's result; returns n.
  virtual int64_t AddToResult(int64_t n) = 0;
  // Switches the visitor filter off until the walk leaves the current folder.
  virtual void AcceptAll() = 0;
};

class IFileVisitor {
 public:
  virtual ~IFileVisitor() = default;
  virtual void Begin(IHFSExplorerCallback& context);
  // Its value is the value of the walk.
  virtual bool End(IHFSExplorerCallback& context);
  virtual void EnterFolder(const CFileInfo& record, IHFSExplorerCallback& context);
  virtual void LeaveFolder(const CFileInfo& record, IHFSExplorerCallback& context);
  virtual void VisitFile(const CFileInfo& record, IHFSExplorerCallback& context) = 0;
  virtual void VisitFolder(const CFileInfo& record, IHFSExplorerCallback& context) = 0;
  virtual void VisitError(const CFileInfo& record, IHFSExplorerCallback& context);
};

class IFileVisitorFilter {
 public:
  virtual ~IFileVisitorFilter() = default;
  virtual bool MayEnterFolder(const CFileInfo& record, IHFSExplorerCallback& context) = 0;
  // Called once for every folder MayEnterFolder accepted, when the walk leaves it.
  virtual void FolderLeft() = 0;
  // An accepting filter may set an error on the item; it is then reported through VisitError.
  virtual bool AcceptFile(CFileInfo& record, IHFSExplorerCallback& context) = 0;
  virtual bool AcceptFolder(CFileInfo& record, IHFSExplorerCallback& context) = 0;
};

// The target of the forest builder (CFV_BuildForest).
class IHFSConstruct {
 public:
  virtual ~IHFSConstruct() = default;
  virtual void OpenFolder(const CFileInfo& record) = 0;
  virtual void CloseFolder() = 0;
  virtual void AddItem(const CFileInfo& record) = 0;
};

// Set by another thread to stop a walk before its next filter or directory entry.
using ExploreAbortFlag = std::atomic<BYTE>;

class IHFSExplorer {
 public:
  virtual ~IHFSExplorer() = default;
  // Walks root with the filters of the list. False at once, calling nothing, for an empty list;
  // otherwise the value of the visitor's End. Exceptions of the partners pass out.
  virtual bool Explore(const IAbsoluteFilePath& root, IFileVisitorFilter& visitor_filter, IFileVisitor& visitor,
                       const IFileExploreFilterList& filters, const ExploreAbortFlag* abort) = 0;
  // The sum of the AddToResult amounts of the last walk.
  virtual int64_t GetResult() const = 0;
};

}  // namespace NAuxiliary
