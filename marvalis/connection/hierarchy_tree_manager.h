// CBaseHierarchyTreeManager: the folder objects of one entity type that the project has handed out,
// by folder id, so that every connection of the process reaches one object per folder. The project
// data keeps one manager per entity type number; each manager has its own lock, taken by its three
// operations only.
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

 private:
  CComAutoCriticalSection lock_;
  CBstr name_;
  std::map<LONG, CComPtr<IDispatch>> nodes_;
};
