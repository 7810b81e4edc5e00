// The node operations of a simple-key folder tree over the project's node map: the folder of an id
// (loaded from the server or, for Root and Unattached, made), the path of a folder, the folder at a
// path, and the ancestors of a folder that were never loaded. Each holds the tree's lock (the node
// map's, re-entrant) for its whole run, so callers on several threads see one folder object per id.
#pragma once

#include "connection/hierarchy_tree_manager.h"
#include "instances/folders/folder_tree_row.h"
#include "instances_folders.h"

class CHierarchyFolder;

namespace FolderTree {

// The reply text of a server function of the folder tables called over the link with the request
// text (its whole length kept); a failed call raises its _com_error.
CBstr ServerReply(const CRemApiLinkXPtr& link, const WCHAR* function, const WCHAR* request);

// The folder of the id, one reference for the caller: from the map, else loaded by id (ids other
// than 0 and -2) or made (Root, Unattached); 1023/393 "Node not found." when it stays unknown.
HRESULT GetNode(const CFolderTreeRow& row, CBaseHierarchyTreeManager& tree, LONG id, const CRemApiLinkXPtr& link,
                IDispatch** folder);
// Loads a folder the map lacks by "GetSimpleKeyEntity" with IDS, FIELDS "*" and TABLE_NAME; a reply
// without records makes nothing and succeeds.
HRESULT LoadNodeById(const CFolderTreeRow& row, CBaseHierarchyTreeManager& tree, LONG id, const CRemApiLinkXPtr& link);
// A new folder of the tree's class bound to the id (Bind) and registered.
HRESULT MakeNode(const CFolderTreeRow& row, const CRemApiLinkXPtr& link, LONG id, LONG childCount, LONG fatherId,
                 const CBstr& name, CComPtr<_IBaseEntityFolder>& folder);
// "Root\A\B" for B under A; null and success for id 0.
HRESULT GetNodePath(const CFolderTreeRow& row, CBaseHierarchyTreeManager& tree, LONG id, const CRemApiLinkXPtr& link,
                    BSTR* path);
// The folder at a backslash-separated path from the root through the sub-node lists as they stand.
HRESULT NodeByPath(const CFolderTreeRow& row, CBaseHierarchyTreeManager& tree, const CBstr& path,
                   const CRemApiLinkXPtr& link, IDispatch** folder);
// Loads, in one request, the folder and those of its ancestors that were never initialised.
HRESULT LoadAncestors(CHierarchyFolder& folder, LONG id);

}  // namespace FolderTree
