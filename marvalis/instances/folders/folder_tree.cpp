/*
 * Finds, loads and names the folders of a tree by id or by path. Lookups go to the tree manager
 * first; a missing folder is fetched from the server by id, while the client nodes are built
 * locally from fixed names. GetNode and LoadNodeById hand each other the ids they do not handle
 * themselves, and NodeByPath and LoadAncestors build on GetNode. The functions that walk or load
 * hold the tree's lock and call each other under it, so it has to be re-entrant.
 */
#include "instances/folders/folder_tree.h"

#include "connection/server_link_calls.h"
#include "instances/folders/hierarchy_folder.h"
#include "kx/com/combstr.h"
#include "kx/comutil.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime/strings/string_helpers.h"
#include "runtime_errors.h"

namespace FolderTree {

namespace {

constexpr UINT kNodeMissingText = 392;   // "Node does not exist."
constexpr UINT kNodeNotFoundText = 393;  // "Node not found."
constexpr UINT kBadPathText = 394;       // "Node not found. < %s > Invalid node path has been specified."

HRESULT BadPath() { return Global::MakeFormatKxError(KxOLE_NONODE, kBadPathText, u"[ERR_SEP]", nullptr); }

template <class I>
HRESULT As(IUnknown* object, CComPtr<I>& out) {
  if (!object) return E_NOINTERFACE;
  return object->QueryInterface(KxIidOf<I>(), reinterpret_cast<void**>(&out));
}

// The sub-node list of a folder given as IDispatch.
HRESULT SubNodesOf(IDispatch* node, CComPtr<IList>& list) {
  CComPtr<IBaseEntityFolder> folder;
  HRESULT hr = As(node, folder);
  if (FAILED(hr)) return hr;
  return folder->get_SubNodes(&list);
}

}  // namespace

// There is no failure return here: the callers wrap the call in a try block and turn a _com_error
// into the folder's or the tree's error.
CBstr ServerReply(const CRemApiLinkXPtr& link, const WCHAR* function, const WCHAR* request) {
  CComBSTR answer;
  Global::ServerCalls(link).GenericFRecCall(CComBSTR(function), CComBSTR(request), &answer);
  return KxBstrText(answer);
}

// The row's maker yields an unbound folder; Bind gives it link, id, child count, father and name.
// When Bind fails the out pointer is emptied, so a half-bound folder does not reach the caller.
HRESULT MakeNode(const CFolderTreeRow& row, const CRemApiLinkXPtr& link, LONG id, LONG childCount, LONG fatherId,
                 const CBstr& name, CComPtr<_IBaseEntityFolder>& folder) {
  folder.Release();
  HRESULT hr = row.makeFolder(&folder);
  if (FAILED(hr)) return hr;
  // A maker of the row makes a folder of this module's classes.
  CHierarchyFolder* body = CHierarchyFolder::Of(folder);
  hr = body ? body->Bind(link, id, childCount, fatherId, name) : E_UNEXPECTED;
  if (FAILED(hr)) folder.Release();
  return hr;
}

HRESULT GetNode(const CFolderTreeRow& row, CBaseHierarchyTreeManager& tree, LONG id, const CRemApiLinkXPtr& link,
                IDispatch** folder) {
  if (!folder) return E_POINTER;
  *folder = nullptr;
  CBaseHierarchyTreeManager::TreeLock lock(tree);
  if (tree.FindNode(id, folder) == S_OK) return S_OK;
  HRESULT hr = S_OK;
  if (!IsClientNode(id)) {
    hr = LoadNodeById(row, tree, id, link);
  } else {
    CComPtr<_IBaseEntityFolder> made;
    hr = MakeNode(row, link, id, 0, 0, id == kRootNodeId ? kRootNodeName : kUnattachedNodeName, made);
    if (SUCCEEDED(hr)) {
      // The list itself is dropped; only the outcome of reading the sub-nodes matters here.
      CComPtr<IList> list;
      hr = CHierarchyFolder::Of(made)->Face()->get_SubNodes(&list);
    }
  }
  if (FAILED(hr)) return hr;
  // LoadNodeById answers S_OK even when the server returns no record, so this second lookup is
  // what turns a missing folder into KxOLE_NONODE.
  if (tree.FindNode(id, folder) != S_OK) return tree.MakeKxErrorId(KxOLE_NONODE, kNodeNotFoundText);
  return S_OK;
}

HRESULT LoadNodeById(const CFolderTreeRow& row, CBaseHierarchyTreeManager& tree, LONG id, const CRemApiLinkXPtr& link) {
  CBaseHierarchyTreeManager::TreeLock lock(tree);
  // GetNode does not send a client id back here, so the two cannot call each other endlessly.
  if (IsClientNode(id)) {
    CComPtr<IDispatch> node;
    return GetNode(row, tree, id, link, &node);
  }
  try {
    CFRec request;
    request.AddLong(u"IDS", id);
    request.AddItem(u"FIELDS", u"*");
    request.AddItem(u"TABLE_NAME", *row.table);
    CFRec reply(ServerReply(link, u"GetSimpleKeyEntity", request.GetRecordString().GetString()));
    // No record is not an error at this level; the caller has to look the node up again.
    if (reply.ReadRecord() <= 0) return S_OK;
    // FIELDS holds a record of its own, so it is parsed a second time to reach the child count,
    // father id and name; the unparsed text goes to _SetNodeData_ below.
    const CBstr fieldText(reply.GetValue(u"FIELDS"));
    CFRec fields(fieldText);
    fields.ReadRecord();
    CComPtr<_IBaseEntityFolder> folder;
    HRESULT hr = MakeNode(row, link, id, NAuxiliary::StringToLong(fields.GetValue(*row.sonsField)),
                          NAuxiliary::StringToLong(fields.GetValue(*row.fatherField)),
                          CBstr(fields.GetValue(*row.nameField)), folder);
    if (FAILED(hr)) return hr;
    folder->_SetNodeData_(_variant_t(fieldText.GetString()));
    // Nothing here adds the folder to the tree explicitly, so it must have got there while being
    // bound or given its data; otherwise the load fails.
    if (!tree.HasNode(id)) return tree.MakeKxErrorId(KxOLE_NONODE, kNodeMissingText);
    CComPtr<IList> list;
    return CHierarchyFolder::Of(folder)->Face()->get_SubNodes(&list);
  } catch (const _com_error& error) {
    return tree.MakeKxErrorFromComError(error);
  }
}

// Builds the path from the folder upwards by putting each name in front. Folder 7 "B" in folder 5
// "A" below the root gives "B", "\B", "A\B", and finally the root's name, a backslash and "A\B".
// Asking for the root itself skips the loop and answers S_OK with a null path.
HRESULT GetNodePath(const CFolderTreeRow& row, CBaseHierarchyTreeManager& tree, LONG id, const CRemApiLinkXPtr& link,
                    BSTR* path) {
  if (!path) return E_POINTER;
  *path = nullptr;
  CBaseHierarchyTreeManager::TreeLock lock(tree);
  CBstr text;
  for (LONG current = id; current != kRootNodeId;) {
    CComPtr<IDispatch> node;
    if (tree.FindNode(current, &node) != S_OK) {
      HRESULT hr = LoadNodeById(row, tree, current, link);
      if (FAILED(hr)) return hr;
      if (tree.FindNode(current, &node) != S_OK) return tree.MakeKxErrorId(KxOLE_NONODE, kNodeNotFoundText);
    }
    CComPtr<IBaseEntityFolder> folder;
    HRESULT hr = As(node, folder);
    if (FAILED(hr)) return hr;
    CComBSTR name;
    hr = folder->get_Name(&name);
    if (FAILED(hr)) return hr;
    text = CBstr(static_cast<BSTR>(name) ? static_cast<BSTR>(name) : u"") + text;
    hr = folder->get_FatherID(&current);
    if (FAILED(hr)) return hr;
    if (current != kRootNodeId) text = CBstr(u"\\") + text;
  }
  if (!text.IsEmpty()) *path = (CBstr(kRootNodeName) + u"\\" + text).AllocSysString();
  return S_OK;
}

HRESULT NodeByPath(const CFolderTreeRow& row, CBaseHierarchyTreeManager& tree, const CBstr& path,
                   const CRemApiLinkXPtr& link, IDispatch** folder) {
  if (!folder) return E_POINTER;
  *folder = nullptr;
  CBstrList pieces;
  path.Split(&pieces, u'\\');
  if (pieces.empty()) return BadPath();
  CBaseHierarchyTreeManager::TreeLock lock(tree);
  CComPtr<IDispatch> current;
  HRESULT hr = GetNode(row, tree, kRootNodeId, link, &current);
  if (FAILED(hr)) return hr;
  // A single piece can only mean the root, so it is compared with the root's name, ignoring case.
  if (pieces.size() == 1) {
    CComPtr<IBaseEntityFolder> root;
    hr = As(current, root);
    if (FAILED(hr)) return hr;
    CComBSTR name;
    hr = root->get_Name(&name);
    if (FAILED(hr)) return hr;
    if (lstrcmpiW(static_cast<BSTR>(name) ? static_cast<BSTR>(name) : u"", pieces.front().GetString()) != 0)
      return BadPath();
    *folder = current.Detach();
    return S_OK;
  }
  CComPtr<IList> list;
  hr = SubNodesOf(current, list);
  if (FAILED(hr)) return hr;
  // The first piece stands for the root, so matching starts with the second, one level of
  // sub-nodes per piece.
  for (auto piece = std::next(pieces.begin()); piece != pieces.end(); ++piece) {
    LONG count = 0;
    hr = list->get_Count(&count);
    if (FAILED(hr)) return hr;
    CComPtr<IDispatch> next;
    // List items are counted from 1, and the first name that matches ends the search.
    for (LONG i = 1; i <= count && !next; ++i) {
      _variant_t item;
      hr = list->get_Item(i, &item);
      if (FAILED(hr)) return hr;
      CComPtr<IBaseEntityFolder> child;
      if (item.vt != VT_DISPATCH || FAILED(As(item.pdispVal, child))) return E_NOINTERFACE;
      CComBSTR name;
      hr = child->get_Name(&name);
      if (FAILED(hr)) return hr;
      if (lstrcmpiW(static_cast<BSTR>(name) ? static_cast<BSTR>(name) : u"", piece->GetString()) == 0)
        next = item.pdispVal;
    }
    if (!next) return tree.MakeKxErrorId(KxOLE_NONODE, kNodeNotFoundText);
    current = next;
    list.Release();
    hr = SubNodesOf(current, list);
    if (FAILED(hr)) return hr;
  }
  *folder = current.Detach();
  return S_OK;
}

namespace {

// The ids of the folder and its ancestors up to the root that were never initialised, from the
// folder upwards.
HRESULT CollectUninitializedAncestors(CHierarchyFolder& start, LONG id, CBstrList& ids) {
  try {
    CBaseHierarchyTreeManager& tree = *start.Tree();
    if (id == kRootNodeId) {
      CComPtr<IDispatch> node;
      HRESULT hr = GetNode(start.Row(), tree, kRootNodeId, start.Link(), &node);
      if (FAILED(hr)) return hr;
      CComPtr<_IBaseEntityFolder> root;
      hr = As(node, root);
      if (FAILED(hr)) return hr;
      VARIANT_BOOL initialized = 0;
      root->_IsInitialized_(&initialized);
      if (!initialized) ids.push_back(CBstr(u"0"));
      return S_OK;
    }
    // For folder 7 in folder 5 below the root, with neither initialised, ids becomes 7, 5; the
    // root is not listed. GetNode loads an ancestor the tree lacks, so the walk itself may call
    // the server.
    for (LONG current = id; current != kRootNodeId;) {
      CComPtr<IDispatch> node;
      HRESULT hr = GetNode(start.Row(), tree, current, start.Link(), &node);
      if (FAILED(hr)) return hr;
      CComPtr<_IBaseEntityFolder> folder;
      CComPtr<IBaseEntityFolder> face;
      if (FAILED(As(node, folder)) || FAILED(As(node, face))) return E_FAIL;
      VARIANT_BOOL initialized = 0;
      folder->_IsInitialized_(&initialized);
      if (!initialized) ids.push_back(CBstr(static_cast<int>(current)));
      hr = face->get_FatherID(&current);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace

HRESULT LoadAncestors(CHierarchyFolder& folder, LONG id) {
  if (!folder.Tree()) return S_OK;
  CBaseHierarchyTreeManager::TreeLock lock(*folder.Tree());
  CBstrList ids;
  HRESULT hr = CollectUninitializedAncestors(folder, id, ids);
  // An empty list means nothing is left to initialise, so no request is sent.
  if (FAILED(hr) || ids.empty()) return hr;
  try {
    CBstr names;
    hr = folder.Data().GetLevelFieldNames(0, names);
    if (FAILED(hr)) return hr;
    CFRec request;
    // Each id gets its own record in a single request, so a deep chain still costs one call here.
    for (const CBstr& listed : ids) {
      request.AddItem(u"IDS", listed.GetString());
      request.AddItem(u"FIELDS", names.GetString());
      request.AddItem(u"TABLE_NAME", *folder.Row().table);
      request.WriteRecord();
    }
    CFRec reply(ServerReply(folder.Link(), u"GetSimpleKeyEntity", request.Buffer()));
    if (reply.ReadRecord() <= 0) return S_OK;
    CComPtr<IDispatch> node;
    // The node is released on return; only the outcome is passed on.
    return GetNode(folder.Row(), *folder.Tree(), NAuxiliary::StringToLong(reply.GetValue(u"ID")), folder.Link(), &node);
  } catch (const _com_error& error) {
    return folder.Data().MakeKxErrorFromComError(error);
  }
}

}  // namespace FolderTree
