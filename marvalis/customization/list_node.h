// CCustomizationListNode (coclass CustomizationListNode): one node of a customization list, with
// its children ordered by view order, then by name (the locale's case-sensitive order). A child's
// place is fixed when it is entered: a later change of its Order or Name keeps it there until the
// next load.
//
// Names go through the tree-node name rule (runtime/helpers/tree_node_name.h); a backslash is
// allowed when the login parameter "ALLOW_SLASHES_IN_CUSTOMIZATION_LISTS" is "Y". New nodes take
// their id from the process-wide counter (list_node_ids.h).
//
// Moving a node (Father put, or AddChild of a node under another father) takes it out of the old
// father's children without marking it deleted; the commit sends it with its new father.
//
// Threads: every member works under the section's tree lock (list_tree.h), which is never held
// while the customization root or another section is called. Father and list are weak references.
#pragma once

#include <optional>
#include <vector>

#include "customization/customization_base.h"
#include "customization/list_tree.h"
#include "customization_lists.h"
#include "framework_seams.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/com/x_multi_dual_impl.h"
#include "runtime/strings/cbstr.h"

class CCustomizationList;
class CFRec;

class CCustomizationListNode : public XMultiDualImpl,
                               public IDispatchImpl<ICustomizationListNode3>,
                               public IDispatchImpl<ISysTreeNode>,
                               public KxSupportErrorInfoOf<CCustomizationListNode>,
                               public CComObjectRootEx<CComMultiThreadModel>,
                               public CComCoClass<CCustomizationListNode>,
                               public CCustomizationBase,
                               public ICustomizationListNodeInternal {
  KX_COCLASS(CCustomizationListNode, CustomizationListNode)

 public:
  static constexpr LONG kNoOrder = 10000;

  CCustomizationListNode();
  ~CCustomizationListNode() override;

  // A new node of the section's tree: bound to the link and key, not yet in a list.
  static HRESULT Create(const ListTreeLock& lock, const CRemApiLinkXPtr& link, const CBstr& projectKey,
                        CComPtr<CCustomizationListNode>& node);

  // The last reference goes under the tree lock, which clears the node's anchor with it.
  ULONG InternalRelease();

  // ---- Under the tree lock (the caller holds it) ----
  LONG IdLocked() const { return id_; }
  const CBstr& NameLocked() const { return name_; }
  bool IsDeletedLocked() const { return deleted_; }
  bool IsUpdatedLocked() const { return updated_; }
  const std::vector<CComPtr<CCustomizationListNode>>& ChildrenLocked() const { return children_; }
  CComPtr<CCustomizationListNode> FatherLocked() const;
  CComPtr<CCustomizationList> ListLocked() const;
  ListWeakRef<CCustomizationListNode> Anchor() const { return self_; }
  // Makes this a new node: the next new id, the name, not read-only, children allowed, updated.
  void MakeNewLocked(const CBstr& name);
  // A loaded node: id, name, the flags of its list-system letter; not updated.
  void MakeLoadedLocked(LONG id, const CBstr& name, const WCHAR* systemLetter);
  void SetListLocked(const ListWeakRef<CCustomizationList>& list);
  void SetOrderLocked(LONG order) { order_ = order; }
  void SetUpdatedLocked(bool updated) { updated_ = updated; }
  void SetIdLocked(LONG id);
  // Enters a child in the set (at its ordered place) and makes this its father.
  void EnterChildLocked(CCustomizationListNode* child);
  // Takes a child out of the set; false when it is not there.
  bool TakeOutChildLocked(CCustomizationListNode* child);
  // The first child whose name equals the name without regard to case; liveOnly skips deleted ones.
  CComPtr<CCustomizationListNode> FindChildLocked(const WCHAR* name, bool liveOnly) const;
  // Marks the node (and, for TRUE, its whole subtree) deleted or undeletes the node alone.
  HRESULT PutDeletedLocked(bool deleted);
  // Depth-first: the node, then each child's subtree in set order.
  template <class Visit>
  void WalkLocked(Visit&& visit) {
    visit(this);
    for (const auto& child : children_) child->WalkLocked(visit);
  }
  // Removes deleted nodes from the sets, each subtree first.
  void DropDeletedLocked();
  // The node's record of a changes text (ID, Deleted, LS_NAME, LS_SYSTEM, LS_FATHER_ID,
  // LS_VIEW_ORDER).
  void WriteChangesLocked(CFRec& record) const;
  // The list-system letter its flags give: "R", "S" or "A".
  const WCHAR* SystemLetterLocked() const;

  // ICustomizationListNode .. ICustomizationListNode3
  HRESULT AddChild(VARIANT Node, ICustomizationListNode** pVal) override;
  HRESULT RemoveChild(VARIANT Node) override;
  HRESULT get_Child(BSTR NodeName, ICustomizationListNode** pVal) override;
  HRESULT get_Children(IList** pVal) override;
  HRESULT get_Name(BSTR* pVal) override;  // also ISysTreeNode's
  HRESULT put_Name(BSTR newVal) override;  // also ISysTreeNode's
  HRESULT get_ID(LONG* pVal) override;
  HRESULT put_ID(LONG newVal) override;
  HRESULT get_Father(ICustomizationListNode** pVal) override;
  HRESULT put_Father(ICustomizationListNode* newVal) override;
  HRESULT get_CanAddChild(VARIANT_BOOL* pVal) override;
  HRESULT get_ReadOnly(VARIANT_BOOL* pVal) override;
  HRESULT get_List(ICustomizationList** pVal) override;
  HRESULT get_ChildrenCount(LONG* pVal) override;
  HRESULT get_Updated(VARIANT_BOOL* pVal) override;
  HRESULT put_Updated(VARIANT_BOOL newVal) override;
  HRESULT get_Deleted(VARIANT_BOOL* pVal) override;
  HRESULT put_Deleted(VARIANT_BOOL newVal) override;
  HRESULT get_Order(LONG* pVal) override;
  HRESULT put_Order(LONG newVal) override;
  HRESULT get_IsTemplate(VARIANT_BOOL* pVal) override;
  HRESULT get_Type(BSTR* pVal) override;
  HRESULT get_IsHideInCust(VARIANT_BOOL* pVal) override;

  // ISysTreeNode
  HRESULT AddNode(BSTR Name, ISysTreeNode** node) override;
  HRESULT NewList(IList** children) override;
  HRESULT get_NodeID(LONG* id) override;
  HRESULT get_Attribute(LONG* attribute) override;
  HRESULT FindChildNode(BSTR ChildName, ISysTreeNode** node) override;
  HRESULT RemoveNode(VARIANT Node) override;
  HRESULT get_Father(ISysTreeNode** father) override;
  HRESULT get_Child(LONG Index, ISysTreeNode** child) override;
  HRESULT get_Count(LONG* count) override;
  // 0 without children, 1 when no child has children, 2 otherwise; worked out once and kept.
  HRESULT get_DepthType(SHORT* depth) override;
  HRESULT FindChildren(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, IList** children) override;
  HRESULT get_Path(BSTR* path) override;
  HRESULT Post() override;
  HRESULT Refresh() override;

  // ICustomizationListNodeInternal
  HRESULT SetIsTemplate(VARIANT_BOOL flag) override;
  HRESULT SetType(BSTR type) override;
  HRESULT SetHideInCust(VARIANT_BOOL flag) override;
  HRESULT AttachChild(VARIANT node, ICustomizationListNode** child) override;

 private:
  // The name rule with this node's project login deciding about backslashes.
  HRESULT CheckName(CBstr& name);
  // A node object of this section's tree, or null.
  CComPtr<CCustomizationListNode> NodeOf(IUnknown* object) const;
  // Moves or enters `child` under this node (it keeps its deleted flag).
  HRESULT AdoptLocked(CCustomizationListNode* child);
  void RegisterInListLocked(CCustomizationListNode* node);
  bool Before(const CCustomizationListNode& a, const CCustomizationListNode& b) const;

  ListTreeLock lock_;
  ListWeakRef<CCustomizationListNode> self_;
  ListWeakRef<CCustomizationListNode> father_;
  ListWeakRef<CCustomizationList> list_;
  std::vector<CComPtr<CCustomizationListNode>> children_;
  LONG id_ = 0;
  bool holdsNewId_ = false;
  CBstr name_;
  LONG order_ = kNoOrder;
  bool readOnly_ = false;
  bool canAddChild_ = false;
  WCHAR type_ = u'S';
  bool template_ = false;
  bool hideInCust_ = false;
  bool updated_ = false;
  bool deleted_ = false;
  std::optional<SHORT> depthType_;
};
