// CComBaseHierarchyTreeManager: the object a client reaches a folder tree through (the connection's
// ApplicationEntityTreeManager and ChangeEntityTreeManager, a new one per call), over its skeleton
// (instances_folders.idl), which forwards NodeById and NodeByPath to its node lookups
// (CFolderTreeNodes) through the method boundary. Root and Unattached are the folders of ids 0 and
// -2 by NodeById, under its log record. Each member hands out a new reference to the one folder
// object of its id.
#pragma once

#include "connection/project_data_ref.h"
#include "connection/server_link.h"
#include "instances/folders/folder_tree.h"

// The node lookups of one tree manager. It holds a copy of the link, the project's node map of its
// tree and a counted reference to the project data that owns the map, so a manager kept past the
// project's last disconnection still answers (with the link's "not connected" error) instead of
// using a freed map.
class CFolderTreeNodes {
 public:
  explicit CFolderTreeNodes(const CFolderTreeRow& row);
  ~CFolderTreeNodes();
  CFolderTreeNodes(const CFolderTreeNodes&) = delete;
  CFolderTreeNodes& operator=(const CFolderTreeNodes&) = delete;

  void Init(const CRemApiLinkXPtr& link, CBaseHierarchyTreeManager* tree, const ProjectDataRef& project);

  HRESULT get_NodeById(LONG id, IDispatch** folder);
  HRESULT get_NodeByPath(BSTR path, IDispatch** folder);

 private:
  const CFolderTreeRow& row_;
  CRemApiLinkXPtr link_;
  CBaseHierarchyTreeManager* tree_ = nullptr;
  ProjectDataRef project_;
};

template <class Skeleton, const CFolderTreeRow& TreeRow>
class CComBaseHierarchyTreeManager : public Skeleton {
  friend Skeleton;

 public:
  CComBaseHierarchyTreeManager() : nodes_(TreeRow) {}

  void Init(const CRemApiLinkXPtr& link, CBaseHierarchyTreeManager* tree, const ProjectDataRef& project) {
    nodes_.Init(link, tree, project);
  }

  HRESULT get_Root(IDispatch** folder) override { return this->get_NodeById(kRootNodeId, folder); }
  HRESULT get_Unattached(IDispatch** folder) override { return this->get_NodeById(kUnattachedNodeId, folder); }

 private:
  CFolderTreeNodes nodes_;
};
