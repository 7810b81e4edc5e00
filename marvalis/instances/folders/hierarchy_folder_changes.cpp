// The folder's changes of its own fields and of its sub-folders: adding, renaming, description and
// view order, deleting.
#include "instances/folders/folder_tree.h"
#include "instances/folders/hierarchy_folder.h"
#include "kx/com/combstr.h"
#include "kx/comutil.h"
#include "runtime/errors/string_ids.h"
#include "runtime/helpers/tree_node_name.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/string_helpers.h"
#include "runtime_errors.h"

namespace {

constexpr UINT kCreateFailedText = 216;  // "Failed to create new %s object."
constexpr UINT kDeleteFailedText = 402;  // "Failed to delete tree node."

// Compares the low 16 bits alone, so severity and facility do not matter: a code of 1001 (0x03E9)
// matches the failure 0x800403E9. A success value never matches, whatever its low bits.
bool IsDuplicateName(HRESULT hr, LONG code) { return FAILED(hr) && (hr & 0xFFFF) == (code & 0xFFFF); }

}  // namespace

// Posts the new record under this folder's id, makes the folder object from the id in the reply
// and brings the count and sub-node list into step. A duplicate name is returned as the raw
// failure, which AddNodeDisp recognises and words for the caller.
HRESULT CHierarchyFolder::AddChild(BSTR name, CComPtr<IDispatch>& child) {
  FolderLock lock(*this);
  HRESULT hr = EnsureNodeData();
  if (FAILED(hr)) return hr;
  CBstr trimmed(name ? name : u"");
  hr = Global::ValidateTreeNodeName(trimmed);
  if (FAILED(hr)) return hr;
  CFRec record;
  record.AddLong(u"OWNER_ID", NodeId());
  record.AddItem(*row_.nameField, trimmed.GetString());
  record.AddItem(u"TABLE_NAME", *row_.table);
  CBstr replyText;
  hr = data_->_DoPost_(record.GetRecordString(), replyText, link_, 0);
  // Other failures of the post do not return here; they are caught by the test of the reply's ID,
  // where 0 means that nothing was created.
  if (IsDuplicateName(hr, row_.duplicateNameCode)) return hr;
  CFRec reply(replyText);
  reply.ReadRecord();
  const LONG id = NAuxiliary::StringToLong(reply.GetValue(u"ID"));
  if (id == 0) return data_->MakeFormatKxErrorId(ITEM_E_NO_ADD, kCreateFailedText, CBstr(u" folder node"), CBstr());
  CComPtr<_IBaseEntityFolder> made;
  // The new folder starts with 0 children and this folder as its father. MakeNode also binds and
  // registers it, so the node map knows it before the list does.
  hr = FolderTree::MakeNode(row_, link_, id, 0, NodeId(), trimmed, made);
  if (FAILED(hr)) return hr;
  made->_SetNodeData_(_variant_t(reply.GetValue(u"FIELDS")));
  // Of cannot give null here, because MakeNode makes a folder of this tree's class.
  child = Of(made)->Face();
  ++childCount_;
  // The true argument makes the variant add its own reference, so child keeps the one it holds.
  if (subNodes_) return subNodes_->Add(_variant_t(child.p, true));
  // A parent that never listed asks the server, which names the new folder too.
  CComPtr<IList> listed;
  return ListSubNodes(&listed);
}

HRESULT CHierarchyFolder::AddNodeDisp(BSTR name, IDispatch** node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  if (NodeId() == kUnattachedNodeId) return ReadOnly();
  // Without a session the post would report nothing created: nothing is sent, nothing changes.
  if (!link_.UserSession()) return data_->MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
  CComPtr<IDispatch> child;
  const HRESULT added = AddChild(name, child);
  // Runs whether or not the child was added, and before that result is examined; its own failure
  // takes precedence over the one in added.
  HRESULT hr = Reinitialize();
  if (FAILED(hr)) return hr;
  if (IsDuplicateName(added, row_.duplicateNameCode))
    return data_->MakeKxErrorText(row_.duplicateNameCode, CBstr(u"Duplicate folder name"));
  if (FAILED(added)) return added;
  CComPtr<ISysTreeNode> face;
  hr = child->QueryInterface(KxIidOf<ISysTreeNode>(), reinterpret_cast<void**>(&face));
  if (FAILED(hr)) return hr;
  *node = face.Detach();
  return S_OK;
}

HRESULT CHierarchyFolder::AddNode(BSTR name, ISysTreeNode** node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  CComPtr<IDispatch> added;
  HRESULT hr = Face()->AddNodeDisp(name, &added);
  if (FAILED(hr)) return hr;
  // The caller gets its own reference from QueryInterface, while added releases the one it holds.
  return added->QueryInterface(KxIidOf<ISysTreeNode>(), reinterpret_cast<void**>(node));
}

HRESULT CHierarchyFolder::put_Name(BSTR name) {
  FolderLock lock(*this);
  if (IsClientNode(NodeId())) return ReadOnly();
  HRESULT hr = EnsureNodeData();
  if (FAILED(hr)) return hr;
  const CBstr given(name ? name : u"");
  // The check works on a copy, so the text written to the field and kept in name_ is the caller's
  // own.
  CBstr checked(given);
  hr = Global::ValidateTreeNodeName(checked);
  if (FAILED(hr)) return hr;
  hr = data_->PutFieldString(CBstr(*row_.nameField), given, Dispatch(), link_);
  if (FAILED(hr)) return hr;
  // Set after the field has accepted the text, so a refused name leaves the old one in place.
  name_ = given;
  // Runs with the tree's lock still held, which works because that lock is re-entrant.
  return Reinitialize();
}

HRESULT CHierarchyFolder::put_Description(BSTR text) {
  FolderLock lock(*this);
  if (IsClientNode(NodeId())) return ReadOnly();
  HRESULT hr = EnsureNodeData();
  if (FAILED(hr)) return hr;
  // A null text is written as an empty one.
  hr = data_->PutFieldString(CBstr(*row_.descriptionField), CBstr(text ? text : u""),
                             Dispatch(), link_);
  if (FAILED(hr)) return hr;
  return Reinitialize();
}

HRESULT CHierarchyFolder::put_ViewOrder(LONG order) {
  // The client-side nodes have no record to hold an order; get_ViewOrder reports 0 for them.
  if (IsClientNode(NodeId())) return ReadOnly();
  return data_->PutFieldLong(CBstr(*row_.orderField), order, Dispatch(), link_);
}

HRESULT CHierarchyFolder::ResolveChild(const VARIANT& node, LONG* id, LONG* position) {
  CComPtr<IBaseEntityFolder> child;
  HRESULT hr = S_OK;
  // Refused at once, because VariantChangeType would turn an empty variant into 0 and it would
  // pass for a position.
  if (node.vt == VT_EMPTY) return E_INVALIDARG;
  // An object is looked up by its name, so the result is this folder's own child of that name.
  // Text is always a name: the string "3" means the folder called 3, while the number 3 means the
  // third child.
  if (node.vt == VT_DISPATCH || node.vt == VT_BSTR) {
    _variant_t name(node);
    if (node.vt == VT_DISPATCH) {
      CComPtr<IBaseEntityFolder> given;
      if (!node.pdispVal) return E_INVALIDARG;
      hr = node.pdispVal->QueryInterface(KxIidOf<IBaseEntityFolder>(), reinterpret_cast<void**>(&given));
      if (FAILED(hr)) return hr;
      CComBSTR text;
      hr = given->get_Name(&text);
      if (FAILED(hr)) return hr;
      name = _variant_t(static_cast<BSTR>(text) ? static_cast<BSTR>(text) : u"");
    }
    // VARIANT_FALSE keeps the search from going below the direct children; the call also fills in
    // the position.
    hr = Internal()->_FindChildNode_(name, VARIANT_FALSE, &child, position);
  } else {
    _variant_t number;
    hr = VariantChangeType(&number, &node, 0, VT_I4);
    if (FAILED(hr)) return data_->MakeKxErrorFromComError(_com_error(hr));
    *position = number.lVal;
    CComPtr<ISysTreeNode> found;
    hr = Face()->get_Child(number.lVal, &found);
    if (SUCCEEDED(hr)) hr = found->QueryInterface(KxIidOf<IBaseEntityFolder>(), reinterpret_cast<void**>(&child));
  }
  if (FAILED(hr)) return hr;
  return child->get_NodeID(id);
}

// The server deletes first, and the count, the list and the node map change only after its reply
// names deleted ids. A locked record, an empty reply or a failed call therefore leaves them as
// they were. Root may remove children; Unattached may not.
HRESULT CHierarchyFolder::RemoveNodeEx(VARIANT node, VARIANT_BOOL deleteSubEntities) {
  FolderLock lock(*this);
  if (NodeId() == kUnattachedNodeId) return ReadOnly();
  LONG childId = 0;
  LONG position = 0;
  // The position is found before the request, since the list entry is removed by position
  // afterwards.
  HRESULT hr = ResolveChild(node, &childId, &position);
  if (FAILED(hr)) return hr;
  try {
    CBstr ids;
    ids.Format(u"%ld", childId);
    CFRec request;
    request.AddItem(u"IDS", ids.GetString());
    if (deleteSubEntities) request.AddItem(u"IncludeSubEntity", u"Y");
    request.AddItem(u"TABLE_NAME", *row_.table);
    // ServerReply reports a failed call by raising _com_error, which the handler below turns into
    // an HRESULT so that no exception leaves this method.
    CFRec reply(FolderTree::ServerReply(link_, u"DeleteSimpleKeyEntity", request.GetRecordString().GetString()));
    reply.ReadRecord();
    const CBstr lockedBy(reply.GetValue(u"LockedBy"));
    if (!lockedBy.IsEmpty()) return data_->MakeFormatKxErrorId(KxOLE_OBJECT_LOCKED, kLockedByString, lockedBy, CBstr());
    const CBstr deleted(reply.GetValue(u"IDS"));
    if (deleted.IsEmpty()) return data_->MakeKxErrorId(TREE_E_DELETE, kDeleteFailedText);
    --childCount_;
    hr = subNodes_->Remove(position);
    if (FAILED(hr)) return hr;
    // Takes the ids from the reply, not childId, so the map drops what the server says it deleted.
    hr = tree_->ForgetNodes(deleted);
    if (FAILED(hr)) return hr;
    return Reinitialize();
  } catch (const _com_error& error) {
    return data_->MakeKxErrorFromComError(error);
  }
}

// With VARIANT_FALSE the request carries no IncludeSubEntity item.
HRESULT CHierarchyFolder::RemoveNode(VARIANT node) { return Face()->RemoveNodeEx(node, VARIANT_FALSE); }
