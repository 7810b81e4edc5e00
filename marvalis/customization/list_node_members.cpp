// The COM members of a list node.
#include "customization/customization_list.h"
#include "customization/list_node.h"
#include "customization/list_node_errors.h"
#include "connection/customization_maker.h"
#include "customization/project_customization.h"
#include "kx/com/comvariant.h"
#include "customization_root.h"
#include "kx/com/combstr.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/helpers/nul_text.h"

namespace {

VARIANT_BOOL Flag(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// Clears the out pointer, then asks the node for the interface, and QueryInterface counts the
// reference the caller will own. No node is a valid answer, S_OK with null, which is how a missing
// father or an unmatched child name reaches the client. A temporary CComPtr passed as the argument
// lives until the call ends, so the node cannot go away in between.
template <class I>
HRESULT Hand(CCustomizationListNode* node, I** out) {
  *out = nullptr;
  if (!node) return S_OK;
  return node->QueryInterface(KxIidOf<I>(), reinterpret_cast<void**>(out));
}

}  // namespace

// Builds a getter that works out its expression under the tree lock. The deleted flag is not
// tested, so a deleted node still answers its values, while setters such as put_ID and put_Order
// refuse it. The two counts take the size of the whole set, so children marked deleted but not
// dropped yet are included.
#define KX_NODE_GET(Member, Type, expression)                          \
  HRESULT CCustomizationListNode::Member(Type* pVal) {                 \
    return KxMethod(this, #Member, [&]() -> HRESULT {                  \
      if (!pVal) return E_POINTER;                                     \
      ListTreeGuard guard(*lock_);                                     \
      *pVal = (expression);                                            \
      return S_OK;                                                     \
    });                                                                \
  }

KX_NODE_GET(get_ID, LONG, id_)
KX_NODE_GET(get_NodeID, LONG, id_)
KX_NODE_GET(get_CanAddChild, VARIANT_BOOL, Flag(canAddChild_))
KX_NODE_GET(get_ReadOnly, VARIANT_BOOL, Flag(readOnly_))
KX_NODE_GET(get_ChildrenCount, LONG, static_cast<LONG>(children_.size()))
KX_NODE_GET(get_Count, LONG, static_cast<LONG>(children_.size()))
KX_NODE_GET(get_Updated, VARIANT_BOOL, Flag(updated_))
KX_NODE_GET(get_Deleted, VARIANT_BOOL, Flag(deleted_))
KX_NODE_GET(get_Order, LONG, order_)
KX_NODE_GET(get_IsTemplate, VARIANT_BOOL, Flag(template_))
KX_NODE_GET(get_IsHideInCust, VARIANT_BOOL, Flag(hideInCust_))

HRESULT CCustomizationListNode::get_Name(BSTR* pVal) {
  return KxMethod(this, "get_Name", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ListTreeGuard guard(*lock_);
    *pVal = SysAllocString(name_.GetString());
    return S_OK;
  });
}

// The type is kept as one character, so a string of length 1 is built from it. A zero character,
// which SetType stores for a null or empty text, comes out as an empty string.
HRESULT CCustomizationListNode::get_Type(BSTR* pVal) {
  return KxMethod(this, "get_Type", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ListTreeGuard guard(*lock_);
    *pVal = type_ ? SysAllocStringLen(&type_, 1) : SysAllocString(u"");
    return S_OK;
  });
}

HRESULT CCustomizationListNode::put_ID(LONG newVal) {
  return KxMethod(this, "put_ID", [&]() -> HRESULT {
    ListTreeGuard guard(*lock_);
    if (deleted_) return ListNodeError(KxOLE_OBJECT_DELETED, kDeletedNodesText);
    CComPtr<CCustomizationList> list = ListLocked();
    const LONG old = id_;
    SetIdLocked(newVal);
    updated_ = true;
    // The list finds nodes by id, so its entry must move with the id: for a change from -3 to 57
    // the entry under -3 goes and one under 57 is made. The test that the old entry is this very
    // node keeps another node's entry from being removed. The old id is saved above because
    // SetIdLocked overwrites it.
    if (list && old != newVal && list->FindByIdLocked(old) == this) {
      list->UnregisterLocked(old, this);
      list->RegisterLocked(this);
    }
    return S_OK;
  });
}

HRESULT CCustomizationListNode::put_Updated(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_Updated", [&]() -> HRESULT {
    ListTreeGuard guard(*lock_);
    if (deleted_) return ListNodeError(KxOLE_OBJECT_DELETED, kDeletedNodesText);
    updated_ = newVal != VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CCustomizationListNode::put_Order(LONG newVal) {
  return KxMethod(this, "put_Order", [&]() -> HRESULT {
    ListTreeGuard guard(*lock_);
    if (deleted_) return ListNodeError(KxOLE_OBJECT_DELETED, kDeletedNodesText);
    order_ = newVal;  // the node keeps its place in its father's set until the next load
    updated_ = true;
    return S_OK;
  });
}

// Does not refuse a deleted node as the other setters do, because FALSE here is how a client
// undeletes one. After TRUE has marked a subtree, FALSE brings back this node only, and its
// children stay deleted until each is undeleted.
HRESULT CCustomizationListNode::put_Deleted(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_Deleted", [&]() -> HRESULT {
    ListTreeGuard guard(*lock_);
    return PutDeletedLocked(newVal != VARIANT_FALSE);
  });
}

HRESULT CCustomizationListNode::get_Father(ICustomizationListNode** pVal) {
  return KxMethod(this, "get_Father", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ListTreeGuard guard(*lock_);
    return Hand(FatherLocked(), pVal);
  });
}

HRESULT CCustomizationListNode::get_Father(ISysTreeNode** father) {
  return KxMethod(this, "get_Father", [&]() -> HRESULT {
    if (!father) return E_POINTER;
    ListTreeGuard guard(*lock_);
    return Hand(FatherLocked(), father);
  });
}

// Null detaches the node; another node of the same section becomes its new father. The name test
// runs before anything is moved, so a refusal leaves the node under its old father.
HRESULT CCustomizationListNode::put_Father(ICustomizationListNode* newVal) {
  return KxMethod(this, "put_Father", [&]() -> HRESULT {
    CComPtr<CCustomizationListNode> father;
    if (newVal) {
      father = NodeOf(newVal);
      if (!father) return E_INVALIDARG;
    }
    ListTreeGuard guard(*lock_);
    if (deleted_) return ListNodeError(KxOLE_OBJECT_DELETED, kDeletedNodesText);
    if (!father) {
      // The old father's set gives up its reference in the next step; this one keeps the object
      // alive for the writes that follow.
      CComPtr<CCustomizationListNode> keep(this);
      if (CComPtr<CCustomizationListNode> old = FatherLocked()) old->TakeOutChildLocked(this);
      father_.reset();
      updated_ = true;
      return S_OK;
    }
    if (father->deleted_) return ListNodeError(KxOLE_GENERROR, kDeletedFatherText);
    // Only live children of the new father count, so a deleted one with the same name does not
    // block the move. Finding this node itself means it is already there, which is no conflict.
    CComPtr<CCustomizationListNode> same = father->FindChildLocked(name_.GetString(), true);
    if (same && same != this) return ListNodeError(KxOLE_DUPLICATENODENAME, kSameNameText);
    return father->AdoptLocked(this);
  });
}

HRESULT CCustomizationListNode::get_List(ICustomizationList** pVal) {
  return KxMethod(this, "get_List", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    ListTreeGuard guard(*lock_);
    CComPtr<CCustomizationList> list = ListLocked();
    return list ? list->QueryInterface(KxIidOf<ICustomizationList>(), reinterpret_cast<void**>(pVal)) : S_OK;
  });
}

HRESULT CCustomizationListNode::get_Child(BSTR NodeName, ICustomizationListNode** pVal) {
  return KxMethod(this, "get_Child", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ListTreeGuard guard(*lock_);
    return Hand(FindChildLocked(NodeName, true), pVal);
  });
}

HRESULT CCustomizationListNode::get_Children(IList** pVal) {
  return KxMethod(this, "get_Children", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // The set is copied under the lock and the client's list is filled after the lock is released.
    // The copied pointers keep the children alive meanwhile, and a change made by another thread
    // does not disturb the loop. Children marked deleted are in the copy too.
    std::vector<CComPtr<CCustomizationListNode>> children;
    {
      ListTreeGuard guard(*lock_);
      children = children_;
    }
    CComPtr<IList> list;
    HRESULT hr = Global::CreatePlainList(&list);
    if (FAILED(hr)) return hr;
    for (const auto& child : children) {
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      // The class has more than one IDispatch base, so the cast must name the path. The variant
      // only borrows the pointer, and is therefore not cleared; the copied vector holds the
      // reference.
      item.pdispVal = static_cast<IDispatch*>(static_cast<XMultiDualImpl*>(child.p));
      hr = list->Add(item);
      if (FAILED(hr)) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationListNode::NewList(IList** children) { return get_Children(children); }

// Positions start at 1 and follow set order: with three children, 1 gives children_[0], 3 gives
// children_[2], and 4 is out of range. Zero and negative values are refused before the subtraction
// could make a bad index. Deleted children still take up a position.
HRESULT CCustomizationListNode::get_Child(LONG Index, ISysTreeNode** child) {
  return KxMethod(this, "get_Child", [&]() -> HRESULT {
    if (!child) return E_POINTER;
    *child = nullptr;
    if (Index < 1) return E_INVALIDARG;
    ListTreeGuard guard(*lock_);
    if (children_.empty()) return ListNodeError(KxOLE_NONODE, u"Node has no children.");
    if (static_cast<size_t>(Index) > children_.size()) {
      return ListNodeError(KxOLE_NONODE, u"Child node index out of range.");
    }
    return Hand(children_[Index - 1].p, child);
  });
}

HRESULT CCustomizationListNode::get_DepthType(SHORT* depth) {
  return KxMethod(this, "get_DepthType", [&]() -> HRESULT {
    if (!depth) return E_POINTER;
    ListTreeGuard guard(*lock_);
    if (!depthType_) {
      // Looks no further than the grandchildren. Three childless children give 1; if one of them
      // has a child of its own the answer is 2, however deep the tree goes below that.
      SHORT value = children_.empty() ? 0 : 1;
      for (const auto& child : children_) {
        if (!child->children_.empty()) value = 2;
      }
      depthType_ = value;
    }
    *depth = *depthType_;
    return S_OK;
  });
}

// A string makes a new child or brings back a deleted one of that name; an object moves an
// existing node of this section here. Any other variant type is refused.
HRESULT CCustomizationListNode::AddChild(VARIANT Node, ICustomizationListNode** pVal) {
  return KxMethod(this, "AddChild", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    if (Node.vt == VT_BSTR) {
      if (Global::HoldsNul(Node.bstrVal)) return Global::RefuseNul(u"list item's name");
      CBstr name(Node.bstrVal);
      {
        // The deleted test is made twice because the lock is let go for CheckName, which needs the
        // project's login. This first one lets a deleted node answer with its own error before the
        // name rule can refuse; the second catches a deletion made by another thread in between.
        ListTreeGuard guard(*lock_);
        if (deleted_) return ListNodeError(KxOLE_GENERROR, kDeletedFatherText);
      }
      HRESULT hr = CheckName(name);
      if (FAILED(hr)) return hr;
      ListTreeGuard guard(*lock_);
      if (deleted_) return ListNodeError(KxOLE_GENERROR, kDeletedFatherText);
      // Deleted children are searched too, so that a name comes back as its old node and not as a
      // twin beside it. If "Red" was deleted, adding "red" undeletes that node, which keeps its id
      // and its spelling "Red".
      if (CComPtr<CCustomizationListNode> same = FindChildLocked(name.GetString(), false)) {
        if (!same->deleted_) return ListNodeError(KxOLE_DUPLICATENODENAME, kSameNameText);
        hr = same->PutDeletedLocked(false);
        if (FAILED(hr)) return hr;
        return Hand(same.p, pVal);
      }
      CComPtr<CCustomizationListNode> child;
      hr = Create(lock_, Link(), ProjectKey(), child);
      if (FAILED(hr)) return hr;
      // The id and name must be set before the next two steps: the name helps decide the child's
      // place on entry, and the list registers the node by its id. The order is still kNoOrder, so
      // the child goes behind siblings with an order below 10000.
      child->MakeNewLocked(name);
      EnterChildLocked(child);
      RegisterInListLocked(child);
      return Hand(child.p, pVal);
    }
    if (Node.vt != VT_DISPATCH) return E_INVALIDARG;
    CComPtr<CCustomizationListNode> child = NodeOf(Node.pdispVal);
    if (!child) return E_INVALIDARG;
    ListTreeGuard guard(*lock_);
    if (deleted_) return ListNodeError(KxOLE_GENERROR, kDeletedFatherText);
    // When the match is the given node itself it is already a child here, and it is handed back
    // without a move.
    CComPtr<CCustomizationListNode> same = FindChildLocked(child->name_.GetString(), false);
    if (same && same != child) {
      if (!same->deleted_) return ListNodeError(KxOLE_DUPLICATENODENAME, kSameNameText);
    } else if (!same) {
      const HRESULT hr = AdoptLocked(child);
      if (FAILED(hr)) return hr;
    }
    return Hand(child.p, pVal);
  });
}

// The loader's way in: it enters and registers the node with no test for a child of the same name,
// and does not take it out of another father. The node should therefore be a fresh one that has no
// father yet. The out pointer may be null, as ReadBelow passes it.
HRESULT CCustomizationListNode::AttachChild(VARIANT node, ICustomizationListNode** child) {
  return KxMethod(this, "AttachChild", [&]() -> HRESULT {
    if (node.vt != VT_DISPATCH) return E_INVALIDARG;
    CComPtr<CCustomizationListNode> attached = NodeOf(node.pdispVal);
    if (!attached) return E_INVALIDARG;
    ListTreeGuard guard(*lock_);
    if (deleted_) return ListNodeError(KxOLE_GENERROR, kDeletedFatherText);
    EnterChildLocked(attached);
    RegisterInListLocked(attached);
    if (!child) return S_OK;
    return Hand(attached.p, child);
  });
}

HRESULT CCustomizationListNode::RemoveChild(VARIANT Node) {
  return KxMethod(this, "RemoveChild", [&]() -> HRESULT {
    ListTreeGuard guard(*lock_);
    if (deleted_) return ListNodeError(KxOLE_OBJECT_DELETED, kDeletedNodeText);
    CComPtr<CCustomizationListNode> found;
    if (Node.vt == VT_BSTR) {
      found = FindChildLocked(Node.bstrVal, true);
    } else if (Node.vt == VT_DISPATCH) {
      CComPtr<CCustomizationListNode> given = NodeOf(Node.pdispVal);
      if (!given) return E_INVALIDARG;
      if (FindChildLocked(given->name_.GetString(), true)) found = given;
    } else {
      return E_INVALIDARG;
    }
    updated_ = true;
    // The child is only marked, with its subtree, and stays in the set so that the commit can
    // report the deletion. A name that no live child bears is not an error.
    return found ? found->PutDeletedLocked(true) : S_OK;
  });
}

HRESULT CCustomizationListNode::RemoveNode(VARIANT Node) { return RemoveChild(Node); }

HRESULT CCustomizationListNode::put_Name(BSTR newVal) {
  return KxMethod(this, "put_Name", [&]() -> HRESULT {
    if (Global::HoldsNul(newVal)) return Global::RefuseNul(u"list item's name");
    // CheckName takes its argument by reference and may change it, so the caller's text is kept
    // apart. The comparisons below use the checked name, and the text stored at the end is the one
    // given.
    CBstr asGiven(newVal);
    CBstr name(newVal);
    bool isRoot = false;
    {
      ListTreeGuard guard(*lock_);
      if (deleted_) return ListNodeError(KxOLE_OBJECT_DELETED, kDeletedNodeText);
      // A node with a list but no father is the list's root. It has no siblings to clash with, so
      // its name is compared with those of the other lists.
      isRoot = !FatherLocked() && ListLocked();
    }
    HRESULT hr = CheckName(name);
    if (FAILED(hr)) return hr;
    bool sameLetters = false;
    {
      ListTreeGuard guard(*lock_);
      if (lstrcmpW(name.GetString(), name_.GetString()) == 0) return S_OK;
      // A change of case only, such as "Red" to "RED", skips both duplicate searches, since they
      // ignore case and would find this node or its own list. An exact match has already returned
      // without marking the node updated.
      sameLetters = lstrcmpiW(name.GetString(), name_.GetString()) == 0;
    }
    if (!sameLetters && isRoot) {
      // Asked of the customization's lists outside the tree lock: the root is never called under it.
      CComPtr<IProjectCustomization> root;
      CComPtr<IDispatch> dispatch;
      CComPtr<ICustomization> customization;
      CComPtr<ICustomizationLists> lists;
      if (SUCCEEDED(FindCustomizationRoot(&root)) && root && SUCCEEDED(root->GetDispatch(&dispatch)) &&
          SUCCEEDED(dispatch.QueryInterface(&customization)) && customization &&
          SUCCEEDED(customization->get_Lists(&lists)) && lists) {
        CComVariant key(name.GetString());
        CComPtr<ICustomizationList> existing;
        // get_List fails when no live list has the name, so only success with an object means the
        // name is taken.
        if (SUCCEEDED(lists->get_List(key, &existing)) && existing) {
          return ListNodeError(KxOLE_GENERROR, u"The list name already exists.");
        }
      }
    }
    ListTreeGuard guard(*lock_);
    // Tested again because the lock was released for the name rule and the list search, and the
    // node may have been deleted meanwhile.
    if (deleted_) return ListNodeError(KxOLE_OBJECT_DELETED, kDeletedNodeText);
    if (!sameLetters) {
      if (CComPtr<CCustomizationListNode> father = FatherLocked()) {
        CComPtr<CCustomizationListNode> same = father->FindChildLocked(name.GetString(), true);
        if (same && same != this) return ListNodeError(KxOLE_GENERROR, kSameNameText);
      }
    }
    name_ = asGiven;  // the node keeps its place in its father's set until the next load
    updated_ = true;
    return S_OK;
  });
}

// This setter and the next two leave the updated flag alone, so the loader can apply a row's flags
// without making the node look like a change to commit.
HRESULT CCustomizationListNode::SetIsTemplate(VARIANT_BOOL flag) {
  ListTreeGuard guard(*lock_);
  template_ = flag != VARIANT_FALSE;
  return S_OK;
}

HRESULT CCustomizationListNode::SetType(BSTR type) {
  ListTreeGuard guard(*lock_);
  // Only the first character is kept, and its case is not changed here; the loader passes it in
  // upper case.
  type_ = type && *type ? static_cast<WCHAR>(*type) : u'\0';
  return S_OK;
}

HRESULT CCustomizationListNode::SetHideInCust(VARIANT_BOOL flag) {
  ListTreeGuard guard(*lock_);
  hideInCust_ = flag != VARIANT_FALSE;
  return S_OK;
}

// The tree-node members a list node does not serve.
HRESULT CCustomizationListNode::AddNode(BSTR, ISysTreeNode** node) {
  // The out pointer is nulled even though the call fails, so a caller that releases it regardless
  // does not touch a stray value.
  if (node) *node = nullptr;
  return E_NOTIMPL;
}
HRESULT CCustomizationListNode::get_Attribute(LONG*) { return E_NOTIMPL; }
HRESULT CCustomizationListNode::FindChildNode(BSTR, ISysTreeNode** node) {
  if (node) *node = nullptr;
  return E_NOTIMPL;
}
HRESULT CCustomizationListNode::FindChildren(BSTR, VARIANT_BOOL, BSTR, IList** children) {
  if (children) *children = nullptr;
  return E_NOTIMPL;
}
HRESULT CCustomizationListNode::get_Path(BSTR*) { return E_NOTIMPL; }
HRESULT CCustomizationListNode::Post() { return E_NOTIMPL; }
HRESULT CCustomizationListNode::Refresh() { return E_NOTIMPL; }
