/*
 * Keeps one tree of nodes reachable in two ways: through root_, which the walks for names, changes
 * and commits start from, and through nodes_, which answers lookups by id. Methods ending in
 * Locked expect the caller to hold the tree lock already, while the COM entry points take it
 * themselves. The getters and puts hold it just long enough to copy a counted root pointer, then
 * ask that node. Changed nodes leave as text through ChangesTextLocked, and ApplyCommitLocked then
 * brings ids, map and flags in line with the server's answer.
 */
#include "customization/customization_list.h"

#include "customization/list_node.h"
#include "customization/list_node_errors.h"
#include "runtime/com/method_boundary.h"
#include "runtime/records/cfrec.h"

CCustomizationList::CCustomizationList() = default;
CCustomizationList::~CCustomizationList() = default;

HRESULT CCustomizationList::Create(const ListTreeLock& lock, const CRemApiLinkXPtr& link, const CBstr& projectKey,
                                   CComPtr<CCustomizationList>& list) {
  // No reference of its own here: its release would take the tree lock.
  CComObject<CCustomizationList>* made = nullptr;
  HRESULT hr = KxCreate<CCustomizationList>(&made);
  if (FAILED(hr)) return hr;
  // Attach takes over the reference KxCreate handed out without adding one, so the caller's
  // pointer owns the new list.
  list.Attach(made);
  made->lock_ = lock;
  // The anchor holds a plain pointer back to the list, so nodes sharing it do not keep the list
  // alive. InternalRelease clears that pointer.
  made->self_ = std::make_shared<ListWeakAnchor<CCustomizationList>>(made);
  made->BindCustomization(link, projectKey);
  return S_OK;
}

ULONG CCustomizationList::InternalRelease() {
  // lock_ is empty until Create assigns it, so a release before that has no tree lock to take.
  if (!lock_) return CComObjectRootEx<CComMultiThreadModel>::InternalRelease();
  // Taken before the count drops: for other holders of the lock, reaching zero and clearing the
  // anchor's target are a single step, so they cannot pick up a list that is about to go.
  ListTreeGuard guard(*lock_);
  const ULONG count = CComObjectRootEx<CComMultiThreadModel>::InternalRelease();
  if (count == 0 && self_) self_->target = nullptr;
  return count;
}

// The root must not be null. With enterInMap false the node still learns its list, but
// FindByIdLocked does not find it until it is registered.
void CCustomizationList::SetRootLocked(CCustomizationListNode* root, bool enterInMap) {
  root_ = root;
  root->SetListLocked(self_);
  if (enterInMap) RegisterLocked(root);
}

void CCustomizationList::RegisterLocked(CCustomizationListNode* node) {
  // The key is the id at this moment, so a node whose id changes later must be unregistered under
  // the old id and registered again. A node already stored under the same id is replaced.
  nodes_[node->IdLocked()] = node;
  node->SetListLocked(self_);
}

// The id is passed apart from the node because the node may already carry a new one. The entry
// goes only if it still holds this node; one taken over by another node stays.
void CCustomizationList::UnregisterLocked(LONG id, CCustomizationListNode* node) {
  auto found = nodes_.find(id);
  if (found != nodes_.end() && found->second == node) nodes_.erase(found);
}

CComPtr<CCustomizationListNode> CCustomizationList::FindByIdLocked(LONG id) const {
  auto found = nodes_.find(id);
  return found == nodes_.end() ? nullptr : found->second;
}

CComPtr<CCustomizationListNode> CCustomizationList::FindByNameLocked(const WCHAR* name) const {
  CComPtr<CCustomizationListNode> found;
  if (!root_) return found;
  root_->WalkLocked([&](CCustomizationListNode* node) {
    // Case is ignored and the first match in walk order wins, though the walk runs on to its end.
    // A null name is compared as an empty one.
    if (!found && lstrcmpiW(node->NameLocked().GetString(), name ? name : u"") == 0) found = node;
  });
  return found;
}

CBstr CCustomizationList::NameLocked() const { return root_ ? root_->NameLocked() : CBstr(); }

bool CCustomizationList::IsDeletedLocked() const { return root_ && root_->IsDeletedLocked(); }

namespace {

// A node the commit sends: updated, and not a deleted node the server never had.
bool IsSent(const CCustomizationListNode* node) {
  // An updated node with id -3 is sent while it exists but not once deleted; an updated, deleted
  // node with id 12 is sent, so that the server learns of the deletion.
  return node->IsUpdatedLocked() && !(node->IsDeletedLocked() && node->IdLocked() < 0);
}

}  // namespace

CBstr CCustomizationList::ChangesTextLocked() const {
  CBstr text;
  if (!root_) return text;
  root_->WalkLocked([&](CCustomizationListNode* node) {
    if (!IsSent(node)) return;
    // Each node gets a fresh record, and the record strings are joined in walk order.
    CFRec record;
    node->WriteChangesLocked(record);
    text += record.GetRecordString();
  });
  return text;
}

bool CCustomizationList::HasChangesLocked() const {
  bool changed = false;
  // Uses the same test as ChangesTextLocked, so both agree on which nodes count as changes.
  if (root_) root_->WalkLocked([&](CCustomizationListNode* node) { changed = changed || IsSent(node); });
  return changed;
}

void CCustomizationList::ApplyCommitLocked(const std::map<LONG, LONG>& newIds) {
  if (!root_) return;
  root_->DropDeletedLocked();
  // Counted references keep each node alive while its map entry is erased and entered again, and
  // the ids change only after the walk has ended.
  std::vector<CComPtr<CCustomizationListNode>> nodes;
  root_->WalkLocked([&](CCustomizationListNode* node) { nodes.emplace_back(node); });
  // Children before their father: the reverse of the depth-first walk.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    CCustomizationListNode* node = *it;
    auto renamed = newIds.find(node->IdLocked());
    if (renamed != newIds.end()) {
      const LONG old = node->IdLocked();
      // Must be asked before the id changes. For newIds {-2: 57}, the node found under -2 gets id
      // 57, its entry under -2 is erased and one under 57 is made. A node that was not in the map
      // stays out of it.
      const bool mapped = FindByIdLocked(old) == node;
      node->SetIdLocked(renamed->second);
      if (mapped) {
        UnregisterLocked(old, node);
        RegisterLocked(node);
      }
    }
    // Cleared also for nodes without a new id, so IsSent is false for all of them afterwards.
    node->SetUpdatedLocked(false);
  }
}

// The returned reference keeps the root alive after the guard ends, so callers can use it without
// holding the lock here. Null when there is no root.
CComPtr<ICustomizationListNode3> CCustomizationList::RootInterface() {
  ListTreeGuard guard(*lock_);
  CComPtr<ICustomizationListNode3> root;
  if (root_) root = static_cast<ICustomizationListNode3*>(root_.p);
  return root;
}

HRESULT CCustomizationList::get_RootNode(ICustomizationListNode** pVal) {
  return KxMethod(this, "get_RootNode", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    CComPtr<ICustomizationListNode3> root = RootInterface();
    *pVal = root.Detach();
    return *pVal ? S_OK : S_FALSE;
  });
}

HRESULT CCustomizationList::get_Name(BSTR* pVal) {
  return KxMethod(this, "get_Name", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CComPtr<ICustomizationListNode3> root = RootInterface();
    return root ? root->get_Name(pVal) : S_FALSE;
  });
}

HRESULT CCustomizationList::get_Deleted(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_Deleted", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    CComPtr<ICustomizationListNode3> root = RootInterface();
    return root ? root->get_Deleted(pVal) : S_FALSE;
  });
}

HRESULT CCustomizationList::put_Deleted(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_Deleted", [&]() -> HRESULT {
    CComPtr<ICustomizationListNode3> root = RootInterface();
    return root ? root->put_Deleted(newVal) : S_OK;
  });
}

HRESULT CCustomizationList::get_IsTemplate(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_IsTemplate", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    CComPtr<ICustomizationListNode3> root = RootInterface();
    return root ? root->get_IsTemplate(pVal) : S_FALSE;
  });
}

HRESULT CCustomizationList::get_Type(BSTR* pVal) {
  return KxMethod(this, "get_Type", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CComPtr<ICustomizationListNode3> root = RootInterface();
    return root ? root->get_Type(pVal) : S_FALSE;
  });
}

HRESULT CCustomizationList::Rename(BSTR name) {
  CComPtr<ICustomizationListNode3> root = RootInterface();
  return root ? root->put_Name(name) : S_OK;
}

HRESULT CCustomizationList::Find(VARIANT Val, ICustomizationListNode** pNode) {
  return KxMethod(this, "Find", [&]() -> HRESULT {
    if (!pNode) return E_POINTER;
    *pNode = nullptr;
    CComPtr<CCustomizationListNode> found;
    {
      ListTreeGuard guard(*lock_);
      // The variant's type must match exactly, with no conversion: a string "12" is looked up as a
      // name, and a VT_I2 or by-reference value gives E_INVALIDARG.
      if (Val.vt == VT_BSTR) {
        found = FindByNameLocked(Val.bstrVal);
      } else if (Val.vt == VT_I4) {
        found = FindByIdLocked(Val.lVal);
      } else {
        return E_INVALIDARG;
      }
    }
    if (!found) return S_FALSE;
    *pNode = static_cast<ICustomizationListNode3*>(found.Detach());
    return S_OK;
  });
}

// Without changes the caller gets S_OK and a null string; otherwise it owns the returned BSTR and
// must free it.
HRESULT CCustomizationList::GetChangesText(BSTR* text) {
  if (!text) return E_POINTER;
  ListTreeGuard guard(*lock_);
  const CBstr changes = ChangesTextLocked();
  *text = changes.IsEmpty() ? nullptr : SysAllocString(changes.GetString());
  return S_OK;
}

HRESULT CCustomizationList::HasChanges(VARIANT_BOOL* changes) {
  if (!changes) return E_POINTER;
  ListTreeGuard guard(*lock_);
  *changes = HasChangesLocked() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCustomizationList::RegisterNode(VARIANT node) {
  if (node.vt != VT_DISPATCH || !node.pdispVal) return E_INVALIDARG;
  CComPtr<ICustomizationListNodeInternal> inner;
  if (FAILED(node.pdispVal->QueryInterface(KxIidOf<ICustomizationListNodeInternal>(),
                                           reinterpret_cast<void**>(&inner))) || !inner) {
    return E_INVALIDARG;
  }
  ListTreeGuard guard(*lock_);
  // The cast is unchecked and relies on CCustomizationListNode being the one class that answers
  // the internal interface. The map takes its own reference, so the node outlives inner.
  RegisterLocked(static_cast<CCustomizationListNode*>(inner.p));
  return S_OK;
}
