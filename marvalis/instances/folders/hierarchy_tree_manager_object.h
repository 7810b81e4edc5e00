// CComBaseHierarchyTreeManager: the object a client reaches a folder tree through (the connection's
// ApplicationEntityTreeManager and ChangeEntityTreeManager, a new one per call). It holds a copy of
// the link, the project's node map of its tree and a counted reference to the project data that
// owns the map, so a manager kept past the project's last disconnection still answers (with the
// link's "not connected" error) instead of using a freed map. Each member hands out a new reference
// to the one folder object of its id.
#pragma once

#include "connection/kx_base.h"
#include "connection/project_data_ref.h"
#include "instances/folders/folder_tree.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/com/method_boundary.h"

template <class TManager, const CFolderTreeRow& TreeRow>
class CComBaseHierarchyTreeManager : public IDispatchImpl<IBaseHierarchyTreeManager>,
                                     public CComObjectRootEx<CComMultiThreadModel>,
                                     public KxSupportErrorInfoOf<TManager>,
                                     public CKxBase {
 public:
  void Init(const CRemApiLinkXPtr& link, CBaseHierarchyTreeManager* tree, const ProjectDataRef& project) {
    link_ = link;
    tree_ = tree;
    project_ = project;
  }

  HRESULT get_Root(IDispatch** folder) override { return NodeById("get_NodeById", kRootNodeId, folder); }
  HRESULT get_Unattached(IDispatch** folder) override { return NodeById("get_NodeById", kUnattachedNodeId, folder); }
  HRESULT get_NodeById(LONG id, IDispatch** folder) override { return NodeById("get_NodeById", id, folder); }
  HRESULT get_NodeByPath(BSTR path, IDispatch** folder) override {
    return KxMethod(static_cast<TManager*>(this), "get_NodeByPath", [&]() -> HRESULT {
      if (!folder) return E_POINTER;
      *folder = nullptr;
      return FolderTree::NodeByPath(TreeRow, *tree_, CBstr(path ? path : u""), link_, folder);
    });
  }

 private:
  HRESULT NodeById(const char* log, LONG id, IDispatch** folder) {
    return KxMethod(static_cast<TManager*>(this), log, [&]() -> HRESULT {
      if (!folder) return E_POINTER;
      *folder = nullptr;
      return FolderTree::GetNode(TreeRow, *tree_, id, link_, folder);
    });
  }

  CBaseHierarchyTreeManager* tree_ = nullptr;
  ProjectDataRef project_;
};
