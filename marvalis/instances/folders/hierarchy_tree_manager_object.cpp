/*
 * Looks up the folders of one tree by id or by path through FolderTree, with the link and node map
 * that Init stored.
 */
#include "instances/folders/hierarchy_tree_manager_object.h"

#include "connection/project_data.h"

CFolderTreeNodes::CFolderTreeNodes(const CFolderTreeRow& row) : row_(row) {}

CFolderTreeNodes::~CFolderTreeNodes() = default;

void CFolderTreeNodes::Init(const CRemApiLinkXPtr& link, CBaseHierarchyTreeManager* tree,
                            const ProjectDataRef& project) {
  link_ = link;
  tree_ = tree;
  project_ = project;
}

// Init has to come first: until then tree_ is null, and both lookups dereference it.
HRESULT CFolderTreeNodes::get_NodeById(LONG id, IDispatch** folder) {
  if (!folder) return E_POINTER;
  *folder = nullptr;
  return FolderTree::GetNode(row_, *tree_, id, link_, folder);
}

HRESULT CFolderTreeNodes::get_NodeByPath(BSTR path, IDispatch** folder) {
  if (!folder) return E_POINTER;
  *folder = nullptr;
  return FolderTree::NodeByPath(row_, *tree_, CBstr(path ? path : u""), link_, folder);
}
