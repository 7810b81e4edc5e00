/*
 * Implements one node of a customization list's tree, where a node owns its children and reaches
 * its father and its list through weak anchors. The nodes of a tree share one lock, and the
 * methods ending in Locked expect the caller to hold it. A node is created, then filled as new or
 * as loaded, then entered under a father, which also registers it in the father's list. Deletion
 * first only marks nodes; DropDeletedLocked takes them out of the tree later.
 */
#include "customization/list_node.h"

#include "connection/login_info.h"
#include "connection/server_link.h"
#include "customization/customization_list.h"
#include "customization/list_node_ids.h"
#include "customization/list_node_errors.h"
#include "kx/com/combstr.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/helpers/tree_node_name.h"
#include "runtime/records/cfrec.h"

namespace {

constexpr WCHAR kAllowSlashes[] = u"ALLOW_SLASHES_IN_CUSTOMIZATION_LISTS";

}  // namespace

CCustomizationListNode::CCustomizationListNode() = default;

// A node that still holds a new id gives it back here; SetIdLocked clears the flag when it has
// already done so, which keeps the release to one per id.
CCustomizationListNode::~CCustomizationListNode() {
  if (holdsNewId_) Global::ReleaseListNodeId();
}

HRESULT CCustomizationListNode::Create(const ListTreeLock& lock, const CRemApiLinkXPtr& link,
                                       const CBstr& projectKey, CComPtr<CCustomizationListNode>& node) {
  // No reference of its own here: its release would take the tree lock.
  CComObject<CCustomizationListNode>* made = nullptr;
  HRESULT hr = KxCreate<CCustomizationListNode>(&made);
  if (FAILED(hr)) return hr;
  node.Attach(made);
  made->lock_ = lock;
  // The anchor holds a plain pointer and no reference. Children share it as their father_, so
  // father and child do not keep each other alive.
  made->self_ = std::make_shared<ListWeakAnchor<CCustomizationListNode>>(made);
  made->BindCustomization(link, projectKey);
  return S_OK;
}

// Dropping the count and clearing the anchor happen under one guard. Otherwise another thread
// could read the anchor after the count reached 0 and take a reference to a node about to be
// destroyed. Before Create sets lock_, there is no tree to protect.
ULONG CCustomizationListNode::InternalRelease() {
  if (!lock_) return CComObjectRootEx<CComMultiThreadModel>::InternalRelease();
  ListTreeGuard guard(*lock_);
  const ULONG count = CComObjectRootEx<CComMultiThreadModel>::InternalRelease();
  if (count == 0 && self_) self_->target = nullptr;
  return count;
}

// ---- Under the tree lock ----

CComPtr<CCustomizationListNode> CCustomizationListNode::FatherLocked() const {
  // Null for a node without a father and also once the father is gone. The result is counted, so
  // the father lives as long as the caller uses it.
  return CComPtr<CCustomizationListNode>(father_ ? father_->target : nullptr);
}

CComPtr<CCustomizationList> CCustomizationListNode::ListLocked() const {
  return CComPtr<CCustomizationList>(list_ ? list_->target : nullptr);
}

// A changed id ends the claim on a new id; setting the same id again keeps it.
void CCustomizationListNode::SetIdLocked(LONG id) {
  if (holdsNewId_ && id != id_) {
    holdsNewId_ = false;
    Global::ReleaseListNodeId();
  }
  id_ = id;
}

void CCustomizationListNode::MakeNewLocked(const CBstr& name) {
  // Gives back a new id still held before another is taken, since the next line writes id_
  // directly.
  SetIdLocked(0);
  id_ = Global::NewListNodeId();
  holdsNewId_ = true;
  name_ = name;
  readOnly_ = false;
  canAddChild_ = true;
  updated_ = true;
}

// S means read-only without new children, R read-only but open to children; any other letter, or
// none, leaves the node editable. Case is ignored, so "r" loads like "R". SystemLetterLocked maps
// the flags back, and a missing letter is therefore written as "A".
void CCustomizationListNode::MakeLoadedLocked(LONG id, const CBstr& name, const WCHAR* systemLetter) {
  SetIdLocked(id);
  name_ = name;
  const WCHAR letter = systemLetter && *systemLetter ? KxCharUpper(*systemLetter) : u'\0';
  readOnly_ = letter == u'S' || letter == u'R';
  canAddChild_ = letter != u'S';
  updated_ = false;
}

void CCustomizationListNode::SetListLocked(const ListWeakRef<CCustomizationList>& list) { list_ = list; }

bool CCustomizationListNode::Before(const CCustomizationListNode& a, const CCustomizationListNode& b) const {
  if (a.order_ != b.order_) return a.order_ < b.order_;
  CComBSTR left(a.name_.GetString());
  CComBSTR right(b.name_.GetString());
  return VarBstrCmp(left, right, LOCALE_USER_DEFAULT, 0) == VARCMP_LT;
}

// The child goes in front of the first sibling it sorts before, so among equals the latest comes
// last: order 2 entered among 1, 2, 3 with equal names lands between 2 and 3. The cached
// depthType_ is dropped whenever children_ changes.
void CCustomizationListNode::EnterChildLocked(CCustomizationListNode* child) {
  auto place = children_.begin();
  while (place != children_.end() && !Before(*child, **place)) ++place;
  children_.insert(place, CComPtr<CCustomizationListNode>(child));
  child->father_ = self_;
  depthType_.reset();
}

// Erasing releases the reference held by children_, so the caller needs its own if the child is to
// survive. The child's father_ stays as it was until EnterChildLocked overwrites it.
bool CCustomizationListNode::TakeOutChildLocked(CCustomizationListNode* child) {
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (*it == child) {
      children_.erase(it);
      depthType_.reset();
      return true;
    }
  }
  return false;
}

CComPtr<CCustomizationListNode> CCustomizationListNode::FindChildLocked(const WCHAR* name, bool liveOnly) const {
  for (const auto& child : children_) {
    if (liveOnly && child->deleted_) continue;
    if (lstrcmpiW(child->name_.GetString(), name ? name : u"") == 0) return child;
  }
  return nullptr;
}

HRESULT CCustomizationListNode::PutDeletedLocked(bool deleted) {
  if (deleted == deleted_) return S_OK;
  CComPtr<CCustomizationListNode> father = FatherLocked();
  if (father && father->deleted_) return ListNodeError(KxOLE_GENERROR, u"Illegal action performed.");
  if (deleted) {
    // The children are marked before this node, because each child's call refuses to work under a
    // father already deleted. Restoring does not go down: with A over B both deleted, A must be
    // restored first, then B separately.
    for (const auto& child : children_) {
      const HRESULT hr = child->PutDeletedLocked(true);
      if (FAILED(hr)) return hr;
    }
  }
  deleted_ = deleted;
  updated_ = true;
  return S_OK;
}

void CCustomizationListNode::DropDeletedLocked() {
  // Works depth first, so deleted nodes below live ones go too. Only children_ is changed here,
  // not the list's map.
  for (const auto& child : std::vector<CComPtr<CCustomizationListNode>>(children_)) child->DropDeletedLocked();
  for (auto it = children_.begin(); it != children_.end();) {
    if ((*it)->deleted_) {
      it = children_.erase(it);
      depthType_.reset();
    } else {
      ++it;
    }
  }
}

const WCHAR* CCustomizationListNode::SystemLetterLocked() const {
  if (readOnly_ && canAddChild_) return u"R";
  if (readOnly_) return u"S";
  return u"A";
}

void CCustomizationListNode::WriteChangesLocked(CFRec& record) const {
  CComPtr<CCustomizationListNode> father = FatherLocked();
  record.AddItem(u"ID", CBstr(static_cast<int>(id_)));
  record.AddItem(u"Deleted", CBstr(deleted_ ? u"Y" : u"N"));
  record.AddItem(u"LS_NAME", name_);
  record.AddItem(u"LS_SYSTEM", CBstr(SystemLetterLocked()));
  // A node without a father writes 0.
  record.AddItem(u"LS_FATHER_ID", CBstr(static_cast<int>(father ? father->id_ : 0)));
  record.AddItem(u"LS_VIEW_ORDER", order_ == kNoOrder ? CBstr(u"") : CBstr(static_cast<int>(order_)));
}

void CCustomizationListNode::RegisterInListLocked(CCustomizationListNode* node) {
  if (CComPtr<CCustomizationList> list = ListLocked()) {
    list->RegisterLocked(node);
  }
  node->list_ = list_;
}

// Returns null for a foreign object. The cast holds only while CCustomizationListNode is the one
// class that answers for this internal interface.
CComPtr<CCustomizationListNode> CCustomizationListNode::NodeOf(IUnknown* object) const {
  CComPtr<ICustomizationListNodeInternal> inner;
  if (!object || FAILED(object->QueryInterface(KxIidOf<ICustomizationListNodeInternal>(),
                                               reinterpret_cast<void**>(&inner))) || !inner) {
    return nullptr;
  }
  CCustomizationListNode* node = static_cast<CCustomizationListNode*>(inner.p);
  // Nodes of another section live under another lock: they cannot be entered here.
  if (node->lock_ != lock_) return nullptr;
  return CComPtr<CCustomizationListNode>(node);
}

HRESULT CCustomizationListNode::AdoptLocked(CCustomizationListNode* child) {
  // Refuses the node itself or one of its ancestors as a child, which would close a cycle: with A
  // over B over C, C cannot adopt A.
  for (CComPtr<CCustomizationListNode> up(this); up; up = up->FatherLocked()) {
    if (up == child) return ListNodeError(KxOLE_GENERROR, u"Illegal action performed.");
  }
  // The old father's reference may be the last one, and TakeOutChildLocked drops it.
  CComPtr<CCustomizationListNode> keep(child);
  if (CComPtr<CCustomizationListNode> old = child->FatherLocked()) {
    if (old == this) return S_OK;
    old->TakeOutChildLocked(child);
  }
  EnterChildLocked(child);
  // A node from another list takes its subtree along: every node of it leaves the old list's map.
  CComPtr<CCustomizationList> oldList = child->ListLocked();
  CComPtr<CCustomizationList> newList = ListLocked();
  if (oldList != newList) {
    child->WalkLocked([&](CCustomizationListNode* node) {
      if (oldList) oldList->UnregisterLocked(node->id_, node);
      RegisterInListLocked(node);
    });
  } else {
    RegisterInListLocked(child);
  }
  // Only the moved node gets another LS_FATHER_ID; its descendants keep their fathers and need no
  // mark.
  child->updated_ = true;
  return S_OK;
}

// Only the parameter value "Y", in either letter case, allows a backslash; an empty or different
// value leaves the strict rule.
HRESULT CCustomizationListNode::CheckName(CBstr& name) {
  bool allowBackslash = false;
  try {
    CBstr value;
    if (CLoginInfo* login = Link().LoginInfo()) {
      login->GetParameterValue(CBstr(kAllowSlashes), value);
      allowBackslash = lstrcmpiW(value.GetString(), u"Y") == 0;
    }
  } catch (...) {
    // A link without a login: the strict rule.
  }
  return Global::ValidateTreeNodeName(name, allowBackslash);
}
