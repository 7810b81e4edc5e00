// The folder's father and path.
#include "instances/folders/folder_tree.h"
#include "instances/folders/hierarchy_folder.h"
#include "kx/comutil.h"

HRESULT CHierarchyFolder::get_Path(BSTR* path) {
  if (!path) return E_POINTER;
  *path = nullptr;
  // Root and Unattached answer with a fixed name and return before the lock is taken; for other
  // folders FolderTree::GetNodePath works the path out under it.
  if (IsClientNode(NodeId())) {
    *path = CBstr(NodeId() == kRootNodeId ? kRootNodeName : kUnattachedNodeName).AllocSysString();
    return S_OK;
  }
  FolderLock lock(*this);
  return FolderTree::GetNodePath(row_, *tree_, NodeId(), link_, path);
}

HRESULT CHierarchyFolder::ReadFatherId(LONG* id) {
  return data_->GetFieldLong(CBstr(*row_.fatherField), id, nullptr, link_);
}

HRESULT CHierarchyFolder::get_FatherID(LONG* id) {
  if (!id) return E_POINTER;
  FolderLock lock(*this);
  *id = 0;
  // Root and Unattached succeed with 0 here, while get_FatherDisp hands out the Root folder as the
  // father of both.
  if (IsClientNode(NodeId())) return S_OK;
  // Only a positive id counts as known: a stored 7 is answered at once, 0 or less leads to a read
  // of the father field.
  if (data_->FatherId() > 0) {
    *id = data_->FatherId();
    return S_OK;
  }
  return ReadFatherId(id);
}

HRESULT CHierarchyFolder::get_FatherDisp(IDispatch** father) {
  if (!father) return E_POINTER;
  *father = nullptr;
  FolderLock lock(*this);
  LONG fatherId = kRootNodeId;
  if (!IsClientNode(NodeId())) {
    fatherId = data_->FatherId();
    if (fatherId <= 0) {
      HRESULT hr = ReadFatherId(&fatherId);
      if (FAILED(hr)) return hr;
      // Keeps the id just read, so that a positive one spares later calls the field read.
      data_->SetFatherId(fatherId);
    }
  }
  return FolderTree::GetNode(row_, *tree_, fatherId, link_, father);
}

HRESULT CHierarchyFolder::get_Father(ISysTreeNode** father) {
  if (!father) return E_POINTER;
  *father = nullptr;
  CComPtr<IDispatch> node;
  HRESULT hr = Face()->get_FatherDisp(&node);
  if (FAILED(hr)) return hr;
  return node->QueryInterface(KxIidOf<ISysTreeNode>(), reinterpret_cast<void**>(father));
}
