/*
 * Keeps one counted folder object per id in a map, and every method takes the same lock before
 * touching it. RegisterNode adds entries, HasNode and FindNode read them, and the two removal
 * methods first move the references out, so that the objects' own release code runs without the
 * lock.
 */
#include "connection/hierarchy_tree_manager.h"

#include <vector>

#include "kx/text.h"

CBaseHierarchyTreeManager::CBaseHierarchyTreeManager() = default;

CBaseHierarchyTreeManager::~CBaseHierarchyTreeManager() = default;

HRESULT CBaseHierarchyTreeManager::RegisterNode(IDispatch* folderObject, LONG folderId) {
  CComCritSecLock<CComAutoCriticalSection> guard(lock_);
  // An id that is already present keeps its first object and the answer is still S_OK, so call
  // FindNode to learn which object is kept.
  nodes_.emplace(folderId, CComPtr<IDispatch>(folderObject));
  return S_OK;
}

HRESULT CBaseHierarchyTreeManager::ForgetNodes(const CBstr& idListText) {
  // The objects are released after the lock is left: a folder's last release may reach back.
  std::vector<CComPtr<IDispatch>> dropped;
  try {
    CComCritSecLock<CComAutoCriticalSection> guard(lock_);
    CBstrList ids;
    idListText.Split(&ids, u',');
    for (const CBstr& id : ids) {
      // Text that is no number converts to 0, so "12,abc" looks up 12 and then 0.
      auto found = nodes_.find(_wtol(id));
      if (found == nodes_.end()) continue;
      dropped.push_back(std::move(found->second));
      nodes_.erase(found);
    }
  } catch (...) {
    return MakeKxErrorCode(5000);
  }
  return S_OK;
}

bool CBaseHierarchyTreeManager::HasNode(LONG folderId) {
  CComCritSecLock<CComAutoCriticalSection> guard(lock_);
  return nodes_.count(folderId) != 0;
}

HRESULT CBaseHierarchyTreeManager::FindNode(LONG folderId, IDispatch** folderObject) {
  if (!folderObject) return E_POINTER;
  *folderObject = nullptr;
  CComCritSecLock<CComAutoCriticalSection> guard(lock_);
  auto found = nodes_.find(folderId);
  if (found == nodes_.end()) return S_FALSE;
  return found->second.CopyTo(folderObject);
}

void CBaseHierarchyTreeManager::ForgetAllNodes() {
  std::map<LONG, CComPtr<IDispatch>> dropped;
  {
    CComCritSecLock<CComAutoCriticalSection> guard(lock_);
    dropped.swap(nodes_);
  }
}
