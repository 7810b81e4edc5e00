// CBaseHierarchyTreeManager: the folder objects of one entity type that the project has handed out,
// by folder id, so that every connection of the process reaches one object per folder. The project
// data keeps one manager per entity type number. Its lock is re-entrant and is the lock of the
// whole tree: the tree's node operations and folder members hold it (TreeLock) across their walks,
// before any folder's own lock, so that one thread at a time changes the tree.
#pragma once

#include <map>

#include "kx/com/comptr.h"
#include "kx/com/threading_model.h"
#include "runtime/containers/lockable.h"
#include "runtime/strings/cbstr.h"

class CBaseHierarchyTreeManager : public CBase {
 public:
  CBaseHierarchyTreeManager();
  ~CBaseHierarchyTreeManager() override;
  CBaseHierarchyTreeManager(const CBaseHierarchyTreeManager&) = delete;
  CBaseHierarchyTreeManager& operator=(const CBaseHierarchyTreeManager&) = delete;

  // Keeps the object (with a reference of its own) unless the id has one already; answers 0.
  HRESULT RegisterNode(IDispatch* folderObject, LONG folderId);
  // Drops and releases the object of each comma-separated decimal id of the text; answers 0, or
  // the manager's error for code 5000 when the text cannot be taken apart.
  HRESULT ForgetNodes(const CBstr& idListText);
  bool HasNode(LONG folderId);
  // The object of the id, one reference for the caller; S_FALSE and null when the id has none.
  HRESULT FindNode(LONG folderId, IDispatch** folderObject);
  // Drops every object, releasing them after the lock is left (the project's last disconnection).
  void ForgetAllNodes();

  void Lock() { lock_.Lock(); }
  void Unlock() { lock_.Unlock(); }
  // Holds the tree's lock for a scope.
  typedef CComCritSecLock<CBaseHierarchyTreeManager> TreeLock;

 private:
  CComAutoCriticalSection lock_;
  CBstr name_;
  std::map<LONG, CComPtr<IDispatch>> nodes_;
};
