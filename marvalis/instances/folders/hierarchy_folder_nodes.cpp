// The folder's sub-folders: listing them from the server, placing listed rows by their fathers,
// finding, counting and taking them by position.
#include "instances/folders/folder_tree.h"
#include "instances/folders/hierarchy_folder.h"
#include "kx/com/combstr.h"
#include "kx/comutil.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/records/cfrec.h"
#include "runtime/records/extract_fields.h"
#include "runtime/strings/string_helpers.h"
#include "runtime_errors.h"

namespace {

constexpr UINT kOutOfRangeText = 396;  // "Child node index out of range."
constexpr UINT kNoRowIdText = 403;     // "Tree node does not exist."
constexpr UINT kNodesNoChildrenText = 404;  // "Node has no children."

// The row values a listing reads from a row's FIELDS.
struct RowValues {
  LONG sons = 0;
  CBstr name;
  LONG father = 0;
};

// Cuts the sons, name and father fields out of a row's FIELDS text and reads them as one record.
// If no record comes out, the defaults stay: 0 sons, an empty name, father 0.
RowValues ReadRow(const CFolderTreeRow& row, const CBstr& fields) {
  CBstr names;
  names.Format(u"%s,%s,%s", *row.sonsField, *row.nameField, *row.fatherField);
  CFRec values(Global::ExtractFields(names, fields));
  RowValues read;
  if (values.ReadRecord() <= 0) return read;
  read.sons = NAuxiliary::StringToLong(values.GetValue(*row.sonsField));
  read.name = CBstr(values.GetValue(*row.nameField));
  read.father = NAuxiliary::StringToLong(values.GetValue(*row.fatherField));
  return read;
}

// Strips blanks, tabs and line ends from both ends only. Text made of nothing else comes back
// empty, which _FindChildNode_ refuses.
CBstr Trimmed(const CBstr& text) {
  auto blank = [](WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  const WCHAR* begin = text.GetString();
  const WCHAR* end = begin + text.GetLength();
  while (begin < end && blank(*begin)) ++begin;
  while (end > begin && blank(end[-1])) --end;
  return CBstr(begin, static_cast<int>(end - begin));
}

// The folder at a 1-based place of a sub-node list; E_NOINTERFACE for an item that is no folder.
HRESULT FolderAt(IList* list, LONG index, IBaseEntityFolder** folder) {
  _variant_t item;
  HRESULT hr = list->get_Item(index, &item);
  if (FAILED(hr)) return hr;
  if (item.vt != VT_DISPATCH || !item.pdispVal) return E_NOINTERFACE;
  return item.pdispVal->QueryInterface(KxIidOf<IBaseEntityFolder>(), reinterpret_cast<void**>(folder));
}

// The 1-based place of the folder of the id in the list, 0 when it is not listed.
HRESULT PlaceOf(IList* list, LONG id, LONG* place) {
  *place = 0;
  LONG count = 0;
  HRESULT hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  // List places run from 1, which leaves 0 free to mean "not listed". An item that cannot give its
  // id ends the scan with its error and is not skipped.
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IBaseEntityFolder> folder;
    hr = FolderAt(list, i, &folder);
    if (FAILED(hr)) return hr;
    LONG listed = 0;
    hr = folder->get_NodeID(&listed);
    if (FAILED(hr)) return hr;
    if (listed == id) {
      *place = i;
      return S_OK;
    }
  }
  return S_OK;
}

}  // namespace

// initialized_ is set by _SetNodeData_ once non-empty record text has been loaded, so the
// ancestors are loaded only for a folder that has had no such data yet.
HRESULT CHierarchyFolder::EnsureNodeData() {
  if (initialized_) return S_OK;
  return FolderTree::LoadAncestors(*this, NodeId());
}

HRESULT CHierarchyFolder::NewSubNodeList(CComPtr<IList>& list) {
  list.Release();
  return Global::CreatePlainList(&list);
}

HRESULT CHierarchyFolder::get_SubNodes(IList** children) {
  if (!children) return E_POINTER;
  *children = nullptr;
  FolderLock lock(*this);
  return ListSubNodes(children);
}

HRESULT CHierarchyFolder::NewList(IList** children) { return Face()->get_SubNodes(children); }

HRESULT CHierarchyFolder::ListSubNodes(IList** children) {
  HRESULT hr = EnsureNodeData();
  if (FAILED(hr)) return hr;
  // A complete list is handed out as the same object with one more reference, so callers share it
  // with the folder. A partial list is completed first.
  if (subNodes_ && !partialList_) return subNodes_.CopyTo(children);
  return FetchSubNodes(children);
}

HRESULT CHierarchyFolder::FetchSubNodes(IList** children) {
  try {
    // With a child count of 0 and no partial list the reply stays empty, and the folder keeps an
    // empty list without asking the server. A negative count is unknown and does ask.
    CBstr reply;
    // A list started with a child id holds that child only: the server names the others.
    if (childCount_ != 0 || partialList_) {
      CBstr names;
      HRESULT hr = data_->GetLevelFieldNames(0, names);
      if (FAILED(hr)) return hr;
      CFRec request;
      request.AddItem(u"FIELDS", names.GetString());
      request.AddLong(u"OWNER_ID", NodeId());
      request.AddItem(u"TABLE_NAME", *row_.table);
      reply = FolderTree::ServerReply(link_, u"GetSimpleKeyEntity", request.GetRecordString().GetString());
    }
    // A started list is filled up, not replaced: the child already in it keeps its place and
    // PlaceRows adds the ones it lacks.
    CComPtr<IList> list = subNodes_;
    if (!list) {
      HRESULT hr = NewSubNodeList(list);
      if (FAILED(hr)) return hr;
    }
    HRESULT hr = PlaceRows(reply, list);
    if (FAILED(hr)) return hr;
    // A newly made list becomes the folder's only when all its rows were placed; after an error
    // the next call fetches again.
    subNodes_ = list;
    if (partialList_) {
      partialList_ = false;
      // The count so far may cover only the children added by id, so it is taken again from the
      // completed list.
      hr = list->get_Count(&childCount_);
      if (FAILED(hr)) return hr;
    }
    hr = list.CopyTo(children);
    if (FAILED(hr)) return hr;
    return AttachListedChildren(reply);
  } catch (const _com_error& error) {
    return data_->MakeKxErrorFromComError(error);
  }
}

// First pass over the reply: gives each row's folder its fields and lists the direct children. For
// folder 5 with rows 5 (father 2), 8 (father 5) and 9 (father 8), row 5 refreshes the folder
// itself, 8 is listed, and 9 gets its fields but is left to AttachListedChildren.
HRESULT CHierarchyFolder::PlaceRows(const CBstr& reply, IList* list) {
  const LONG ownId = NodeId();
  CFRec rows(reply);
  while (rows.ReadRecord() > 0) {
    const LONG id = NAuxiliary::StringToLong(rows.GetValue(u"ID"));
    if (id == 0) return data_->MakeKxErrorId(KxOLE_NONODE, kNoRowIdText);
    const CBstr fields(rows.GetValue(u"FIELDS"));
    const RowValues values = ReadRow(row_, fields);
    const _variant_t fieldText(fields.GetString());
    CComPtr<IDispatch> node;
    // The folder's own row updates its child count, name and fields; it must not go into its own
    // list.
    if (id == ownId) {
      childCount_ = values.sons;
      name_ = values.name;
      HRESULT hr = Internal()->_SetNodeData_(fieldText);
      if (FAILED(hr)) return hr;
      continue;
    }
    // A folder the tree already knows is reused, which keeps one object per id; only an unknown id
    // gets a new one, made from the row's values.
    if (tree_->HasNode(id)) {
      HRESULT hr = FolderTree::GetNode(row_, *tree_, id, link_, &node);
      if (FAILED(hr)) return hr;
    } else {
      CComPtr<_IBaseEntityFolder> made;
      HRESULT hr = FolderTree::MakeNode(row_, link_, id, values.sons, values.father, values.name, made);
      if (FAILED(hr)) return hr;
      node = Of(made)->Face();
    }
    CComPtr<_IBaseEntityFolder> folder;
    HRESULT hr = node->QueryInterface(KxIidOf<_IBaseEntityFolder>(), reinterpret_cast<void**>(&folder));
    if (FAILED(hr)) return hr;
    folder->_SetNodeData_(fieldText);
    if (values.father != ownId) continue;
    LONG place = 0;
    // A list started by AddChildId may already hold this child, so it is looked for before it is
    // added.
    hr = PlaceOf(list, id, &place);
    if (FAILED(hr)) return hr;
    if (place != 0) continue;
    hr = list->Add(_variant_t(node.p, true));
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Second pass, run when each row's folder has been given its data: rows whose father is another
// folder are handed to that father by id. With rows 5 (father 2) and 9 (father 8) in folder 5's
// reply, folder 2 is told "5" and folder 8 is told "9". The folder's own row goes this way too,
// which puts it in its father's list.
HRESULT CHierarchyFolder::AttachListedChildren(const CBstr& reply) {
  const LONG ownId = NodeId();
  CFRec rows(reply);
  while (rows.ReadRecord() > 0) {
    const RowValues values = ReadRow(row_, CBstr(rows.GetValue(u"FIELDS")));
    if (values.father == ownId) continue;
    CComPtr<IDispatch> father;
    HRESULT hr = FolderTree::GetNode(row_, *tree_, values.father, link_, &father);
    if (FAILED(hr)) return hr;
    CComPtr<_IBaseEntityFolder> folder;
    hr = father->QueryInterface(KxIidOf<_IBaseEntityFolder>(), reinterpret_cast<void**>(&folder));
    if (FAILED(hr)) return hr;
    CBstr id;
    id.Format(u"%ld", NAuxiliary::StringToLong(rows.GetValue(u"ID")));
    // A bare number is not record text, so _SetNodeData_ passes it on to AddChildId.
    folder->_SetNodeData_(_variant_t(id.GetString()));
  }
  return S_OK;
}

// Takes two kinds of text: a record holds the folder's own fields, any other non-empty text is the
// id of a child to list. Empty text goes to LoadNodeFields but does not mark the folder as
// initialized.
HRESULT CHierarchyFolder::_SetNodeData_(VARIANT data) {
  FolderLock lock(*this);
  const CBstr text(data);
  data_->Level(0).loaded = true;
  if (!text.IsEmpty() && !CFRec::IsRecordText(text.GetString())) return AddChildId(text);
  const HRESULT hr = data_->LoadNodeFields(text);
  if (FAILED(hr)) return hr;
  if (!text.IsEmpty()) initialized_ = true;
  return S_OK;
}

HRESULT CHierarchyFolder::AddChildId(const CBstr& idText) {
  if (!subNodes_) {
    HRESULT hr = NewSubNodeList(subNodes_);
    if (FAILED(hr)) return hr;
    // Root and Unattached are never listed by the server: their lists stay client-built.
    partialList_ = !IsClientNode(NodeId());
  }
  const LONG id = NAuxiliary::StringToLong(idText.GetString());
  CComPtr<IDispatch> child;
  HRESULT hr = FolderTree::GetNode(row_, *tree_, id, link_, &child);
  if (FAILED(hr)) return hr;
  LONG place = 0;
  hr = PlaceOf(subNodes_, id, &place);
  // An already listed child returns S_OK here, so the count does not grow twice for it.
  if (FAILED(hr) || place != 0) return hr;
  hr = subNodes_->Add(_variant_t(child.p, true));
  if (SUCCEEDED(hr)) ++childCount_;
  return hr;
}

HRESULT CHierarchyFolder::_MoveChild_(IUnknown* child, VARIANT_BOOL add) {
  if (!child) return E_POINTER;
  FolderLock lock(*this);
  // Listing fills subNodes_ as a side effect; the local pointer only receives the extra reference.
  if (!subNodes_) {
    CComPtr<IList> list;
    HRESULT hr = ListSubNodes(&list);
    if (FAILED(hr)) return hr;
  }
  CComPtr<IBaseEntityFolder> folder;
  HRESULT hr = child->QueryInterface(KxIidOf<IBaseEntityFolder>(), reinterpret_cast<void**>(&folder));
  if (FAILED(hr)) return hr;
  LONG id = 0;
  hr = folder->get_NodeID(&id);
  if (FAILED(hr)) return hr;
  LONG place = 0;
  hr = PlaceOf(subNodes_, id, &place);
  if (FAILED(hr)) return hr;
  if (add == 0) {
    // A child that is not listed counts as removed, for instance when the list was fetched after
    // the server had moved it.
    if (place == 0) return S_OK;
    hr = subNodes_->Remove(place);
    if (SUCCEEDED(hr)) --childCount_;
    return hr;
  }
  // A folder is listed once.
  if (place != 0) return S_OK;
  CComPtr<IDispatch> node;
  hr = child->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&node));
  if (FAILED(hr)) return hr;
  hr = subNodes_->Add(_variant_t(node.p, true));
  if (SUCCEEDED(hr)) ++childCount_;
  return hr;
}

// Compares the direct children first and goes deeper only when none fits, so a match at this level
// wins over one inside an earlier sibling. The wanted name is trimmed, and case is ignored.
HRESULT CHierarchyFolder::_FindChildNode_(VARIANT name, VARIANT_BOOL recursive, IBaseEntityFolder** found,
                                          LONG* position) {
  if (!found) return E_POINTER;
  *found = nullptr;
  const CBstr wanted = Trimmed(CBstr(name));
  if (wanted.IsEmpty()) return E_INVALIDARG;
  CComPtr<IList> list;
  LONG count = 0;
  {
    // The lock taken here covers the listing only; the loops below work on their own reference to
    // the list and the count read with it.
    FolderLock lock(*this);
    HRESULT hr = ListSubNodes(&list);
    if (FAILED(hr)) return hr;
    hr = list->get_Count(&count);
    if (FAILED(hr)) return hr;
  }
  if (count == 0) return data_->MakeKxErrorCode(KxOLE_NONODE);
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IBaseEntityFolder> folder;
    HRESULT hr = FolderAt(list, i, &folder);
    if (FAILED(hr)) return hr;
    CComBSTR childName;
    hr = folder->get_Name(&childName);
    if (FAILED(hr)) return hr;
    if (lstrcmpiW(static_cast<BSTR>(childName) ? static_cast<BSTR>(childName) : u"", wanted.GetString()) != 0)
      continue;
    if (position) *position = i;
    *found = folder.Detach();
    return S_OK;
  }
  // Only VARIANT_TRUE, which is -1, starts the descent; a caller passing 1 gets a search of the
  // direct children.
  if (recursive != VARIANT_TRUE) return data_->MakeKxErrorCode(KxOLE_NONODE);
  HRESULT last = S_OK;
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IBaseEntityFolder> folder;
    HRESULT hr = FolderAt(list, i, &folder);
    if (FAILED(hr)) return hr;
    CComPtr<_IBaseEntityFolder> sub;
    hr = folder->QueryInterface(KxIidOf<_IBaseEntityFolder>(), reinterpret_cast<void**>(&sub));
    if (FAILED(hr)) return hr;
    // A place in a lower folder's list would mean nothing to the caller, so it goes to scratch and
    // *position is left untouched for a deeper match.
    LONG scratch = 0;
    last = sub->_FindChildNode_(name, VARIANT_TRUE, found, &scratch);
    if (SUCCEEDED(last)) return last;
  }
  return last;
}

HRESULT CHierarchyFolder::FindChildNode(BSTR name, ISysTreeNode** node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  FolderLock lock(*this);
  CComPtr<IBaseEntityFolder> found;
  // A null name is passed as empty text, which the search answers with E_INVALIDARG. Sub-folders
  // of the children are not searched.
  HRESULT hr = Internal()->_FindChildNode_(_variant_t(name ? name : u""), VARIANT_FALSE, &found, nullptr);
  if (FAILED(hr)) return hr;
  return found->QueryInterface(KxIidOf<ISysTreeNode>(), reinterpret_cast<void**>(node));
}

HRESULT CHierarchyFolder::get_Child(LONG index, ISysTreeNode** child) {
  if (!child) return E_POINTER;
  *child = nullptr;
  FolderLock lock(*this);
  // Checked before the listing, so an index of 0 or less never causes a fetch.
  if (index < 1) return E_INVALIDARG;
  CComPtr<IList> list;
  HRESULT hr = ListSubNodes(&list);
  if (FAILED(hr)) return hr;
  LONG count = 0;
  hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  // An empty list has its own message. With 3 children, index 3 gives the last one and index 4 is
  // out of range.
  if (count == 0) return data_->MakeKxErrorId(KxOLE_NONODE, kNodesNoChildrenText);
  if (index > count) return data_->MakeKxErrorId(KxOLE_NONODE, kOutOfRangeText);
  CComPtr<IBaseEntityFolder> folder;
  hr = FolderAt(list, index, &folder);
  if (FAILED(hr)) return hr;
  return folder->QueryInterface(KxIidOf<ISysTreeNode>(), reinterpret_cast<void**>(child));
}

HRESULT CHierarchyFolder::CountSubNodes(LONG* count) {
  CComPtr<IList> list;
  HRESULT hr = ListSubNodes(&list);
  if (FAILED(hr)) return hr;
  return list->get_Count(count);
}

HRESULT CHierarchyFolder::get_Count(LONG* count) {
  if (!count) return E_POINTER;
  FolderLock lock(*this);
  // The kept count is good while it is not negative and the list is not partial; a partial list's
  // count would leave out children not fetched yet. Id -1 answers its count as it stands and is
  // never listed.
  if (NodeId() == -1 || (childCount_ >= 0 && !partialList_)) {
    *count = childCount_;
    return S_OK;
  }
  HRESULT hr = CountSubNodes(count);
  if (FAILED(hr)) return hr;
  childCount_ = *count;
  return S_OK;
}
